"""A similarity screen and a descriptor table on a Dask cluster.

    python dask_screen.py [SCHEDULER_ADDRESS]

splits an SD file into partitions of records, reads and fingerprints each
partition on the cluster's workers, and gathers back the best hits against a
query and a descriptor table. Without an address it starts a LocalCluster of
two worker processes; with one (say tcp://scheduler:8786) it runs on that
cluster, whose workers need tarvex installed and the SD text, which is sent to
them with the tasks.
"""

import pathlib
import sys

import pandas
from dask.distributed import Client, LocalCluster

import tarvex

DATA = pathlib.Path(__file__).resolve().parent / "data"
QUERY = "N[C@@H](Cc1ccc(O)cc1)C(=O)O"  # tyrosine
RADIUS, BITS = 2, 2048

# What a worker reads from a partition: its molecules and the errors of its bad
# records; what it screens: (similarity, name, SMILES) and descriptor rows.
Read = tuple[list[tarvex.Molecule], list[str]]
Hit = tuple[float, str | None, str]
Row = dict[str, float | str | None]


def partitions(path: pathlib.Path, records_per_partition: int) -> list[list[str]]:
    """The SD file as lists of record texts."""
    records = [record + "$$$$\n" for record in path.read_text().split("$$$$\n") if record.strip()]
    return [records[start:start + records_per_partition]
            for start in range(0, len(records), records_per_partition)]


def read_partition(records: list[str]) -> Read:
    """Molecules of a partition, and the texts of the records that failed."""
    molecules: list[tarvex.Molecule] = []
    failures: list[str] = []
    for text in records:
        try:
            molecules.append(tarvex.Molecule.from_sdf(text))
        except tarvex.SdfError as error:
            failures.append(str(error))
    return molecules, failures


def failures_of(read: Read) -> list[str]:
    return read[1]


def screen_partition(read: Read, query: tarvex.Molecule) -> tuple[list[Hit], list[Row]]:
    """(similarity, name, SMILES) and a descriptor row of every molecule."""
    molecules, _ = read
    query_fingerprint = query.fingerprint_morgan(radius=RADIUS, fp_size=BITS)
    hits: list[Hit] = []
    rows: list[Row] = []
    for molecule in molecules:
        name = molecule.properties().name()
        similarity = molecule.fingerprint_morgan(radius=RADIUS, fp_size=BITS).tanimoto(query_fingerprint)
        hits.append((similarity, name, molecule.to_smiles()))
        rows.append({"name": name, "weight": molecule.molecular_weight(),
                     "logp": molecule.crippen_descriptors().logp, "tpsa": molecule.tpsa()})
    return hits, rows


def run(client: Client, path: pathlib.Path = DATA / "drugs.sdf",
        records_per_partition: int = 8) -> tuple[list[Hit], pandas.DataFrame, list[str]]:
    query = tarvex.Molecule.from_smiles(QUERY)
    # Molecules travel between processes as pickles: the query goes to the
    # workers, and the molecules read there stay there; only hits, rows and
    # the errors of bad records come back.
    read = client.map(read_partition, partitions(path, records_per_partition))
    screened = client.map(screen_partition, read, query=query)
    failures = [failure for failed in client.gather(client.map(failures_of, read))
                for failure in failed]
    hits: list[Hit] = []
    rows: list[Row] = []
    for partition_hits, partition_rows in client.gather(screened):
        hits += partition_hits
        rows += partition_rows
    return sorted(hits, reverse=True), pandas.DataFrame(rows).set_index("name"), failures


def main(address: str | None = None) -> None:
    if address is None:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            return report(*run(client))
    with Client(address) as client:
        return report(*run(client))


def report(hits: list[Hit], table: pandas.DataFrame, failures: list[str]) -> None:
    print(f"screened {len(table)} molecules on the cluster; {len(failures)} bad record(s)")
    for failure in failures:
        print(f"  {failure}")
    for similarity, name, smiles in hits[:3]:
        print(f"{name} {smiles} tanimoto {similarity:.2f}")
    print(table.describe().loc[["mean", "max"]].round(2).to_string())


if __name__ == "__main__":
    main(*sys.argv[1:2])

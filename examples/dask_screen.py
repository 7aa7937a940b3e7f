"""A similarity screen and a descriptor table on a Dask cluster.

    python dask_screen.py [SCHEDULER_ADDRESS]

splits an SD file into partitions of records, reads and fingerprints each
partition on the cluster's workers, and gathers back the best hits against a
query, a descriptor table and the bad records, each named by its record
index, byte offset and line offset in the file as SdfReader names it. Without
an address it starts a LocalCluster of two worker processes; with one (say
tcp://scheduler:8786) it runs on that cluster, whose workers need tarvex
installed, and the SD text is sent to them with the tasks.
"""

import pathlib
import sys

# pandas keeps its annotations in a separate package (pandas-stubs), and
# Dask's distributed package declares none for its calls: mypy --strict lets
# them pass only when told to.
# mypy: disable-error-code="import-untyped, no-untyped-call"
import pandas
from dask.distributed import Client, LocalCluster

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")
QUERY = "N[C@@H](Cc1ccc(O)cc1)C(=O)O"  # tyrosine

# A record of a partition: its index, byte offset and line offset in the file,
# and its text; what a worker sends back: (similarity, name, SMILES) hits,
# descriptor rows and the messages of the bad records.
Record = tuple[int, int, int, str]
Hit = tuple[float, str | None, str]
Row = dict[str, float | str | None]
Screened = tuple[list[Hit], list[Row], list[str]]


def partitions(path: pathlib.Path, records_per_partition: int) -> list[list[Record]]:
    """The SD file as lists of (record index, byte offset, line offset, text)."""
    records: list[Record] = []
    offset, line = 0, 0
    for piece in path.read_bytes().split(b"$$$$\n"):
        text = piece + b"$$$$\n"
        if piece.strip():
            records.append((len(records), offset, line, text.decode()))
        offset += len(text)
        line += text.count(b"\n")
    return [records[start:start + records_per_partition]
            for start in range(0, len(records), records_per_partition)]


def screen_partition(records: list[Record], query: tarvex.Molecule) -> Screened:
    """On a worker: the hits, descriptor rows and bad records of a partition."""
    query_bits = query.fingerprint_morgan(radius=2, fp_size=2048)
    hits: list[Hit] = []
    rows: list[Row] = []
    failures: list[str] = []
    for index, offset, line, text in records:
        try:
            molecule = tarvex.Molecule.from_sdf(text)
        except tarvex.SdfError as error:
            failures.append(f"SDF record {index} at byte {offset}, line {line} failed: "
                            f"{error.__cause__ or error}")
            continue
        name = molecule.properties().name()
        similarity = molecule.fingerprint_morgan(radius=2, fp_size=2048).tanimoto(query_bits)
        hits.append((similarity, name, molecule.to_smiles()))
        rows.append({"name": name, "weight": molecule.molecular_weight(),
                     "logp": molecule.crippen_descriptors().logp, "tpsa": molecule.tpsa()})
    return hits, rows, failures


def screen(client: Client) -> None:
    # The query goes to the workers as a pickle; the molecules read there stay
    # there, and only hits, rows and failures come back.
    query = tarvex.Molecule.from_smiles(QUERY)
    futures = client.map(screen_partition, partitions(DATA / "drugs.sdf", 8), query=query)
    hits: list[Hit] = []
    rows: list[Row] = []
    failures: list[str] = []
    for partition_hits, partition_rows, partition_failures in client.gather(futures):
        hits += partition_hits
        rows += partition_rows
        failures += partition_failures
    table = pandas.DataFrame(rows).set_index("name")
    print(f"screened {len(table)} molecules on the cluster; {len(failures)} bad record(s)")
    for failure in failures:
        print(f"  {failure}")
    for similarity, name, smiles in sorted(hits, reverse=True)[:3]:
        print(f"{name} {smiles} tanimoto {similarity:.2f}")
    print(table.describe().loc[["mean", "max"]].round(2).to_string())


if __name__ == "__main__":
    if len(sys.argv) > 1:
        with Client(sys.argv[1]) as client:
            screen(client)
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            screen(client)

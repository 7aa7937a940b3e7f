"""Records read one at a time from an indexed SD file, from Python: records
per second (best of the repeats) of opening the dataset, of record_text(i)
and ds[i] in file order and in a shuffled order, and of batches of 1024.

Each read goes to the file the dataset holds open and checks that it is as
it was indexed; record_text is the cost of that alone, ds[i] adds parsing
the record and making its molecule.

Usage: PYTHONPATH=<build>/python python bench/python_sdf_dataset_reads.py [smi file] [repeats]
"""

import pathlib
import random
import sys
import tempfile
import time

import tarvex

import data_files

DEFAULT = data_files.DRUGS


def write_file(smiles_path, out):
    count = 0
    with open(out, "w") as sdf:
        for line in smiles_path.read_text().splitlines():
            if not line.strip():
                continue
            try:
                sdf.write(tarvex.Molecule.from_smiles(line.split()[0]).to_sdf())
            except ValueError:
                continue
            count += 1
    return count


def best_rate(read, count, repeats):
    best = 0.0
    for _ in range(repeats):
        start = time.perf_counter()
        read()
        best = max(best, count / (time.perf_counter() - start))
    return best


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as folder:
        sdf = pathlib.Path(folder) / "drugs.sdf"
        count = write_file(path, sdf)
        dataset = tarvex.SdfDataset.open(str(sdf))
        in_order = list(range(count))
        shuffled = random.Random(7).sample(in_order, count)
        routes = {
            "SdfDataset.open": lambda: tarvex.SdfDataset.open(str(sdf)),
            "record_text(i), in order": lambda: [dataset.record_text(i) for i in in_order],
            "record_text(i), shuffled": lambda: [dataset.record_text(i) for i in shuffled],
            "ds[i], in order": lambda: [dataset[i] for i in in_order],
            "ds[i], shuffled": lambda: [dataset[i] for i in shuffled],
            "batches(size=1024)": lambda: [len(batch) for batch in dataset.batches(size=1024)],
        }
        print(f"{count} records, best of {repeats}")
        for name, read in routes.items():
            print(f"{name:26} {best_rate(read, count, repeats):12,.0f} records/s")


if __name__ == "__main__":
    main()

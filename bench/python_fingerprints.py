"""Fingerprints from Python: Morgan fingerprints of the drug set (parsed
beforehand) through `Molecule.fingerprint_morgan` and through the bulk
method of a MorganFingerprintGenerator (radius 2, 2048 bits, as the C++
benchmark BM_MorganBulk of bench/fingerprints_bench.cpp, whose one-thread
rate it is compared with), in molecules per second, and the uint8 matrix of
a FingerprintBatch of 100,000 fingerprints, in seconds. Best of several
runs, since the machine is shared.

Usage: PYTHONPATH=<build>/python python bench/python_fingerprints.py [smi file] [repeats]
"""

import sys
import time

import tarvex

import data_files


def read_drugs(path):
    molecules = []
    with open(path) as handle:
        for line in handle:
            try:
                molecules.append(tarvex.Molecule.from_smiles(line.split("\t")[0]))
            except ValueError:
                pass
    return molecules


def best(repeats, run):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(data_files.DRUGS)
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    molecules = read_drugs(path)

    seconds = best(repeats, lambda: [m.fingerprint_morgan() for m in molecules])
    print(f"Molecule.fingerprint_morgan: {len(molecules) / seconds:,.0f} molecules/s "
          f"({len(molecules)} molecules)")

    generator = tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=2))
    for threads in (1, 4):
        seconds = best(repeats, lambda: generator.fingerprints(molecules, num_threads=threads))
        print(f"MorganFingerprintGenerator.fingerprints, {threads} thread(s): "
              f"{len(molecules) / seconds:,.0f} molecules/s")

    fingerprints = [m.fingerprint_morgan() for m in molecules]
    rows = [fingerprints[i % len(fingerprints)] for i in range(100_000)]
    batch = tarvex.FingerprintBatch(rows)
    seconds = best(repeats, batch.to_numpy)
    print(f"FingerprintBatch.to_numpy, 100,000 x 2048: {seconds * 1000:.1f} ms")


if __name__ == "__main__":
    main()

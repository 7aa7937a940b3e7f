"""SMILES reading and canonical writing from Python, in molecules per second.

Reads the molecule set under shared/data, parses every line, writes its
canonical SMILES, and reports the rate of each step and of the round trip.

Usage: PYTHONPATH=<build>/python python bench/python_smiles.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

DEFAULT = pathlib.Path(__file__).resolve().parents[1].parent / "shared" / "data" / "drugbank_7236.smi"


def load(path):
    return [line.split()[0] for line in path.read_text().splitlines() if line.strip()]


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    texts = load(path)
    try:
        tarvex.Molecule.from_smiles("C")
    except NotImplementedError as missing:
        print(f"skipped: {missing}")
        return
    best_read = best_write = float("inf")
    molecules = []
    failures = 0
    for _ in range(repeats):
        molecules, failures = [], 0
        start = time.perf_counter()
        for text in texts:
            try:
                molecules.append(tarvex.Molecule.from_smiles(text))
            except tarvex.SmilesError:
                failures += 1
        best_read = min(best_read, time.perf_counter() - start)
        start = time.perf_counter()
        for molecule in molecules:
            molecule.to_smiles()
        best_write = min(best_write, time.perf_counter() - start)
    atoms = sum(len(m) for m in molecules)
    print(f"{path.name}: {len(texts)} lines, {len(molecules)} molecules, {failures} refused, "
          f"{atoms} atoms")
    print(f"from_smiles: {len(texts) / best_read:,.0f} molecules/s")
    print(f"to_smiles (canonical): {len(molecules) / best_write:,.0f} molecules/s")
    print(f"round trip: {len(molecules) / (best_read + best_write):,.0f} molecules/s")


if __name__ == "__main__":
    main()

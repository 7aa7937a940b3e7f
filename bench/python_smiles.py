"""SMILES reading and canonical writing from Python, in molecules per second,
and the memory a molecule takes while held.

Reads the drug set under tests/data, parses every line, writes its
canonical SMILES, and reports the rate of each step and of the round trip
(best of the repeats). Before timing, it holds every molecule of the set in a
list and reports the growth of the resident set size per molecule and per
atom (resident memory after the list is built minus before, so the figure
includes the Python objects and the allocator's overhead).

Usage: PYTHONPATH=<build>/python python bench/python_smiles.py [smi file] [repeats]
"""

import gc
import os
import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def load(path):
    return [line.split()[0] for line in path.read_text().splitlines() if line.strip()]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def read_all(texts):
    molecules, failures = [], 0
    for text in texts:
        try:
            molecules.append(tarvex.Molecule.from_smiles(text))
        except tarvex.SmilesError:
            failures += 1
    return molecules, failures


def held_memory(texts):
    """Resident bytes per molecule and per atom while the whole set is held."""
    gc.collect()
    before = resident_bytes()
    molecules, _ = read_all(texts)
    gc.collect()
    after = resident_bytes()
    atoms = sum(len(m) for m in molecules)
    grown = after - before
    return grown / len(molecules), grown / atoms


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    texts = load(path)
    try:
        tarvex.Molecule.from_smiles("C")
    except NotImplementedError as missing:
        print(f"skipped: {missing}")
        return
    per_molecule, per_atom = held_memory(texts)
    best_read = best_write = best_both = float("inf")
    molecules = []
    failures = 0
    for _ in range(repeats):
        start = time.perf_counter()
        molecules, failures = read_all(texts)
        best_read = min(best_read, time.perf_counter() - start)
        start = time.perf_counter()
        for molecule in molecules:
            molecule.to_smiles()
        best_write = min(best_write, time.perf_counter() - start)
        # Reading and writing in sequence, one molecule at a time, as a
        # pipeline that does not keep its molecules runs.
        start = time.perf_counter()
        for text in texts:
            try:
                tarvex.Molecule.from_smiles(text).to_smiles()
            except tarvex.SmilesError:
                pass
        best_both = min(best_both, time.perf_counter() - start)
    atoms = sum(len(m) for m in molecules)
    print(f"{path.name}: {len(texts)} lines, {len(molecules)} molecules, {failures} refused, "
          f"{atoms} atoms")
    print(f"from_smiles: {len(texts) / best_read:,.0f} molecules/s")
    print(f"to_smiles (canonical): {len(molecules) / best_write:,.0f} molecules/s")
    print(f"round trip (read time + write time): "
          f"{len(molecules) / (best_read + best_write):,.0f} molecules/s")
    print(f"read + write in sequence: {len(texts) / best_both:,.0f} lines/s")
    print(f"held in a list: {per_molecule:,.0f} bytes per molecule, {per_atom:,.0f} bytes per atom")


if __name__ == "__main__":
    main()

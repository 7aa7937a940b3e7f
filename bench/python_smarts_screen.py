"""A SMARTS screen over freshly read molecules, from Python.

Three patterns (benzene ring, carboxylic acid, ring nitrogen) are parsed once;
every molecule of the drug set is read anew before each repeat (not timed),
so each timed screen is the molecules' first search, as in a screen that reads
and tests each molecule once. Reports molecules per second (best of the
repeats) with `has_substruct_match` called without keywords.

Usage: PYTHONPATH=<build>/python python bench/python_smarts_screen.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files

PATTERNS = ("c1ccccc1", "[CX3](=O)[OX2H1]", "[#7;R]")


def default_set():
    """The drug set of the benchmarks' data folder (bench/data_files.py)."""
    return data_files.DRUGS


def read(lines):
    molecules = []
    for line in lines:
        try:
            molecules.append(tarvex.Molecule.from_smiles(line))
        except tarvex.SmilesError:
            pass
    return molecules


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_set()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    lines = [line.split()[0] for line in path.read_text().splitlines() if line.strip()]
    queries = [tarvex.parse_smarts(p) for p in PATTERNS]
    best, hits, count = 0.0, 0, 0
    for _ in range(repeats):
        molecules = read(lines)
        start = time.perf_counter()
        hits = sum(m.has_substruct_match(q) for m in molecules for q in queries)
        elapsed = time.perf_counter() - start
        count = len(molecules)
        best = max(best, count / elapsed)
    print(f"{count} freshly read molecules, 3 patterns: {best:,.0f} molecules/s ({hits} hits)")


if __name__ == "__main__":
    main()

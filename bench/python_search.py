"""Substructure screening from Python, in molecules per second.

Reads the drug set under tests/data once, then screens every molecule
against three patterns (carboxylic acid, benzene ring, halogen on carbon),
three tests per molecule, in three ways: has_substruct_match with parsed
queries, substruct_matches_compiled with compiled queries, and
has_substruct_match_with_params with max_matches 1. Reports the best rate of
the repeats; the rate includes the cost of each Python call.

Usage: PYTHONPATH=<build>/python python bench/python_search.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files



def default_set():
    """The drug set of the benchmarks' data folder (bench/data_files.py)."""
    return data_files.DRUGS
PATTERNS = ("[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]")


def load(path):
    molecules = []
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        try:
            molecules.append(tarvex.Molecule.from_smiles(line.split()[0]))
        except tarvex.SmilesError:
            pass
    return molecules


def best_rate(molecules, screen, repeats):
    best = 0.0
    hits = 0
    for _ in range(repeats):
        start = time.perf_counter()
        hits = screen(molecules)
        elapsed = time.perf_counter() - start
        best = max(best, len(molecules) / elapsed)
    return best, hits


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_set()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    molecules = load(path)
    queries = [tarvex.parse_smarts(p) for p in PATTERNS]
    compiled = [tarvex.compile_query(q) for q in queries]
    first_only = tarvex.SubstructMatchParams(max_matches=1)

    def plain(ms):
        return sum(m.has_substruct_match(q) for m in ms for q in queries)

    def with_compiled(ms):
        return sum(bool(m.substruct_matches_compiled(c)) for m in ms for c in compiled)

    def with_params(ms):
        return sum(m.has_substruct_match_with_params(q, first_only) for m in ms for q in queries)

    print(f"{len(molecules)} molecules, 3 patterns, best of {repeats}")
    for name, screen in (("has_substruct_match", plain),
                         ("substruct_matches_compiled", with_compiled),
                         ("has_substruct_match_with_params", with_params)):
        rate, hits = best_rate(molecules, screen, repeats)
        print(f"{name:34s} {rate:12,.0f} molecules/s  ({hits} hits)")


if __name__ == "__main__":
    main()

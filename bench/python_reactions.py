"""Reactions from Python: the amide coupling of the C++ benchmark
(bench/reactions_bench.cpp, BM_AmideCoupling100x100) run through
`Reaction.run`, so that the two figures compare the cost of the Python call.

The sets are the C++ benchmark's: over drugbank_7236.smi in file order, drugs
of at most 40 atoms, the first 100 that a carboxylic acid template matches and
the first 100 of the others that a non-amide, non-aniline N-H template
matches. One repeat runs the coupling on all 10,000 (acid, amine) pairs; the
script prints the best and the median repeat, the time per run and the
product sets per repeat.

Usage: PYTHONPATH=<build>/python python bench/python_reactions.py [smi file] [repeats]
"""

import pathlib
import statistics
import sys
import time

import tarvex

import data_files

COUPLING = "[C:1](=[O:2])[OH].[N;!H0;!$(NC=O);!$(N-a):3]>>[C:1](=[O:2])[N:3]"
ACID = "[C:1](=[O:2])[OH]>>[C:1]"
AMINE = "[N;!H0;!$(NC=O);!$(N-a):3]>>[N:3]"


def default_set():
    """The drug set of the benchmarks' data folder (bench/data_files.py)."""
    return data_files.DRUGS


def initialized(smirks):
    return tarvex.parse_smirks(smirks).with_initialized_with_params(
        tarvex.ReactionValidationParams(silent=True))


def partners(path):
    acid_test, amine_test = initialized(ACID), initialized(AMINE)
    acids, amines = [], []
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
        except tarvex.SmilesError:
            continue
        if molecule.num_atoms() > 40:
            continue
        if len(acids) < 100 and acid_test.run([molecule]):
            acids.append(molecule)
            continue
        if len(amines) < 100 and amine_test.run([molecule]):
            amines.append(molecule)
        if len(acids) == 100 and len(amines) == 100:
            break
    return acids, amines


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_set()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    acids, amines = partners(path)
    reaction = initialized(COUPLING)
    run = reaction.run
    times = []
    sets = 0
    for _ in range(repeats):
        sets = 0
        start = time.perf_counter()
        for acid in acids:
            for amine in amines:
                sets += len(run([acid, amine]))
        times.append(time.perf_counter() - start)
    pairs = len(acids) * len(amines)
    best, median = min(times), statistics.median(times)
    print(f"amide coupling {len(acids)} x {len(amines)}: best {best * 1e3:.1f} ms, "
          f"median {median * 1e3:.1f} ms over {repeats} repeats; "
          f"{best / pairs * 1e6:.2f} us per run; {sets} product sets per repeat")


if __name__ == "__main__":
    main()

"""Maximum common substructure from Python: the time per search over pairs
and groups of drug analogues, with its distribution.

The same sets as the C++ benchmark (bench/mcs_bench.cpp): the first drugs of
drugbank_7236.smi with 10 to 40 atoms (at most 1,500 kept); pairs are the
first 200 with Morgan fingerprints (radius 2, 2048 bits) of Tanimoto
similarity at least 0.7 and below 1; groups are up to 30 of a molecule and its
nine most similar unused analogues (similarity at least 0.5). Every search runs
`maximum_common_substructure` with a 10 s time-out; the times include the cost
of the Python call. Last, the wall time of a search that meets a 1 s time-out
(two cyclic decapeptides).

Usage: PYTHONPATH=<build>/python python bench/python_mcs.py [smi file] [repeats]
"""

import pathlib
import statistics
import sys
import time

import tarvex

import data_files

PEPTIDES = (
    "CC(C)C[C@@H]1NC(=O)[C@H](Cc2ccccc2)NC(=O)[C@@H](CCCN)NC(=O)[C@H](C(C)C)NC(=O)"
    "[C@@H]2CCCN2C(=O)[C@H](CC(C)C)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CCCN)NC(=O)"
    "[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O",
    "CC[C@H](C)[C@@H]1NC(=O)[C@H](Cc2ccc(O)cc2)NC(=O)[C@@H](CCCCN)NC(=O)[C@H](CC(C)C)"
    "NC(=O)[C@@H]2CCCN2C(=O)[C@H](CCC(N)=O)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CO)NC(=O)"
    "[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O",
)


def default_set():
    """The drug set of the benchmarks' data folder (bench/data_files.py)."""
    return data_files.DRUGS


def load(path):
    molecules = []
    for line in path.read_text().splitlines():
        if len(molecules) >= 1500:
            break
        if not line.strip():
            continue
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
        except tarvex.SmilesError:
            continue
        if 10 <= molecule.num_atoms() <= 40:
            molecules.append(molecule)
    return molecules


def analogue_sets(molecules):
    prints = [m.fingerprint_morgan(radius=2) for m in molecules]
    n = len(molecules)
    similarity = [[0.0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1, n):
            similarity[i][j] = similarity[j][i] = prints[i].tanimoto(prints[j])
    pairs = [[molecules[i], molecules[j]] for i in range(n) for j in range(i + 1, n)
             if 0.7 <= similarity[i][j] < 1.0][:200]
    groups = []
    used = [False] * n
    for i in range(n):
        if len(groups) >= 30 or used[i]:
            continue
        near = [j for j in range(n) if j != i and not used[j] and 0.5 <= similarity[i][j] < 1.0]
        if len(near) < 9:
            continue
        near.sort(key=lambda j: -similarity[i][j])
        used[i] = True
        for j in near[:9]:
            used[j] = True
        groups.append([molecules[i]] + [molecules[j] for j in near[:9]])
    return pairs, groups


def run(sets, repeats):
    """Per set the best wall time of the repeats, in milliseconds, sorted."""
    times = [float("inf")] * len(sets)
    unfinished = 0
    for _ in range(repeats):
        unfinished = 0
        for k, inputs in enumerate(sets):
            start = time.perf_counter()
            result = tarvex.maximum_common_substructure(inputs, timeout=10)
            times[k] = min(times[k], (time.perf_counter() - start) * 1000.0)
            unfinished += 0 if result.completed else 1
    return sorted(times), unfinished


def report(name, times, unfinished):
    if not times:
        print(f"{name}: no sets")
        return

    def at(q):
        return times[int(q * (len(times) - 1))]

    print(f"{name:6s} {len(times):4d} searches  median {statistics.median(times):8.2f} ms  "
          f"p90 {at(0.9):8.2f} ms  p99 {at(0.99):8.2f} ms  max {times[-1]:8.2f} ms  "
          f"total {sum(times) / 1000.0:6.2f} s  unfinished {unfinished}")


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default_set()
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    molecules = load(path)
    pairs, groups = analogue_sets(molecules)
    print(f"{len(molecules)} molecules; best of {repeats} per pair, one run per group")
    report("pairs", *run(pairs, repeats))
    report("groups", *run(groups, 1))
    peptides = [tarvex.Molecule.from_smiles(text) for text in PEPTIDES]
    start = time.perf_counter()
    result = tarvex.maximum_common_substructure(peptides, timeout=1)
    print(f"1 s time-out: returned after {(time.perf_counter() - start) * 1000.0:.0f} ms, "
          f"completed={result.completed}, {result.bond_count} bonds")


if __name__ == "__main__":
    main()

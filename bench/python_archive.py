"""The binary archive and pickling from Python over the drug set.

Reports molecules per second for Molecule.to_binary, Molecule.from_binary,
pickle.dumps and pickle.loads (protocol 5), and compares each molecule's
pickle with the size of its V2000 MOL block, estimated from the format (the
molfile writer is not built yet): a name line (the name and a newline), a
program line of 22 characters and a newline, an empty comment line, the counts
line (39 characters and a newline), 70 bytes per atom line, 22 bytes per bond
line and "M  END" with its newline. The estimate carries neither properties
nor derived data, which the archive does.

Usage: python bench/python_archive.py [path to a SMILES file] [--hydrogens]
"""

import pathlib
import pickle
import statistics
import sys
import time

import tarvex

DEFAULT = pathlib.Path("/work/shared/data/drugbank_7236.smi")


def v2000_estimate(atoms, bonds, name_length=0):
    return (name_length + 1) + 23 + 1 + 40 + 70 * atoms + 22 * bonds + 7


def best_of(runs, action):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    path = pathlib.Path(args[0]) if args else DEFAULT
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split("\t")[0])
        except tarvex.SmilesError:
            continue
        if "--hydrogens" in sys.argv:
            molecule = molecule.with_hydrogens()
        molecules.append(molecule)
    n = len(molecules)
    archives = [m.to_binary() for m in molecules]
    pickles = [pickle.dumps(m, protocol=5) for m in molecules]

    rates = {
        "to_binary": n / best_of(3, lambda: [m.to_binary() for m in molecules]),
        "from_binary": n / best_of(3, lambda: [tarvex.Molecule.from_binary(b) for b in archives]),
        "pickle.dumps": n / best_of(3, lambda: [pickle.dumps(m, protocol=5) for m in molecules]),
        "pickle.loads": n / best_of(3, lambda: [pickle.loads(p) for p in pickles]),
    }
    ratios = []
    within = 0
    for molecule, data in zip(molecules, pickles):
        estimate = v2000_estimate(molecule.num_atoms(), molecule.num_bonds())
        ratios.append(len(data) / estimate)
        within += len(data) <= estimate
    print(f"{n} molecules from {path.name}{' with hydrogens' if '--hydrogens' in sys.argv else ''}")
    for name, rate in rates.items():
        print(f"  {name:13s} {rate:10.0f} molecules/s")
    print(f"  archive bytes/molecule {statistics.mean(map(len, archives)):.0f}, "
          f"pickle bytes/molecule {statistics.mean(map(len, pickles)):.0f}")
    print(f"  pickle / V2000 estimate: median {statistics.median(ratios):.2f}, "
          f"mean {statistics.mean(ratios):.2f}; within the estimate: {within} of {n}")


if __name__ == "__main__":
    main()

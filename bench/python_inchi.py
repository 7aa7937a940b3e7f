"""InChI from Python, in molecules per second.

Reads the drug set under tests/data from SMILES, then times, best of a
few repeats: to_inchi, to_inchi followed by inchi_to_key on its text (InChI
plus key), to_inchi_key, and from_inchi on the InChI texts.

Usage: PYTHONPATH=<build>/python python bench/python_inchi.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT = data_files.DRUGS


def best(repeats, step, items):
    fastest = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for item in items:
            step(item)
        fastest = min(fastest, time.perf_counter() - start)
    return len(items) / fastest


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecules.append(tarvex.Molecule.from_smiles(line.split()[0]))
        except (tarvex.SmilesError, IndexError):
            pass
    inchis = []
    for molecule in molecules:
        try:
            inchis.append(molecule.to_inchi())
        except tarvex.InchiError:
            pass

    def inchi_and_key(molecule):
        try:
            tarvex.inchi_to_key(molecule.to_inchi())
        except tarvex.InchiError:
            pass

    def quietly(step):
        def run(item):
            try:
                step(item)
            except tarvex.InchiError:
                pass
        return run

    print(f"{path.name}: {len(molecules)} molecules, {len(inchis)} with InChI")
    print(f"to_inchi: {best(repeats, quietly(lambda m: m.to_inchi()), molecules):,.0f} molecules/s")
    print(f"to_inchi + inchi_to_key: {best(repeats, inchi_and_key, molecules):,.0f} molecules/s")
    print(f"to_inchi_key: {best(repeats, quietly(lambda m: m.to_inchi_key()), molecules):,.0f} molecules/s")
    print(f"from_inchi: {best(repeats, quietly(tarvex.Molecule.from_inchi), inchis):,.0f} molecules/s")


if __name__ == "__main__":
    main()

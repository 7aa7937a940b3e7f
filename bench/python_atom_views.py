"""Atom views from Python: the cost per atom of iterating a molecule's atoms
and reading five fields of each (element symbol, formal charge, total
hydrogens, aromatic flag, degree), and of building molecules atom by atom.

Takes the molecules of exactly 30 atoms of the drug set (or, with --all,
every drug that reads), times `for atom in m.atoms(): <five reads>` over all
of them, and reports microseconds per atom: the best of several runs, since
the machine is shared.

Usage: PYTHONPATH=<build>/python python bench/python_atom_views.py [smi file] [repeats] [--all]
"""

import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def read(path, only_size):
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
        except ValueError:
            continue
        if only_size is None or molecule.num_atoms() == only_size:
            molecules.append(molecule)
    return molecules


def iterate(molecules):
    for molecule in molecules:
        for atom in molecule.atoms():
            atom.element().symbol()
            atom.formal_charge()
            atom.total_hydrogens()
            atom.is_aromatic()
            atom.degree()


def build(molecules):
    for molecule in molecules:
        builder = tarvex.MoleculeBuilder.new()
        for atom in molecule.atoms():
            builder.add_atom(tarvex.AtomSpec(atom.element()).with_formal_charge(atom.formal_charge()))
        for bond in molecule.bonds():
            builder.add_bond(tarvex.BondSpec(bond.begin(), bond.end(), bond.order()))
        builder.build()


def best_of(repeats, run, molecules):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run(molecules)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    arguments = [a for a in sys.argv[1:] if a != "--all"]
    path = pathlib.Path(arguments[0]) if arguments else DEFAULT
    repeats = int(arguments[1]) if len(arguments) > 1 else 5
    molecules = read(path, None if "--all" in sys.argv else 30)
    atoms = sum(m.num_atoms() for m in molecules)
    print(f"{path.name}: {len(molecules)} molecules, {atoms} atoms")
    seconds = best_of(repeats, iterate, molecules)
    print(f"atoms() and five reads: {seconds / atoms * 1e6:.2f} us/atom "
          f"({len(molecules) / seconds:,.0f} molecules/s)")
    seconds = best_of(max(1, repeats // 2), build, molecules)
    print(f"MoleculeBuilder, atom by atom: {seconds / atoms * 1e6:.2f} us/atom "
          f"({len(molecules) / seconds:,.0f} molecules/s)")


if __name__ == "__main__":
    main()

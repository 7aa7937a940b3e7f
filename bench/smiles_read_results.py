"""Everything reading a SMILES file produces, one line per input line: the
canonical, non-canonical, Kekule and non-isomeric SMILES, three random SMILES
from a fixed seed, the ring counts, each atom's CIP rank and code,
hybridisation, aromaticity, hydrogen counts and valences, each bond's order,
stereo, stereo atoms and conjugation, a digest of the binary form (which holds
the ring lists in their order), or the error text of a refused line. Two
builds read alike exactly when their outputs are equal, which makes this the
check to run before and after any change to reading or perception.
About a minute on one core for the drug set.

Usage: PYTHONPATH=<build>/python python bench/smiles_read_results.py [smi file [k/n]] > out.txt
(with k/n only the rows whose number is k modulo n, to share the work out)
"""

import hashlib
import sys

import tarvex


def atom_fields(atom):
    return (atom.cip_rank(), str(atom.cip_descriptor()), str(atom.hybridization()),
            atom.is_aromatic(), atom.explicit_hydrogens(), atom.implicit_hydrogens(),
            atom.total_hydrogens(), atom.explicit_valence(), atom.total_valence(),
            atom.chiral_tag_code())


def bond_fields(bond):
    return (bond.order_code(), bond.stereo_code(), bond.stereo_atoms(),
            bond.is_conjugated(), bond.is_aromatic(), bond.direction_code())


def guarded(write):
    try:
        return write()
    except Exception as error:  # a write that fails is part of the result
        return f"<{type(error).__name__}: {error}>"


def line_for(row, smiles):
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
    except tarvex.SmilesError as error:
        return f"{row} refused {type(error).__name__}: {error}"
    texts = [
        guarded(molecule.to_smiles),
        guarded(lambda: molecule.to_smiles(canonical=False)),
        guarded(lambda: molecule.to_smiles(kekule=True)),
        guarded(lambda: molecule.to_smiles(isomeric_smiles=False)),
        guarded(lambda: " ".join(molecule.to_random_smiles(3, 20240917))),
    ]
    rings = (molecule.num_rings(), molecule.num_aromatic_rings(),
             molecule.num_aliphatic_rings(), molecule.num_saturated_rings())
    atoms = hashlib.sha1(repr([atom_fields(a) for a in molecule.atoms()]).encode()).hexdigest()
    bonds = hashlib.sha1(repr([bond_fields(b) for b in molecule.bonds()]).encode()).hexdigest()
    binary = hashlib.sha1(molecule.to_binary()).hexdigest()
    return (f"{row} {' | '.join(texts)} | rings {rings} atoms {atoms[:16]} "
            f"bonds {bonds[:16]} binary {binary[:16]}")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/drugbank_7236.smi"
    part, parts = map(int, sys.argv[2].split("/")) if len(sys.argv) > 2 else (0, 1)
    with open(path) as handle:
        for row, line in enumerate(handle):
            fields = line.split()
            if fields and row % parts == part:
                print(line_for(row, fields[0]))


if __name__ == "__main__":
    main()

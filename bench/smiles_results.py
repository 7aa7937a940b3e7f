"""Everything reading and writing a SMILES file produces, one line per input
line: the canonical, non-canonical, Kekule and non-isomeric SMILES, the form
with every bond and hydrogen explicit, the CX SMILES, the canonical fragment
SMILES of the first half of the atoms, three random SMILES from a fixed seed
and the canonical SMILES each reads back as, the ring counts, each atom's CIP
rank and code, hybridisation, aromaticity, hydrogen counts and valences, each
bond's order, stereo, stereo atoms and conjugation, a digest of the binary
form (which holds the ring lists in their order), or the error text of a
refused line. Two builds read and write alike exactly when their outputs are
equal, which makes this the check to run before and after any change to
reading, perception or writing. About two minutes on one core for the drug
set.

Usage: PYTHONPATH=<build>/python python bench/smiles_results.py [smi file [k/n]] > out.txt
(with k/n only the rows whose number is k modulo n, to share the work out)
"""

import hashlib

import tarvex
from drug_rows import print_rows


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
        guarded(lambda: molecule.to_smiles(all_bonds_explicit=True, all_hydrogens_explicit=True)),
        guarded(molecule.to_cx_smiles),
        guarded(lambda: molecule.to_fragment_smiles(atoms=list(range((len(molecule) + 1) // 2)))),
    ]
    randoms = guarded(lambda: molecule.to_random_smiles(3, 20240917))
    if isinstance(randoms, str):
        texts.append(randoms)
    else:
        texts.append(" ".join(randoms))
        texts += [guarded(lambda: tarvex.Molecule.from_smiles(text).to_smiles()) for text in randoms]
    rings = (molecule.num_rings(), molecule.num_aromatic_rings(),
             molecule.num_aliphatic_rings(), molecule.num_saturated_rings())
    atoms = hashlib.sha1(repr([atom_fields(a) for a in molecule.atoms()]).encode()).hexdigest()
    bonds = hashlib.sha1(repr([bond_fields(b) for b in molecule.bonds()]).encode()).hexdigest()
    binary = hashlib.sha1(molecule.to_binary()).hexdigest()
    return (f"{row} {' | '.join(texts)} | rings {rings} atoms {atoms[:16]} "
            f"bonds {bonds[:16]} binary {binary[:16]}")


if __name__ == "__main__":
    print_rows(line_for)

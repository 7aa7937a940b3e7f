"""The Kekule form kekulization chooses follows the molecule, not its atom
order: every aromatic drug read back from random SMILES (other atom orders)
kekulizes to the same structure, compared as canonical SMILES without stereo
(a Kekule form is the same up to the molecule's symmetry exactly when those
agree)."""

import tarvex

import data_files

KEKULIZE = tarvex.KekulizeParams(canonical=True)
PLAIN = tarvex.SmilesWriteParams(isomeric_smiles=False)


def aromatic_drugs(step=25):
    for line in data_files.DRUGS.read_text().splitlines()[::step]:
        try:
            molecule = tarvex.Molecule.from_smiles(line.split()[0])
        except ValueError:
            continue
        if any(bond.is_aromatic() for bond in molecule.bonds()):
            yield molecule


def kekule_form(molecule):
    return molecule.with_kekulized_bonds_with_params(KEKULIZE).to_smiles_with_params(PLAIN)


def test_kekule_form_follows_the_molecule_under_renumbering():
    checked = 0
    for number, molecule in enumerate(aromatic_drugs()):
        try:
            expected = kekule_form(molecule)
        except tarvex.KekulizeError:
            continue
        for text in molecule.to_random_smiles(3, 1000 + number):
            assert kekule_form(tarvex.Molecule.from_smiles(text)) == expected, text
            checked += 1
    assert checked > 300

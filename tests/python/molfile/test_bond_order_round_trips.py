"""A bond whose order the bond block has no type for (quadruple, one and a
half, ionic, hydrogen in V2000, ...) reads back with that order once
written, as V2000 and as V3000, so that its atoms keep their charges,
radicals and hydrogens: before, the reader took such a bond as unspecified
and filled the atoms' valences with hydrogens ([Re]$[Re] came back as
[ReH4]~[ReH4])."""

import pytest

import tarvex as tx

FORMATS = ["v2000", "v3000"]

# Two atoms each: (element, formal charge, explicit hydrogens or None for the
# count the valence model gives).
PAIRS = [
    (("C", 0, None), ("C", 0, None)),
    (("N", 0, None), ("C", 0, None)),
    (("O", 0, None), ("S", 0, None)),
    (("C", 0, None), ("Re", 0, None)),
    (("Re", 0, None), ("Re", 0, None)),
    (("Re", -1, 2), ("Re", 1, None)),
]


def atom_spec(element, charge, hydrogens):
    spec = tx.AtomSpec(getattr(tx.Element, element.upper())).with_formal_charge(charge)
    if hydrogens is not None:
        spec = spec.with_explicit_hydrogens(hydrogens).with_no_implicit(True)
    return spec


def two_atoms(pair, order):
    builder = tx.MoleculeBuilder.new()
    for atom in pair:
        builder.add_atom(atom_spec(*atom))
    builder.add_bond(tx.BondSpec(0, 1, order))
    return builder.build()


def facts(molecule):
    return ([(a.atomic_number(), a.formal_charge(), a.radical_electrons(), a.total_hydrogens())
             for a in molecule.atoms()], [b.order_code() for b in molecule.bonds()])


@pytest.mark.parametrize("fmt", FORMATS)
def test_every_bond_order_reads_back_as_written(fmt):
    params = tx.MolBlockWriteParams(format=fmt)
    changed, tried = [], 0
    for order in tx.BondOrder.__members__:
        for pair in PAIRS:
            try:
                molecule = two_atoms(pair, order.lower())
                written = facts(molecule)
                block = molecule.to_mol_with_params(params)
            except (tx.ValenceError, tx.MolecularIoError):
                continue  # not a molecule the model holds, or one no block can
            tried += 1
            again = facts(tx.Molecule.from_mol(block))
            if again != written:
                changed.append((order, pair, written, again))
    assert changed == []
    assert tried > 60


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_quadruple_bond_between_metals_keeps_its_atoms_bare(fmt):
    molecule = tx.Molecule.from_smiles("[Re]$[Re]")
    block = molecule.to_sdf_with_params(tx.MolBlockWriteParams(format=fmt))
    again = tx.Molecule.from_sdf(block)
    assert again.to_smiles() == "[Re]$[Re]"
    assert [a.total_hydrogens() for a in again.atoms()] == [0, 0]

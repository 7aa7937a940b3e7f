"""Structures as molecules: keywords and the options object agree, the
options take effect (alternate locations, hydrogens), real entries convert
atom for atom, and bad options raise typed errors."""

import pytest
import tarvex

from bio_fixtures import atom_line, entry_text

S = tarvex.BioStructure

# N, CA at locations A and B, and a hydrogen.
ALTLOC_TEXT = (atom_line(1, " N", "ALA", "A", 1, 0.0, 0.0, 0.0, "N")
               + atom_line(2, " CA", "ALA", "A", 1, 1.45, 0.0, 0.0, "C", altloc="A")
               + atom_line(3, " CA", "ALA", "A", 1, 1.45, 0.3, 0.0, "C", altloc="B")
               + atom_line(4, " H", "ALA", "A", 1, -0.5, 0.8, 0.0, "H") + "END\n")


@pytest.mark.parametrize("options, atoms", [
    ({}, 2),
    ({"flavor": 1}, 3),
    ({"sanitize": False}, 3),
    ({"sanitize": False, "remove_hs": True, "flavor": 1}, 4),
    ({"sanitize": True, "remove_hs": False}, 3),
    ({"proximity_bonding": False, "flavor": 4294967295}, 4),  # an unbonded hydrogen stays
])
def test_options_choose_the_atoms_kept(options, atoms):
    structure = S.from_pdb(ALTLOC_TEXT)
    by_keywords = structure.to_molecule(**options)
    by_params = structure.to_molecule_with_params(tarvex.BioMoleculeParams(**options))
    assert by_keywords.num_atoms() == by_params.num_atoms() == atoms
    assert by_keywords.to_cx_smiles() == by_params.to_cx_smiles()


@pytest.mark.parametrize("name", ["1crn.pdb", "1A8O.cif"])
def test_real_entries_convert_every_heavy_atom(name):
    structure = S.from_text(entry_text(name))
    molecule = structure.to_molecule()
    assert molecule.num_atoms() == structure.num_atoms()
    assert molecule.num_bonds() >= molecule.num_atoms() - structure.num_chains() - 200
    assert structure.to_molecule(sanitize=False).num_atoms() == structure.num_atoms()


@pytest.mark.parametrize("call, error, note", [
    (lambda s: s.to_molecule(True), TypeError, None),
    (lambda s: s.to_molecule(sanitize=1), TypeError, "sanitize"),
    (lambda s: s.to_molecule(remove_hs=None), TypeError, "remove_hs"),
    (lambda s: s.to_molecule(flavor=-1), OverflowError, "flavor"),
    (lambda s: s.to_molecule(flavor=2**32), OverflowError, "flavor"),
    (lambda s: s.to_molecule(flavor="1"), TypeError, "flavor"),
    (lambda s: s.to_molecule(proximity_bonding=0), TypeError, "proximity_bonding"),
    (lambda s: s.to_molecule(colour=True), TypeError, None),
    (lambda s: s.to_molecule_with_params(None), TypeError, "params"),
    (lambda s: s.to_molecule_with_params(tarvex.BioReadParams()), TypeError, "params"),
])
def test_bad_options_raise(call, error, note):
    with pytest.raises(error) as caught:
        call(S.from_pdb(ALTLOC_TEXT))
    if note is not None:
        assert caught.value.__notes__ == [f"while processing '{note}'"]


def test_protein_converts_its_own_structure():
    structure = S.from_text(entry_text("1A8O.cif"))
    protein = structure.protein()
    assert protein.input_format() == structure.input_format() == "Mmcif"
    molecule = protein.to_molecule(sanitize=False)
    assert molecule.num_atoms() == protein.to_molecule_with_params(
        tarvex.BioMoleculeParams(sanitize=False)).num_atoms()
    assert 0 < molecule.num_atoms() <= structure.num_atoms()
    with pytest.raises(TypeError) as caught:
        protein.to_molecule_with_params(tarvex.BioPdbReadParams())
    assert caught.value.__notes__ == ["while processing 'params'"]

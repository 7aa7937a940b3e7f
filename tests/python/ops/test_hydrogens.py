"""Hydrogen methods of Molecule with AddHsParams and RemoveHsParams."""

import pytest

import tarvex


def parse(smiles):
    try:
        return tarvex.Molecule.from_smiles(smiles)
    except NotImplementedError:
        pytest.skip("SMILES reading is not part of this build yet")


def test_add_and_remove_round_trip():
    ethanol = parse("CCO")
    with_hs = ethanol.with_hydrogens()
    assert len(with_hs) == 9
    assert len(with_hs.without_hydrogens()) == 3
    assert len(ethanol) == 3


def test_only_on_atoms_restricts_and_is_checked_when_run():
    ethanol = parse("CCO")
    assert len(ethanol.with_hydrogens_with_params(tarvex.AddHsParams(only_on_atoms=[2]))) == 4
    with pytest.raises(tarvex.OperationError):
        ethanol.with_hydrogens_with_params(tarvex.AddHsParams(only_on_atoms=[7]))


def test_in_place_twins_match():
    made = parse("CCO").with_hydrogens()
    target = parse("CCO")
    target.add_hydrogens_()
    assert len(target) == len(made)
    target.remove_hydrogens_with_params_(tarvex.RemoveHsParams())
    assert len(target) == 3


def test_empty_molecule_forms():
    molecule = tarvex.Molecule.new()
    assert len(molecule.with_hydrogens_with_params(tarvex.AddHsParams())) == 0
    assert len(molecule.without_hydrogens_with_params(tarvex.RemoveHsParams())) == 0


def test_keyword_and_params_forms_agree():
    ethanol = parse("CCO")
    assert len(ethanol.with_hydrogens(only_on_atoms=[])) == 3
    assert len(ethanol.with_hydrogens(tarvex.AddHsParams(only_on_atoms=[2]))) == 4
    assert len(ethanol.with_hydrogens(params=tarvex.AddHsParams(only_on_atoms=[2]))) == 4
    with pytest.raises(TypeError, match="params must be RemoveHsParams"):
        ethanol.without_hydrogens(params=tarvex.AddHsParams())
    with pytest.raises(TypeError, match="mutually exclusive"):
        ethanol.with_hydrogens(tarvex.AddHsParams(), add_coords=True)


def test_failed_addition_names_the_atom_and_keeps_the_molecule():
    ethanol = parse("CCO")
    with pytest.raises(tarvex.OperationError) as raised:
        ethanol.add_hydrogens_(only_on_atoms=[3])
    assert raised.value.kind == "Hydrogen"
    assert str(raised.value).startswith("hydrogen transformation failed: ")
    assert len(ethanol) == 3


def test_in_place_change_is_not_seen_by_earlier_results():
    molecule = parse("CCO")
    earlier = molecule.without_hydrogens()
    molecule.add_hydrogens_()
    assert len(molecule) == 9 and len(earlier) == 3

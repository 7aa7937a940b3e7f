"""CX-SMILES out from Python: plain molecules, radical sections, field masks and
coordinate selection errors."""

import pytest

import tarvex

Molecule = tarvex.Molecule
Fields = tarvex.CxSmilesFields
Params = tarvex.CxSmilesWriteParams
Selection = tarvex.CxCoordinateSelection


def parse(smiles):
    try:
        return Molecule.from_smiles(smiles)
    except NotImplementedError:
        pytest.skip("SMILES reading is not part of this build yet")


@pytest.mark.parametrize("smiles, expected", [
    ("CCO", "CCO"),
    ("OCC.[Na+]", "CCO.[Na+]"),
    ("c1ccccc1", "c1ccccc1"),
    ("[CH2]C", "[CH2]C |^1:0|"),
    ("[CH]C", "[CH]C |^2:0|"),
    ("[C]C", "[C]C |^5:0|"),
    ("c1ccccc1[CH2]", "[CH2]c1ccccc1 |^1:0|"),
])
def test_block_only_when_a_section_has_content(smiles, expected):
    molecule = parse(smiles)
    assert molecule.to_cx_smiles() == expected
    assert molecule.to_cx_smiles().split(" ")[0] == molecule.to_smiles()


@pytest.mark.parametrize("smiles", ["CCO", "[CH2]C", "C[C@H](N)O.[Cl-]"])
def test_plain_form_uses_the_default_record(smiles):
    molecule = parse(smiles)
    assert molecule.to_cx_smiles() == molecule.to_cx_smiles_with_params(Params())
    assert molecule.to_cx_smiles() == molecule.to_cx_smiles_with_params(
        Params(smiles=tarvex.SmilesWriteParams(), fields=Fields.ALL,
               coordinate_selection=Selection.auto()))


@pytest.mark.parametrize("fields, expected", [
    (Fields.NONE, "[CH2]C"),
    (Fields.ATOM_LABELS | Fields.COORDS, "[CH2]C"),
    (Fields.RADICALS, "[CH2]C |^1:0|"),
    (Fields.ALL_BUT_COORDS, "[CH2]C |^1:0|"),
])
def test_field_mask_selects_sections(fields, expected):
    assert parse("[CH2]C").to_cx_smiles_with_params(Params(fields=fields)) == expected


@pytest.mark.parametrize("selection, shown", [
    (Selection.two_d(5), "TwoD { id: 5 }"),
    (Selection.three_d(0), "ThreeD { id: 0 }"),
])
def test_missing_coordinate_set_is_a_write_error(selection, shown):
    molecule = parse("CCO")
    with pytest.raises(tarvex.SmilesWriteError) as raised:
        molecule.to_cx_smiles_with_params(Params(coordinate_selection=selection))
    message = f"requested CX coordinate set {shown} is unavailable"
    assert str(raised.value) == "SMILES serialization failed: " + message
    assert raised.value.kind == "Write"
    assert str(raised.value.__cause__) == message
    assert isinstance(raised.value, ValueError)
    # Without the coordinate section nothing is selected, so nothing fails.
    assert molecule.to_cx_smiles_with_params(
        Params(fields=Fields.ALL_BUT_COORDS, coordinate_selection=selection)) == "CCO"


def test_root_atom_error_passes_through():
    params = Params(smiles=tarvex.SmilesWriteParams(rooted_at_atom=9))
    with pytest.raises(tarvex.SmilesWriteError) as raised:
        parse("CCO").to_cx_smiles_with_params(params)
    assert str(raised.value) == ("SMILES serialization failed: "
                                 "root atom index 9 is out of range for 3 atoms")


def test_kekule_text_keeps_its_sections():
    params = Params(smiles=tarvex.SmilesWriteParams(kekule=True))
    written = parse("c1ccccc1[CH2]").to_cx_smiles_with_params(params)
    assert written.endswith(" |^1:0|")
    assert "c" not in written.split(" ")[0]


def test_params_of_the_wrong_class():
    with pytest.raises(TypeError) as raised:
        parse("CCO").to_cx_smiles_with_params(tarvex.SmilesWriteParams())
    assert raised.value.__notes__ == ["while processing 'params'"]


def test_molecule_unchanged_by_writing():
    molecule = parse("[CH2]C")
    before = molecule.to_smiles()
    molecule.to_cx_smiles()
    assert molecule.to_smiles() == before
    assert molecule.num_atoms() == 2

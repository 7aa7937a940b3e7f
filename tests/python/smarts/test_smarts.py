"""SMARTS out from Python: SmartsWriteParams and the Molecule methods
to_smarts, to_smarts_with_params, to_cx_smarts and to_cx_smarts_with_params."""

import pytest

import tarvex

Molecule = tarvex.Molecule
Params = tarvex.SmartsWriteParams


def parse(smiles):
    try:
        return Molecule.from_smiles(smiles)
    except NotImplementedError:
        pytest.skip("SMILES reading is not part of this build yet")


def test_params_defaults_and_keyword_only_constructor():
    params = Params()
    assert params.include_atom_maps is True
    assert params.isomeric_smiles is True
    assert params.include_dative_bonds is True
    assert params.rooted_at_atom is None
    with pytest.raises(TypeError):
        Params(True)
    changed = Params(include_atom_maps=False, rooted_at_atom=3)
    assert changed.include_atom_maps is False
    assert changed.rooted_at_atom == 3
    changed.rooted_at_atom = None
    assert changed.rooted_at_atom is None
    with pytest.raises(OverflowError):
        Params(rooted_at_atom=-1)
    assert Params.__doc__.startswith("Writable configuration for SMARTS query serialization.")
    assert Params.__text_signature__ == (
        "(*, include_atom_maps=True, isomeric_smiles=True, include_dative_bonds=True, "
        "rooted_at_atom=None)")


def test_method_docstrings():
    assert Molecule.to_smarts.__doc__ == (
        "Return SMARTS text describing this graph using the selected query writer options.")
    assert Molecule.to_cx_smarts.__doc__ == "Return SMARTS text with supported CX annotations."
    assert Molecule.to_smarts_with_params.__text_signature__ == "($self, params)"


@pytest.mark.parametrize("smiles, expected", [
    ("CCO", "[#6]-[#6]-[#8]"),
    ("c1ccccc1O", "[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1-[#8]"),
    ("[13CH3][C@@H](F)Cl", "[13#6]-[#6@@H](-[#9])-[#17]"),
    ("C/C=C/C", "[#6]/[#6]=[#6]/[#6]"),
    ("OCC.[Na+]", "[#8]-[#6]-[#6].[Na+]"),
    ("[2H]C", "[2H]-[#6]"),
    ("C[O-:3]", "[#6]-[#8-:3]"),
    ("[NH3]->[Fe]", "[#7]->[Fe]"),
    ("C#N", "[#6]#[#7]"),
])
def test_molecules_write_as_concrete_atoms(smiles, expected):
    molecule = parse(smiles)
    assert molecule.to_smarts() == expected
    assert molecule.to_smarts_with_params(Params()) == expected


# Every element's concrete atom reads back as that element, also those whose
# symbol SMARTS does not read (Mc, Ts and Og are written by number).
def test_every_element_writes_smarts_that_reads_back_as_itself():
    for z in range(1, 119):
        molecule = Molecule.from_smiles(f"[{tarvex.Element.from_atomic_number(z).symbol()}]")
        text = molecule.to_smarts()
        query = tarvex.parse_smarts(text)
        assert molecule.has_substruct_match(query), (z, text)
        other = Molecule.from_smiles(f"[{tarvex.Element.from_atomic_number(z % 118 + 1).symbol()}]")
        assert not other.has_substruct_match(query), (z, text)


def test_parameters_change_the_text():
    molecule = parse("[13CH3][C@@H](F)[O-:3]")
    assert molecule.to_smarts_with_params(Params(isomeric_smiles=False)) == (
        "[13#6]-[#6](-[#9])-[#8-:3]")
    assert molecule.to_smarts_with_params(Params(include_atom_maps=False)) == (
        "[13#6]-[#6@@H](-[#9])-[#8-]")
    assert molecule.to_smarts_with_params(Params(rooted_at_atom=2)) == (
        "[#9]-[#6@H](-[13#6])-[#8-:3]")
    dative = parse("[NH3]->[Fe]")
    assert dative.to_smarts_with_params(Params(include_dative_bonds=False)) == "[#7]-[Fe]"


def test_cx_form_writes_a_block_only_when_an_item_applies():
    assert parse("CCO").to_cx_smarts() == "[#6]-[#6]-[#8]"
    assert parse("[CH2]C").to_cx_smarts() == "[#6]-[#6] |^1:0|"
    # A dative bond is plain in the body and listed as a coordinate bond.
    dative = parse("[NH3]->[Fe]")
    assert dative.to_cx_smarts() == "[#7]-[Fe] |C:0.0|"
    assert dative.to_cx_smarts_with_params(Params(include_dative_bonds=True)) == (
        "[#7]-[Fe] |C:0.0|")


def test_rooted_atom_out_of_range_raises_smarts_write_error():
    molecule = parse("CCO")
    assert molecule.to_smarts_with_params(Params(rooted_at_atom=2)) == "[#8]-[#6]-[#6]"
    with pytest.raises(tarvex.SmartsWriteError) as caught:
        molecule.to_smarts_with_params(Params(rooted_at_atom=3))
    assert caught.value.kind == "RootedAtomOutOfRange"
    assert caught.value.domain == "search"
    assert str(caught.value) == "rooted atom index 3 is out of range"
    assert isinstance(caught.value, ValueError)
    with pytest.raises(tarvex.SmartsWriteError):
        molecule.to_cx_smarts_with_params(Params(rooted_at_atom=3))


def test_empty_molecule_writes_nothing_whatever_the_parameters():
    empty = parse("")
    assert empty.to_smarts() == ""
    assert empty.to_cx_smarts() == ""
    assert empty.to_smarts_with_params(Params(rooted_at_atom=7)) == ""
    assert empty.to_cx_smarts_with_params(Params(rooted_at_atom=7)) == ""


def test_writing_leaves_the_molecule_unchanged():
    molecule = parse("C[C@H](N)C(=O)O")
    before = molecule.to_smiles()
    molecule.to_smarts()
    molecule.to_cx_smarts()
    assert molecule.to_smiles() == before


def test_arguments_are_checked():
    molecule = parse("CC")
    with pytest.raises(TypeError):
        molecule.to_smarts_with_params(None)
    with pytest.raises(TypeError):
        molecule.to_smarts_with_params()
    assert molecule.to_cx_smarts_with_params(params=Params()) == "[#6]-[#6]"

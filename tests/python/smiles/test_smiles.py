"""SMILES in and out from Python: argument forms, errors and canonical invariance."""

import random

import pytest

import data_files
import tarvex

Molecule = tarvex.Molecule
DATA = data_files.DRUGS


def parse(smiles):
    try:
        return Molecule.from_smiles(smiles)
    except NotImplementedError:
        pytest.skip("SMILES reading is not part of this build yet")


@pytest.mark.parametrize("value, error, note", [
    (42, TypeError, "smiles"),
    (None, TypeError, "smiles"),
    (b"\xff", UnicodeDecodeError, "smiles"),
    ("C\ud800", UnicodeEncodeError, "smiles"),
])
def test_text_argument_errors(value, error, note):
    with pytest.raises(error) as raised:
        Molecule.from_smiles(value)
    assert raised.value.__notes__ == [f"while processing '{note}'"]


def test_params_argument_errors():
    with pytest.raises(TypeError) as raised:
        Molecule.from_smiles_with_params("CCO", None)
    assert str(raised.value) == "'None' is not an instance of 'SmilesParseParams'"
    assert raised.value.__notes__ == ["while processing 'params'"]
    with pytest.raises(TypeError) as raised:
        Molecule.from_smiles_with_params(input=1, params=tarvex.SmilesParseParams())
    assert str(raised.value) == "expected str or UTF-8 bytes"
    with pytest.raises(TypeError):
        Molecule.new().to_smiles_with_params(tarvex.SmilesParseParams())


def test_empty_molecule_writes_the_empty_string():
    molecule = Molecule.new()
    assert molecule.to_smiles() == ""
    assert molecule.to_smiles_with_params(tarvex.SmilesWriteParams(rooted_at_atom=99)) == ""


def test_bytes_and_str_and_params_agree():
    text = parse("CCO").to_smiles()
    assert Molecule.from_smiles(b"CCO").to_smiles() == text
    assert Molecule.from_smiles_with_params("CCO", tarvex.SmilesParseParams()).to_smiles() == text
    assert parse("CCO").to_smiles_with_params(tarvex.SmilesWriteParams()) == text


@pytest.mark.parametrize("text", ["C1CC", "C(", "C[Xx]", "C)", "C" * 100000 + "("])
def test_bad_smiles_raise_smiles_error(text):
    parse("C")
    with pytest.raises(tarvex.SmilesError) as raised:
        Molecule.from_smiles(text)
    assert raised.value.domain == "smiles"
    assert raised.value.kind == "Parse"
    assert str(raised.value).startswith("SMILES parsing failed: ")
    assert isinstance(raised.value.__cause__, ValueError)


def test_empty_replacement_key_is_refused_when_parsing():
    parse("C")
    params = tarvex.SmilesParseParams(replacements={"": "C"})
    with pytest.raises(tarvex.SmilesError) as raised:
        Molecule.from_smiles_with_params("CC", params)
    assert raised.value.kind == "Parse"
    assert str(raised.value) == (
        "SMILES parsing failed: SMILES replacement key must not be empty")


def test_nul_bytes_never_crash():
    parse("C")
    with pytest.raises(tarvex.SmilesError):
        Molecule.from_smiles("C\x00C")


def test_root_atom_out_of_range():
    ethanol = parse("CCO")
    with pytest.raises(tarvex.SmilesWriteError) as raised:
        ethanol.to_smiles_with_params(tarvex.SmilesWriteParams(rooted_at_atom=99))
    assert raised.value.kind == "Write"
    assert str(raised.value) == (
        "SMILES serialization failed: root atom index 99 is out of range for 3 atoms")


def random_order(molecule, rng):
    params = tarvex.SmilesWriteParams(canonical=False, rooted_at_atom=rng.randrange(len(molecule)))
    return molecule.to_smiles_with_params(params)


def test_canonical_smiles_do_not_depend_on_the_input_order():
    parse("C")
    rng = random.Random(7)
    lines = DATA.read_text().splitlines()[:200] if DATA.exists() else ["c1ccccc1O", "CC(=O)Nc1ccccc1"]
    for line in lines:
        smiles = line.split()[0]
        try:
            molecule = Molecule.from_smiles(smiles)
        except tarvex.SmilesError:
            continue
        if len(molecule) == 0 or "." in smiles:
            continue
        canonical = molecule.to_smiles()
        for _ in range(3):
            assert Molecule.from_smiles(random_order(molecule, rng)).to_smiles() == canonical, smiles


def polythiophene(units):
    return "-".join(["c1ccc(s1)"] * units)


# Long polymers: symmetric chains, peptides, branched and chiral chains, a
# ring chain and a fused ladder, each large enough that refinement peels many
# rounds off one class.
POLYMERS = [
    "C" * 3000,
    "NCC(=O)" * 400 + "O",
    "N[C@@H](C)C(=O)" * 300 + "O",
    "CC(C)" * 600 + "C",
    "CC(C(C)C)" * 300 + "C",
    "C[C@H](O)" * 500 + "C",
    "C/C=C/" * 200 + "C",
    polythiophene(300),
    "c1ccc2cc3cc4cc5cc6ccccc6cc5cc4cc3cc2c1",
]


@pytest.mark.parametrize("smiles", POLYMERS, ids=lambda s: s[:16])
def test_canonical_smiles_of_long_polymers_are_invariant_and_round_trip(smiles):
    molecule = parse(smiles)
    canonical = molecule.to_smiles()
    again = Molecule.from_smiles(canonical)
    assert again.to_smiles() == canonical
    assert len(again) == len(molecule)
    cx = molecule.to_cx_smiles()
    assert Molecule.from_smiles(cx).to_cx_smiles() == cx
    rng = random.Random(len(smiles))
    for _ in range(3):
        assert Molecule.from_smiles(random_order(molecule, rng)).to_smiles() == canonical


def test_more_open_rings_than_two_digit_labels_write_and_read_back():
    # Written along its backbone, polythiophene keeps every ring open while
    # the rest of the chain is written as a branch: 1,500 rings open at once,
    # labelled %(100) and up past 99.
    molecule = parse(polythiophene(1500))
    canonical = molecule.to_smiles()
    assert "%(1500)" in canonical
    again = Molecule.from_smiles(canonical)
    assert again.to_smiles() == canonical
    assert len(again) == len(molecule)


def test_cx_smiles_fields():
    fields = tarvex.CxSmilesFields
    assert (fields.ATOM_LABELS | fields.COORDS).bits() == 5
    assert fields.ALL.bits() == 2147483647
    assert fields.ALL.contains(fields.ALL_BUT_COORDS)
    assert not fields.ALL_BUT_COORDS.contains(fields.COORDS)
    assert fields.COORDS.contains(fields.NONE)
    assert (fields.COORDS == 4) is False
    with pytest.raises(TypeError):
        fields.ATOM_LABELS | 4
    with pytest.raises(TypeError):
        hash(fields.ALL)
    with pytest.raises(TypeError):
        fields()
    with pytest.raises(TypeError) as raised:
        fields.ALL.contains(1)
    assert raised.value.__notes__ == ["while processing 'other'"]


def test_cx_coordinate_selection():
    selection = tarvex.CxCoordinateSelection
    assert selection.two_d(1) != selection.three_d(1)
    assert selection.three_d(2) == selection.three_d(2)
    assert selection.auto() == selection.auto()
    with pytest.raises(TypeError):
        selection.two_d(0) < selection.two_d(1)
    with pytest.raises(OverflowError):
        selection.three_d(-1)
    with pytest.raises(TypeError):
        hash(selection.auto())


def test_cx_write_params_copy_their_inputs():
    smiles = tarvex.SmilesWriteParams(kekule=True)
    params = tarvex.CxSmilesWriteParams(smiles=smiles)
    smiles.kekule = False
    assert params.smiles.kekule is True
    assert params.fields == tarvex.CxSmilesFields.ALL
    assert params.coordinate_selection == tarvex.CxCoordinateSelection.auto()
    params.smiles.canonical = False
    assert params.smiles.canonical is False
    with pytest.raises(TypeError) as raised:
        tarvex.CxSmilesWriteParams(fields=3)
    assert str(raised.value) == "'int' object is not an instance of 'CxSmilesFields'"
    assert raised.value.__notes__ == ["while processing 'fields'"]


# Aromatic input whose rings are closed by a bond of unknown order ("~"):
# fused to an aromatic ring, beside a double bond, on a dummy atom, in a
# four-ring of two such bonds, and the harmless cases (a lone six-ring, a
# chain bond) that must keep writing as before. A molfile with the dummy
# atom reads back as a query, which a molecule read refuses.
UNSPECIFIED_RING_BONDS = [
    "c1cc~c2ccc=c2c1",
    "c1cc~c2ccccc2c1c1c*~2ccccc2c1c1c2ccccc2c1",
    "c1cc~c2ccccc2c1",
    "c1ccc~cc1",
    "c1~cc~c1C",
    "C~c1ccccc1",
]


@pytest.mark.parametrize("smiles", UNSPECIFIED_RING_BONDS)
def test_rings_through_unspecified_bonds_read_back_as_written(smiles):
    molecule = parse(smiles)
    hydrogens = sum(atom.total_hydrogens() for atom in molecule.atoms())
    canonical = molecule.to_smiles()
    kekule = molecule.to_smiles_with_params(tarvex.SmilesWriteParams(kekule=True))
    for text in (canonical, kekule, molecule.to_mol(),
                 molecule.to_mol_with_params(tarvex.MolBlockWriteParams(format=tarvex.SdfFormat.V3000))):
        try:
            again = Molecule.from_mol(text) if "M  END" in text else Molecule.from_smiles(text)
        except tarvex.SdfError as error:
            assert error.kind == "QueryRecord" and "*" in smiles, text
            continue
        assert again.to_smiles() == canonical, text
        assert sum(atom.total_hydrogens() for atom in again.atoms()) == hydrogens, text


# A dummy atom of an aromatic ring with a plain (not aromatic) ring atom
# examined before it beside it is judged by its valence, not left open.
DUMMY_BESIDE_PLAIN_ATOM = [
    ("C1*cnn*1", "*1C=NN=*C1"),
    ("C1*n**1", "*1*N*C1"),
    ("*1*c[nH]C*1", "*1*CNC=*1"),
]


@pytest.mark.parametrize("smiles, kekule", DUMMY_BESIDE_PLAIN_ATOM)
def test_dummy_atom_beside_a_plain_ring_atom_is_judged_by_its_valence(smiles, kekule):
    assert Molecule.from_smiles(smiles).to_smiles(kekule=True) == kekule


def test_only_the_ring_through_an_unspecified_bond_leaves_aromaticity():
    # Naphthalene with a "~" bond: the ring it closes is written in its
    # Kekule form, the benzene ring beside it stays aromatic.
    molecule = parse("c1cc~c2ccccc2c1")
    assert sum(atom.is_aromatic() for atom in molecule.atoms()) == 6
    assert [bond.order_name() for bond in molecule.bonds() if bond.order_name() == "UNSPECIFIED"] == \
        ["UNSPECIFIED"]
    assert parse("c1ccccc1~C").to_smiles() == "C~c1ccccc1"


@pytest.mark.parametrize("rings", [0, 1, 63, 64, 70])
def test_read_molecules_hold_their_ring_count_and_stereo_mark_alone(rings):
    # Molecules of the same count may share one store of these facts: a
    # property set on one is not seen by another read the same way.
    smiles = ".".join(["c1ccccc1"] * rings) if rings else "CC[C@H](N)O"
    molecule = parse(smiles)
    properties = molecule.properties()
    assert sorted(properties.props()) == ["_StereochemDone", "__computedProps", "numArom"]
    assert properties.computed_prop_names() == ["numArom", "_StereochemDone"]
    assert molecule.property("numArom").as_int() == rings
    assert molecule.property("_StereochemDone").as_int() == 1
    marked = molecule.to_builder().with_property("mark", "1").build()
    assert marked.property("mark") is not None
    assert parse(smiles).property("mark") is None
    assert parse(smiles).to_binary() == molecule.to_binary()


# A tetrahedral tag that is no stereocentre is dropped on reading, and with it
# the hydrogen written only to carry it, which the implicit count gives back.
# Unsanitized, an atom with an open valence has no radical recorded to make up
# the difference, so it keeps its hydrogen: the formula is what was written.
@pytest.mark.parametrize("smiles, sanitize, written", [
    ("C[C@H]C", False, "C[CH]C"),
    ("C[C@@H]C", False, "C[CH]C"),
    ("C[C@H]C", True, "C[CH]C"),
    ("C[C@H](F)C", False, "CC(C)F"),
    ("C[C@H](F)C", True, "CC(C)F"),
    ("[C@H](C)", False, "[CH]C"),
])
def test_a_dropped_tetrahedral_tag_keeps_the_hydrogen_count(smiles, sanitize, written):
    plain = smiles.replace("@", "")
    molecule = Molecule.from_smiles_with_params(smiles, tarvex.SmilesParseParams(sanitize=sanitize))
    reference = Molecule.from_smiles_with_params(plain, tarvex.SmilesParseParams(sanitize=sanitize))
    assert molecule.to_smiles() == written
    assert molecule.to_smiles() == reference.to_smiles()

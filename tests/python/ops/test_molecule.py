"""The Molecule object: construction, size, representation, the perception
methods in their four forms, borrow rules and argument errors."""

import pytest

import tarvex

Molecule = tarvex.Molecule


def parse(smiles):
    """A molecule from SMILES; the tests that need atoms wait for the reader."""
    try:
        return Molecule.from_smiles(smiles)
    except NotImplementedError:
        pytest.skip("SMILES reading is not part of this build yet")


def test_new_molecule_is_empty():
    molecule = Molecule.new()
    assert repr(molecule) == "Molecule(num_atoms=0, num_bonds=0)"
    assert len(molecule) == molecule.num_atoms() == 0
    assert molecule.num_bonds() == 0
    assert type(molecule) is Molecule


def test_class_cannot_be_called():
    with pytest.raises(TypeError):
        Molecule()


def test_docstrings_carry_text_signatures():
    assert Molecule.with_assigned_valence_with_params.__text_signature__ == "($self, params)"
    assert Molecule.assign_rings_.__doc__.startswith("In place, calculate and install ring")
    assert Molecule.new.__doc__ == "Construct a Molecule value from the supplied inputs."


NO_ARGUMENT_PAIRS = [
    ("with_assigned_valence", "assign_valence_"),
    ("with_kekulized_bonds", "kekulize_bonds_"),
    ("with_assigned_aromaticity", "assign_aromaticity_"),
    ("with_assigned_radicals", "assign_radicals_"),
    ("with_assigned_rings", "assign_rings_"),
    ("with_assigned_ring_families", "assign_ring_families_"),
    ("sanitize", "sanitize_"),
    ("with_hydrogens", "add_hydrogens_"),
    ("without_hydrogens", "remove_hydrogens_"),
]

PARAMS_PAIRS = [
    ("with_assigned_valence_with_params", "assign_valence_with_params_", tarvex.ValenceParams),
    ("with_kekulized_bonds_with_params", "kekulize_bonds_with_params_", tarvex.KekulizeParams),
    ("with_assigned_aromaticity_with_params", "assign_aromaticity_with_params_",
     tarvex.AromaticityParams),
    ("with_assigned_ring_families_with_params", "assign_ring_families_with_params_",
     tarvex.RingSearchParams),
    ("sanitize_with_params", "sanitize_with_params_", tarvex.SanitizeParams),
    ("with_hydrogens_with_params", "add_hydrogens_with_params_", tarvex.AddHsParams),
    ("without_hydrogens_with_params", "remove_hydrogens_with_params_", tarvex.RemoveHsParams),
]


@pytest.mark.parametrize("new, in_place", NO_ARGUMENT_PAIRS)
def test_every_form_runs_on_an_empty_molecule(new, in_place):
    molecule = Molecule.new()
    result = getattr(molecule, new)()
    assert type(result) is Molecule and len(result) == 0
    assert getattr(molecule, in_place)() is None


@pytest.mark.parametrize("new, in_place, cls", PARAMS_PAIRS)
def test_params_forms_check_their_argument(new, in_place, cls):
    molecule = Molecule.new()
    assert type(getattr(molecule, new)(cls())) is Molecule
    assert getattr(molecule, in_place)(params=cls()) is None
    for method in (new, in_place):
        with pytest.raises(TypeError) as raised:
            getattr(molecule, method)({})
        assert str(raised.value) == f"'dict' object is not an instance of '{cls.__name__}'"
        assert raised.value.__notes__ == ["while processing 'params'"]
        with pytest.raises(TypeError) as raised:
            getattr(molecule, method)(None)
        assert str(raised.value) == f"'None' is not an instance of '{cls.__name__}'"


@pytest.mark.parametrize("call, message", [
    (lambda m: m.with_assigned_valence_with_params(),
     "Molecule.with_assigned_valence_with_params() missing 1 required positional argument: "
     "'params'"),
    (lambda m: m.with_assigned_valence_with_params(1, 2),
     "Molecule.with_assigned_valence_with_params() takes 1 positional arguments but 2 were given"),
    (lambda m: m.kekulize_bonds_with_params_(param=1),
     "Molecule.kekulize_bonds_with_params_() got an unexpected keyword argument 'param'"),
    (lambda m: m.assign_aromaticity_with_params_(tarvex.AromaticityParams(),
                                                 params=tarvex.AromaticityParams()),
     "Molecule.assign_aromaticity_with_params_() got multiple values for argument 'params'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call(Molecule.new())
    assert str(raised.value) == message


def test_has_valence_violation_range_and_argument():
    molecule = Molecule.new()
    with pytest.raises(tarvex.ValenceError) as raised:
        molecule.has_valence_violation(0)
    assert raised.value.kind == "AtomOutOfRange"
    assert str(raised.value) == "atom 0 is out of range for 0 atoms"
    with pytest.raises(OverflowError) as raised:
        molecule.has_valence_violation(-1)
    assert raised.value.__notes__ == ["while processing 'atom_id'"]
    with pytest.raises(TypeError):
        molecule.has_valence_violation("0")


def test_custom_aromaticity_is_refused_when_it_runs():
    molecule = parse("c1ccccc1")
    params = tarvex.AromaticityParams(tarvex.AromaticityModel.Custom)
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.with_assigned_aromaticity_with_params(params)
    assert raised.value.kind == "Aromaticity"
    assert str(raised.value).startswith("aromaticity assignment failed: ")


@pytest.mark.parametrize("smiles", ["c1ccccc1", "c1ccc2ccccc2c1", "CC(=O)O", "C1CC1N"])
@pytest.mark.parametrize("new, in_place", NO_ARGUMENT_PAIRS[:6])
def test_in_place_twin_matches_new_value(smiles, new, in_place):
    source = parse(smiles)
    target = parse(smiles)
    made = getattr(source, new)()
    getattr(target, in_place)()
    assert made.to_smiles() == target.to_smiles()
    assert source.to_smiles() == parse(smiles).to_smiles()


def test_kekulize_then_aromatize_round_trip():
    benzene = parse("c1ccccc1")
    kekule = benzene.with_kekulized_bonds()
    assert kekule.to_smiles_with_params(tarvex.SmilesWriteParams(kekule=True)).count("=") == 3
    assert kekule.with_assigned_aromaticity().to_smiles() == benzene.to_smiles()


def test_failed_in_place_leaves_the_molecule_unchanged():
    parse("C")
    raw = tarvex.SmilesParseParams(sanitize=False, remove_hs=False)
    molecule = Molecule.from_smiles_with_params("C(C)(C)(C)(C)C", raw)
    before = molecule.to_smiles()
    with pytest.raises(tarvex.OperationError) as raised:
        molecule.assign_valence_()
    assert raised.value.kind == "Valence"
    assert isinstance(raised.value.__cause__, tarvex.ValenceError)
    assert molecule.to_smiles() == before
    molecule.assign_valence_with_params_(tarvex.ValenceParams(strict=False))


def test_values_are_independent():
    first = parse("c1ccccc1")
    second = first.with_assigned_rings()
    second.kekulize_bonds_()
    assert first.to_smiles() == "c1ccccc1"


def test_plain_methods_take_parameter_fields_as_keywords():
    molecule = Molecule.new()
    assert len(molecule.with_assigned_valence(strict=False)) == 0
    assert len(molecule.with_kekulized_bonds(max_backtracks=3)) == 0
    assert len(molecule.with_assigned_aromaticity(model="mdl")) == 0
    assert molecule.sanitize_(operations=tarvex.SanitizeOperations.NONE) is None
    assert len(molecule.with_assigned_valence(tarvex.ValenceParams(strict=False))) == 0
    with pytest.raises(TypeError):
        molecule.with_kekulized_bonds(canonical=1)


@pytest.mark.parametrize("smiles, atom, expected", [
    ("[Na+]", 0, True),        # neon-like, but sodium sits in period 3
    ("[H+2]", 0, True),
    ("[H-2]", 0, True),
    ("[H+]", 0, False),
    ("C[O-]", 1, False),
    ("[*+3]", 0, False),       # dummy atoms never violate
    ("CC(C)(C)(C)(C)C", 1, True),
    ("[C+9]", 0, True),        # effective atomic number below zero
    ("CC", 1, False),
])
def test_has_valence_violation(smiles, atom, expected):
    parse("C")
    raw = tarvex.SmilesParseParams(sanitize=False, remove_hs=False)
    molecule = Molecule.from_smiles_with_params(smiles, raw)
    assert molecule.has_valence_violation(atom) is expected
    with pytest.raises(tarvex.ValenceError):
        molecule.has_valence_violation(len(molecule))

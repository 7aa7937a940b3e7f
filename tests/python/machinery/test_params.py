"""Parameter classes: construction, conversion errors, field assignment and exchange."""

import inspect

import pytest

import tarvex

PARAM_CLASSES = [
    tarvex.ValenceParams, tarvex.AromaticityParams, tarvex.KekulizeParams,
    tarvex.RingSearchParams, tarvex.SanitizeParams, tarvex.AddHsParams, tarvex.RemoveHsParams,
    tarvex.SmilesParseParams, tarvex.SmilesWriteParams,
]

DEFAULTS = [
    (tarvex.ValenceParams, {"strict": True}),
    (tarvex.KekulizeParams, {"mark_atoms_bonds": True, "canonical": True, "max_backtracks": 100}),
    (tarvex.RingSearchParams, {"include_dative_bonds": False, "include_hydrogen_bonds": False}),
    (tarvex.AddHsParams, {"explicit_only": False, "add_coords": False, "add_residue_info": False,
                          "skip_queries": False, "only_on_atoms": None}),
    (tarvex.SmilesParseParams, {"sanitize": True, "allow_cxsmiles": True, "strict_cxsmiles": True,
                                "parse_name": True, "remove_hs": True, "skip_cleanup": False,
                                "debug_parse": False, "replacements": {}}),
    (tarvex.SmilesWriteParams, {"isomeric_smiles": True, "kekule": False, "canonical": True,
                                "clean_stereo": True, "rooted_at_atom": None,
                                "all_bonds_explicit": False, "all_hydrogens_explicit": False,
                                "include_dative_bonds": True, "ignore_atom_map_numbers": False}),
]


@pytest.mark.parametrize("cls, expected", DEFAULTS)
def test_defaults(cls, expected):
    params = cls()
    assert {name: getattr(params, name) for name in expected} == expected


def test_enum_fields_read_back_singletons():
    assert tarvex.ValenceParams().model is tarvex.ValenceModel.OrvaneLike
    assert tarvex.AromaticityParams().model is tarvex.AromaticityModel.Orvane
    assert tarvex.AromaticityParams("mmff_94").model is tarvex.AromaticityModel.Mmff94
    assert tarvex.ValenceParams("orvane_like", False).strict is False


def test_remove_hs_has_exactly_six_true_flags():
    params = tarvex.RemoveHsParams()
    names = list(inspect.signature(tarvex.RemoveHsParams).parameters)
    assert len(names) == 17
    true = {name for name in names if getattr(params, name) is True}
    assert true == {"remove_with_wedged_bond", "remove_mapped", "remove_in_sgroups",
                    "show_warnings", "remove_nonimplicit", "sanitize"}


@pytest.mark.parametrize("call, error, message, note", [
    (lambda: tarvex.ValenceParams(model=None), TypeError, "expected ValenceModel or str", "model"),
    (lambda: tarvex.AromaticityParams("MMFF94"), ValueError,
     'invalid AromaticityModel string "MMFF94"; expected one of: orvane, simple, mdl, mmff_94, '
     "custom", "model"),
    (lambda: tarvex.KekulizeParams(max_backtracks=2**32), OverflowError,
     "out of range integral type conversion attempted", "max_backtracks"),
    (lambda: tarvex.KekulizeParams(canonical=1), TypeError,
     "'int' object is not an instance of 'bool'", "canonical"),
    (lambda: tarvex.RemoveHsParams(sanitize=None), TypeError,
     "'None' is not an instance of 'bool'", "sanitize"),
    (lambda: tarvex.AddHsParams(only_on_atoms="12"), TypeError, "Can't extract `str` to `Vec`",
     "only_on_atoms"),
    (lambda: tarvex.SanitizeParams(operations=9), TypeError,
     "'int' object is not an instance of 'SanitizeOperations'", "operations"),
    (lambda: tarvex.SmilesParseParams(replacements=[("a", "b")]), TypeError, None,
     "replacements"),
    (lambda: tarvex.SmilesWriteParams(rooted_at_atom=-1), OverflowError, None, "rooted_at_atom"),
])
def test_conversion_errors_carry_the_argument_note(call, error, message, note):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message
    assert raised.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize("call", [
    lambda: tarvex.KekulizeParams(100),
    lambda: tarvex.RemoveHsParams(True),
    lambda: tarvex.SmilesParseParams("x"),
    lambda: tarvex.ValenceParams(unknown=True),
    lambda: tarvex.AddHsParams(only_on_atoms=[-1]),
])
def test_refused_constructor_calls(call):
    with pytest.raises((TypeError, OverflowError)):
        call()


def test_integer_edges():
    assert tarvex.KekulizeParams(max_backtracks=4294967295).max_backtracks == 4294967295
    assert tarvex.KekulizeParams(max_backtracks=True).max_backtracks == 1
    assert tarvex.AddHsParams(only_on_atoms=[]).only_on_atoms == []
    assert tarvex.AddHsParams(only_on_atoms=(2, 0, 2)).only_on_atoms == [2, 0, 2]
    assert tarvex.SmilesWriteParams(rooted_at_atom=2**64 - 1).rooted_at_atom == 2**64 - 1


def test_assignment_keeps_identity_and_other_fields():
    params = tarvex.AddHsParams(only_on_atoms=[3])
    before = id(params)
    params.add_coords = True
    assert id(params) == before
    assert params.add_coords is True
    assert params.only_on_atoms == [3]
    assert params.explicit_only is False


def test_refused_assignment_changes_nothing():
    params = tarvex.RemoveHsParams()
    with pytest.raises(TypeError) as raised:
        params.sanitize = "yes"
    assert raised.value.__notes__ == ["while processing 'value'"]
    assert params.sanitize is True
    kekulize = tarvex.KekulizeParams(max_backtracks=7)
    with pytest.raises(OverflowError):
        kekulize.max_backtracks = -1
    assert kekulize.max_backtracks == 7


def test_sanitize_params_assignment():
    params = tarvex.SanitizeParams(tarvex.SanitizeOperations.KEKULIZE)
    with pytest.raises(TypeError):
        params.operations = 8
    assert params.operations.bits() == 8
    params.operations = None
    assert params.operations == tarvex.SanitizeOperations.ALL


def test_unknown_attribute_and_deletion_are_refused():
    params = tarvex.ValenceParams()
    with pytest.raises(AttributeError, match="unknown configuration field"):
        params.stritc = False
    with pytest.raises(AttributeError):
        del params.strict
    assert params.strict is True


def test_returned_lists_are_copies():
    params = tarvex.AddHsParams(only_on_atoms=[1, 2])
    first = type(params).__dict__["_configuration_descriptors"]["only_on_atoms"].__get__(params)
    first.append(9)
    assert params.only_on_atoms == [1, 2]


def test_configuration_replace_exchanges_records():
    receiver = tarvex.KekulizeParams(canonical=False)
    fresh = tarvex.KekulizeParams()
    assert receiver._configuration_replace(fresh) is None
    assert receiver.canonical is True and fresh.canonical is False
    assert receiver._configuration_replace(receiver) is None
    assert receiver.canonical is True
    with pytest.raises(TypeError) as raised:
        tarvex.AromaticityParams()._configuration_replace(tarvex.RingSearchParams())
    assert raised.value.__notes__ == ["while processing 'value'"]


@pytest.mark.parametrize("cls", PARAM_CLASSES)
def test_every_parameter_class_has_replace_and_a_signature(cls):
    assert hasattr(cls, "_configuration_replace")
    assert cls.__text_signature__.startswith("(")
    assert cls.__doc__.endswith("invalid assignments leave the previous value unchanged.")


def test_smiles_parse_replacements_are_sorted_and_copied():
    params = tarvex.SmilesParseParams(replacements={"b": "1", "a": "2"})
    assert list(params.replacements) == ["a", "b"]
    assert tarvex.SmilesParseParams(replacements={"": "C"}).replacements == {"": "C"}
    with pytest.raises(TypeError):
        tarvex.SmilesParseParams(replacements={"a": 1})
    with pytest.raises(UnicodeEncodeError):
        tarvex.SmilesParseParams(replacements={"\ud800": "C"})


def test_enum_fields_refuse_integers_and_share_members():
    assert tarvex.AromaticityParams("mdl").model is tarvex.AromaticityParams(
        tarvex.AromaticityModel.Mdl).model
    with pytest.raises(TypeError) as raised:
        tarvex.AromaticityParams(2)
    assert str(raised.value) == "expected AromaticityModel or str"
    with pytest.raises(ValueError):
        tarvex.AromaticityParams("mmff94")

"""The reading, conversion and PDB writing option classes: defaults, a table
of good and bad values per field through the constructor and assignment,
refused values leaving the object as it was, and record exchange."""

import numpy as np
import pytest
import tarvex

F = tarvex.BioCoordinateFormat

DEFAULTS = {
    "BioReadParams": {"format": F.Unknown, "source_name": "<string>"},
    "BioPdbReadParams": {"max_line_length": 0, "check_non_ascii": False, "ignore_ter": False,
                         "split_chain_on_ter": False, "skip_remarks": False},
    "BioMoleculeParams": {"sanitize": True, "remove_hs": True, "flavor": 0, "proximity_bonding": True},
    "BioPdbWriteParams": {"ter_records": True, "numbered_ter": True, "ter_ignores_type": False,
                          "preserve_serial": False, "end_record": True},
}


def fields(obj):
    return {name: getattr(obj, name) for name in DEFAULTS[type(obj).__name__]}


@pytest.mark.parametrize("cls", DEFAULTS)
def test_defaults_docstring_and_plain_object_behaviour(cls):
    params = getattr(tarvex, cls)()
    assert fields(params) == DEFAULTS[cls]
    doc = getattr(tarvex, cls).__doc__
    assert doc.endswith("Set fields in the constructor or assign them afterward. Omitted values use the\n"
                        "documented constructor defaults; invalid assignments leave the previous value unchanged.")
    assert repr(params).startswith(f"<tarvex.{cls} object at ")
    assert params != getattr(tarvex, cls)()
    native = type(params)._configuration_descriptors[next(iter(DEFAULTS[cls]))]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        native.__delete__(params)
    assert fields(params) == DEFAULTS[cls]


# (class, field, value given, value read back)
GOOD = [
    ("BioReadParams", "format", "mmcif", F.Mmcif),
    ("BioReadParams", "format", 3, F.Mmcif),
    ("BioReadParams", "format", F.Mmcif, F.Mmcif),
    ("BioReadParams", "format", True, F.Detect),
    ("BioReadParams", "format", "chemcomp", F.ChemComp),
    ("BioReadParams", "source_name", "", ""),
    ("BioReadParams", "source_name", "entry \u00e9", "entry \u00e9"),
    ("BioPdbReadParams", "max_line_length", -5, -5),
    ("BioPdbReadParams", "max_line_length", 2**31 - 1, 2**31 - 1),
    ("BioPdbReadParams", "ignore_ter", True, True),
    ("BioPdbReadParams", "skip_remarks", np.bool_(True), True),
    ("BioMoleculeParams", "flavor", 4294967295, 4294967295),
    ("BioMoleculeParams", "sanitize", False, False),
    ("BioMoleculeParams", "proximity_bonding", np.bool_(False), False),
    ("BioPdbWriteParams", "end_record", False, False),
    ("BioPdbWriteParams", "preserve_serial", True, True),
]


@pytest.mark.parametrize("cls, name, value, stored", GOOD)
def test_good_values_are_stored_by_constructor_and_assignment(cls, name, value, stored):
    built = getattr(tarvex, cls)(**{name: value})
    assigned = getattr(tarvex, cls)()
    setattr(assigned, name, value)
    for params in (built, assigned):
        expected = dict(DEFAULTS[cls], **{name: stored})
        assert fields(params) == expected
    if name == "format":
        assert type(built.format) is F


# (class, field, bad value, exception, message)
BAD = [
    ("BioReadParams", "format", "Mmcif", ValueError, "invalid BioCoordinateFormat string: Mmcif"),
    ("BioReadParams", "format", "MMCIF", ValueError, "invalid BioCoordinateFormat string: MMCIF"),
    ("BioReadParams", "format", 6, ValueError, "invalid BioCoordinateFormat code 6"),
    ("BioReadParams", "format", 255, ValueError, "invalid BioCoordinateFormat code 255"),
    ("BioReadParams", "format", 300, OverflowError, "format code is out of range"),
    ("BioReadParams", "format", -1, OverflowError, "format code is out of range"),
    ("BioReadParams", "format", 2**70, OverflowError, None),
    ("BioReadParams", "format", 2.0, TypeError, "expected BioCoordinateFormat, str or integer code"),
    ("BioReadParams", "format", None, TypeError, "expected BioCoordinateFormat, str or integer code"),
    ("BioReadParams", "source_name", None, TypeError, "'None' is not an instance of 'str'"),
    ("BioReadParams", "source_name", b"x", TypeError, "'bytes' object is not an instance of 'str'"),
    ("BioPdbReadParams", "max_line_length", 2**31, OverflowError, None),
    ("BioPdbReadParams", "max_line_length", -2**31 - 1, OverflowError, None),
    ("BioPdbReadParams", "max_line_length", "5", TypeError, None),
    ("BioPdbReadParams", "check_non_ascii", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("BioPdbReadParams", "split_chain_on_ter", None, TypeError, "'None' is not an instance of 'bool'"),
    ("BioMoleculeParams", "flavor", 2**32, OverflowError, "out of range integral type conversion attempted"),
    ("BioMoleculeParams", "flavor", -1, OverflowError, None),
    ("BioMoleculeParams", "flavor", 1.0, TypeError, None),
    ("BioMoleculeParams", "sanitize", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("BioMoleculeParams", "remove_hs", None, TypeError, "'None' is not an instance of 'bool'"),
    ("BioPdbWriteParams", "ter_records", 0, TypeError, "'int' object is not an instance of 'bool'"),
    ("BioPdbWriteParams", "numbered_ter", None, TypeError, "'None' is not an instance of 'bool'"),
]


@pytest.mark.parametrize("cls, name, value, error, message", BAD)
def test_bad_values_are_refused_and_change_nothing(cls, name, value, error, message):
    with pytest.raises(error) as built:
        getattr(tarvex, cls)(**{name: value})
    params = getattr(tarvex, cls)()
    before = fields(params)
    with pytest.raises(error) as assigned:
        setattr(params, name, value)
    assert fields(params) == before
    for caught in (built, assigned):
        if message is not None:
            assert str(caught.value) == message
    code_check = message is not None and message.startswith("invalid BioCoordinateFormat code")
    if not code_check:
        assert built.value.__notes__ == [f"while processing '{name}'"]
        assert assigned.value.__notes__ == ["while processing 'value'"]


@pytest.mark.parametrize("call, error, message", [
    (lambda: tarvex.BioReadParams(format=9, source_name=1), TypeError, "'int' object is not an instance of 'str'"),
    (lambda: tarvex.BioReadParams(format=300, source_name=1), OverflowError, "format code is out of range"),
    (lambda: tarvex.BioReadParams("pdb"), TypeError, None),
    (lambda: tarvex.BioPdbReadParams(0), TypeError, None),
    (lambda: tarvex.BioMoleculeParams(True), TypeError, None),
    (lambda: tarvex.BioPdbWriteParams(True, True, False, False, True, True), TypeError, None),
    (lambda: tarvex.BioPdbWriteParams(colour=True), TypeError, None),
])
def test_constructor_argument_order_and_form(call, error, message):
    with pytest.raises(error) as caught:
        call()
    if message is not None:
        assert str(caught.value) == message


def test_positional_write_flags_and_assignment_keep_other_fields():
    params = tarvex.BioPdbWriteParams(False, False)
    assert fields(params) == dict(DEFAULTS["BioPdbWriteParams"], ter_records=False, numbered_ter=False)
    read = tarvex.BioReadParams(format="pdb", source_name="a.pdb")
    read.source_name = "b.pdb"
    assert (read.format, read.source_name) == (F.Pdb, "b.pdb")
    read.format = "mmjson"
    assert (read.format, read.source_name) == (F.Mmjson, "b.pdb")


@pytest.mark.parametrize("cls", DEFAULTS)
def test_configuration_replace_exchanges_records(cls):
    name = next(iter(DEFAULTS[cls]))
    changed = {"format": F.Pdb, "max_line_length": 80, "sanitize": False, "ter_records": False}[name]
    a = getattr(tarvex, cls)(**{name: changed})
    b = getattr(tarvex, cls)()
    assert a._configuration_replace(b) is None
    assert fields(a) == DEFAULTS[cls] and getattr(b, name) == changed
    a._configuration_replace(a)
    assert fields(a) == DEFAULTS[cls]
    other = tarvex.BioPdbReadParams() if cls != "BioPdbReadParams" else tarvex.BioReadParams()
    with pytest.raises(TypeError) as caught:
        a._configuration_replace(other)
    assert caught.value.__notes__ == ["while processing 'value'"]
    assert fields(a) == DEFAULTS[cls]

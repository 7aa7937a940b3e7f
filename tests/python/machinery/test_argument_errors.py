"""Every argument error reachable from Python, with its exact type and text."""

import builtins

import pytest

import tarvex

CASES = [
    # (call, exception class name, message, notes)
    (lambda: tarvex.CoordinateZPolicy.from_name(5), "TypeError",
     "'int' object is not an instance of 'str'", ["while processing 'value'"]),
    (lambda: tarvex.CoordinateZPolicy.from_name(None), "TypeError",
     "'None' is not an instance of 'str'", ["while processing 'value'"]),
    (lambda: tarvex.CoordinateZPolicy.from_name(tarvex.CoordinateZPolicy.Error), "TypeError",
     "'CoordinateZPolicy' object is not an instance of 'str'", ["while processing 'value'"]),
    (lambda: tarvex.CoordinateZPolicy.from_name("Zero"), "CoordinateInputError",
     "unsupported z_policy 'Zero', expected one of: ignore, require_zero, error", None),
    (lambda: tarvex.CoordinateZPolicy.from_name(""), "CoordinateInputError",
     "unsupported z_policy '', expected one of: ignore, require_zero, error", None),
    (lambda: tarvex.McsAtomComparator(), "TypeError",
     "cannot create 'tarvex.McsAtomComparator' instances", None),
    (lambda: type("Sub", (tarvex.SanitizeStage,), {}), "TypeError",
     "type 'tarvex.SanitizeStage' is not an acceptable base type", None),
]


@pytest.mark.parametrize("call, error, message, notes", CASES)
def test_argument_error(call, error, message, notes):
    expected = getattr(tarvex, error, None) or getattr(builtins, error)
    with pytest.raises(expected) as info:
        call()
    assert str(info.value) == message
    assert getattr(info.value, "__notes__", None) == notes


def test_unknown_z_policy_carries_its_context():
    with pytest.raises(tarvex.CoordinateInputError) as info:
        tarvex.CoordinateZPolicy.from_name("Zero")
    assert (info.value.domain, info.value.kind, info.value.value) == (
        "coordinate_input", "UnknownZPolicy", "Zero")

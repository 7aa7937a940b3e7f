"""MorganParams: fields, their conversions, the description and the settings
JSON text."""

import json

import numpy as np
import pytest

import tarvex

DEFAULTS = {
    "radius": 3,
    "include_chirality": False,
    "use_bond_types": True,
    "include_ring_membership": True,
    "only_nonzero_invariants": False,
    "include_redundant_environments": False,
    "fp_size": 2048,
    "count_simulation": False,
    "count_bounds": [1, 2, 4, 8],
    "bits_per_feature": 1,
}


def fields(params):
    return {name: getattr(params, name) for name in DEFAULTS}


def test_defaults_and_text():
    params = tarvex.MorganParams()
    assert fields(params) == DEFAULTS
    assert fields(tarvex.MorganParams(count_bounds=None)) == DEFAULTS
    assert params.info_string() == "MorganArguments onlyNonzeroInvariants=0 radius=3"
    assert params.to_json() == (
        '{"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"3",'
        '"countSimulation":"false","fpSize":"2048","numBitsPerFeature":"1",'
        '"includeChirality":"false","countBounds":["1","2","4","8"]}'
    )
    assert tarvex.MorganParams(only_nonzero_invariants=True, radius=2).info_string() == (
        "MorganArguments onlyNonzeroInvariants=1 radius=2"
    )
    empty = tarvex.MorganParams(count_bounds=[])
    assert empty.count_bounds == []
    assert empty.to_json().endswith('"countBounds":""}')
    assert tarvex.MorganParams.__text_signature__.startswith("(*, radius=3,")


def test_fields_convert_like_the_constructor():
    params = tarvex.MorganParams(radius=np.int64(2), include_chirality=np.bool_(True))
    assert params.radius == 2 and params.include_chirality is True
    params.fp_size = 1024
    params.count_bounds = (3, 5)
    assert params.fp_size == 1024 and params.count_bounds == [3, 5]
    for name, value, exception in [
        ("radius", -1, OverflowError),
        ("radius", 2**32, OverflowError),
        ("fp_size", "2048", TypeError),
        ("include_chirality", 1, TypeError),
        ("count_bounds", "1248", TypeError),
        ("count_bounds", [1, -2], OverflowError),
    ]:
        with pytest.raises(exception):
            setattr(params, name, value)
        with pytest.raises(exception) as excinfo:
            tarvex.MorganParams(**{name: value})
        assert excinfo.value.__notes__ == [f"while processing '{name}'"]
    assert params.fp_size == 1024 and params.count_bounds == [3, 5]
    with pytest.raises(TypeError):
        tarvex.MorganParams(3)
    with pytest.raises(AttributeError):
        params.radius_ = 3


def test_json_round_trip():
    params = tarvex.MorganParams(
        radius=5, fp_size=512, count_simulation=True, count_bounds=[2, 9], bits_per_feature=3,
        include_chirality=True, only_nonzero_invariants=True, use_bond_types=False,
    )
    again = tarvex.MorganParams().with_json(params.to_json())
    for name in DEFAULTS:
        if name != "use_bond_types":  # not part of the text
            assert getattr(again, name) == getattr(params, name)
    assert json.loads(params.to_json())["countBounds"] == ["2", "9"]
    same = params.with_json("  \n")
    assert same is not params and fields(same) == fields(params)
    assert params.with_json("{}").count_bounds == []
    assert params.with_json('{"radius":"x"}').radius == 5
    updated = params.with_json('{"radius":"7","useBondTypes":"true"}')
    assert updated.radius == 7 and updated.use_bond_types is False
    assert params.radius == 5


@pytest.mark.parametrize(
    "text, kind",
    [("{", "Parse"), ('{"countBounds":["1","y"]}', "Invalid")],
)
def test_json_errors(text, kind):
    params = tarvex.MorganParams(radius=4)
    with pytest.raises(tarvex.FingerprintJsonError) as excinfo:
        params.with_json(text)
    assert isinstance(excinfo.value, ValueError)
    assert excinfo.value.domain == "fingerprints" and excinfo.value.kind == kind
    if kind == "Invalid":
        assert str(excinfo.value) == "countBounds entry must be a 32-bit integer"
    assert params.radius == 4 and params.count_bounds == [1, 2, 4, 8]
    with pytest.raises(TypeError):
        params.with_json(b"{}")


def test_configuration_replace_exchanges_records():
    a, b = tarvex.MorganParams(radius=1), tarvex.MorganParams(radius=2)
    assert a._configuration_replace(b) is None
    assert (a.radius, b.radius) == (2, 1)
    assert a._configuration_replace(a) is None and a.radius == 2
    with pytest.raises(TypeError):
        a._configuration_replace(tarvex.FingerprintAdditionalOutput())


def test_bond_invariants_generator():
    cls = tarvex.MorganBondInvariantsGenerator
    default = cls()
    assert (default.use_bond_types, default.include_chirality) == (True, False)
    made = cls.new(use_bond_types=False, include_chirality=True)
    assert type(made) is cls
    assert (made.use_bond_types, made.include_chirality) == (False, True)
    made.include_chirality = False
    assert made.include_chirality is False
    with pytest.raises(TypeError):
        cls.new(True)
    with pytest.raises(TypeError):
        made.use_bond_types = 1


def test_atom_pair_invariants_generator():
    cls = tarvex.AtomPairAtomInvariantsGenerator
    plain, chiral = cls(), cls(include_chirality=True)
    assert plain.info_string() == chiral.info_string() == (
        "AtomPairInvariantGenerator topologicalTorsionCorrection=0"
    )
    assert plain.to_json() == (
        '{"type":"AtomPairAtomInvGenerator","includeChirality":"false",'
        '"topologicalTorsionCorrection":"false"}'
    )
    assert chiral.to_json() != plain.to_json()
    assert repr(plain) == (
        "AtomPairAtomInvariantsGenerator(AtomPairInvariantGenerator topologicalTorsionCorrection=0)"
    )
    corrected = cls(topological_torsion_correction=True)
    assert corrected.info_string().endswith("=1")
    assert json.loads(corrected.to_json())["topologicalTorsionCorrection"] == "true"
    plain._configuration_replace(corrected)
    assert plain.topological_torsion_correction is True
    assert corrected.topological_torsion_correction is False

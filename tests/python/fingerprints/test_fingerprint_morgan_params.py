"""MorganFingerprintParams, MorganCallParams, MorganInvariants and
MorganAtomInvariantsGenerator: fields, copies, conversions and comparisons."""

import numpy as np
import pytest

import tarvex

LISTS = ["from_atoms", "ignore_atoms", "custom_atom_invariants", "custom_bond_invariants"]
MORGAN_FIELDS = [
    "radius", "include_chirality", "use_bond_types", "include_ring_membership",
    "only_nonzero_invariants", "include_redundant_environments", "fp_size", "count_simulation",
    "count_bounds", "bits_per_feature",
]


def generator_fields(params):
    return {name: getattr(params, name) for name in MORGAN_FIELDS}


def test_fingerprint_params_defaults_and_copies():
    params = tarvex.MorganFingerprintParams()
    assert generator_fields(params.generator) == generator_fields(tarvex.MorganParams())
    assert all(getattr(params, name) is None for name in LISTS)
    assert params.conformer_id == -1
    assert params.invariants == tarvex.MorganInvariants.connectivity()

    given = tarvex.MorganParams(radius=1, fp_size=64, count_bounds=[3])
    params = tarvex.MorganFingerprintParams(generator=given, from_atoms=[], conformer_id=-5)
    given.fp_size = 128
    assert params.generator.fp_size == 64 and params.generator.count_bounds == [3]
    assert params.from_atoms == [] and params.ignore_atoms is None
    # The native attribute gives an independent copy on each read ...
    native = type(params)._configuration_descriptors["generator"]
    first, second = native.__get__(params), native.__get__(params)
    assert first is not second
    first.radius = 9
    assert params.generator.radius == 1
    params.generator = first
    assert params.generator.radius == 9
    # ... and the projected attribute writes nested edits back.
    params.generator.radius = 2
    assert params.generator.radius == 2 and first.radius == 9
    params.generator = None
    assert generator_fields(params.generator) == generator_fields(tarvex.MorganParams())
    params.invariants = tarvex.MorganInvariants.features()
    assert params.invariants == tarvex.MorganInvariants.features()
    params.invariants = None
    assert params.invariants == tarvex.MorganInvariants.connectivity()
    assert params.from_atoms == [] and params.conformer_id == -5


@pytest.mark.parametrize("cls", [tarvex.MorganFingerprintParams, tarvex.MorganCallParams])
def test_call_fields_convert_and_refuse(cls):
    params = cls(from_atoms=(3, 1, 3), custom_bond_invariants=np.array([5, 6]))
    assert params.from_atoms == [3, 1, 3] and params.custom_bond_invariants == [5, 6]
    params.ignore_atoms = []
    assert params.ignore_atoms == []
    params.ignore_atoms = None
    assert params.ignore_atoms is None
    params.conformer_id = -5
    for name, value, exception in [
        ("from_atoms", "12", TypeError),
        ("from_atoms", {1, 2}, TypeError),
        ("from_atoms", [-1], OverflowError),
        ("custom_atom_invariants", [2**32], OverflowError),
        ("conformer_id", None, TypeError),
        ("conformer_id", 2**31, OverflowError),
        ("conformer_id", 1.5, TypeError),
    ]:
        with pytest.raises(exception) as excinfo:
            setattr(params, name, value)
        assert excinfo.value.__notes__ == ["while processing 'value'"]
        with pytest.raises(exception) as excinfo:
            cls(**{name: value})
        assert excinfo.value.__notes__ == [f"while processing '{name}'"]
    assert params.from_atoms == [3, 1, 3] and params.conformer_id == -5
    with pytest.raises(AttributeError):
        del params.conformer_id
    assert params.conformer_id == -5
    with pytest.raises(TypeError):
        cls([1])
    other = cls(conformer_id=7)
    params._configuration_replace(other)
    assert params.conformer_id == 7 and other.conformer_id == -5


def test_fingerprint_params_refuses_wrong_objects():
    for name, value, message in [
        ("generator", tarvex.MorganCallParams(),
         "'MorganCallParams' object is not an instance of 'MorganParams'"),
        ("invariants", tarvex.MorganAtomInvariantsGenerator.features(),
         "'MorganAtomInvariantsGenerator' object is not an instance of 'MorganInvariants'"),
    ]:
        with pytest.raises(TypeError, match=message) as excinfo:
            tarvex.MorganFingerprintParams(**{name: value})
        assert excinfo.value.__notes__ == [f"while processing '{name}'"]
    with pytest.raises(TypeError):
        tarvex.MorganFingerprintParams()._configuration_replace(tarvex.MorganCallParams())


def test_call_params_new():
    made = tarvex.MorganCallParams.new(from_atoms=[1], conformer_id=4)
    assert type(made) is tarvex.MorganCallParams
    assert made.from_atoms == [1] and made.conformer_id == 4
    assert tarvex.MorganCallParams.new().conformer_id == -1
    with pytest.raises(TypeError):
        tarvex.MorganCallParams(conformer_id=None)


def test_invariants_compare_by_value():
    connectivity = tarvex.MorganInvariants.connectivity()
    assert connectivity == tarvex.MorganInvariants.connectivity()
    assert connectivity != tarvex.MorganInvariants.features()
    assert (connectivity == 1) is False
    with pytest.raises(TypeError):
        connectivity < connectivity  # noqa: B015
    with pytest.raises(TypeError):
        hash(tarvex.MorganInvariants.features())
    with pytest.raises(TypeError):
        tarvex.MorganInvariants()
    with pytest.raises(TypeError):
        tarvex.MorganAtomInvariantsGenerator()
    for cls in (tarvex.MorganInvariants, tarvex.MorganAtomInvariantsGenerator):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


def test_atom_invariants_generator_forms():
    cls = tarvex.MorganAtomInvariantsGenerator
    assert type(cls.connectivity(False)) is cls
    assert type(cls.features()) is cls and type(cls.features(patterns=None)) is cls
    with pytest.raises(TypeError) as excinfo:
        cls.features(patterns="C")
    assert excinfo.value.__notes__ == ["while processing 'patterns'"]
    with pytest.raises(TypeError, match="'int' object is not an instance of 'QueryGraph'"):
        cls.features(patterns=[1])
    with pytest.raises(TypeError, match="'int' object is not an instance of 'Sequence'"):
        cls.features(patterns=3)
    with pytest.raises(TypeError):
        cls.connectivity(1)
    with pytest.raises(TypeError, match="not an instance of 'AtomPairAtomInvariantsGenerator'"):
        cls.atom_pair(tarvex.MorganBondInvariantsGenerator())
    with pytest.raises(TypeError):
        cls.atom_pair()
    assert type(cls.atom_pair(tarvex.AtomPairAtomInvariantsGenerator())) is cls


def test_pattern_copies_are_detached():
    query = tarvex.QueryGraph.from_smarts("[#7]")
    generator = tarvex.MorganFingerprintGenerator(
        atom_invariants=tarvex.MorganAtomInvariantsGenerator.features(patterns=[query])
    )
    del query
    # The generator keeps its own copy of the pattern and writes it back out.
    assert '"patternSMARTS":["[#7]"]' in generator.to_json()
    empty = tarvex.MorganFingerprintGenerator(
        atom_invariants=tarvex.MorganAtomInvariantsGenerator.features(patterns=[])
    )
    assert '"patternSMARTS":""' in empty.to_json()
    plain = tarvex.MorganFingerprintGenerator(
        atom_invariants=tarvex.MorganAtomInvariantsGenerator.features()
    )
    assert plain.to_json().endswith(
        '"atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator"},'
        '"bondInvariantsGenerator":{"type":"MorganBondInvGenerator","useBondTypes":"true",'
        '"useChirality":"false"}}'
    )

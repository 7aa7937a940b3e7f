"""EmbedParams: field conversion on construction and assignment, the presets,
the JSON text form and the repr."""

import math
import types

import numpy as np
import pytest
from tarvex import EmbedParams

DEFAULTS = {
    "max_iterations": 0, "num_threads": 1, "random_seed": -1, "clear_conformers": True,
    "use_random_coords": False, "box_size_mult": 2.0, "rand_neg_eig": True,
    "num_zero_fail": 1, "coord_map": None, "optimizer_force_tol": 0.001,
    "ignore_smoothing_failures": False, "enforce_chirality": True,
    "use_exp_torsion_angle_prefs": False, "use_basic_knowledge": False, "verbose": False,
    "basin_thresh": 5.0, "prune_rms_thresh": -1.0, "only_heavy_atoms_for_rms": True,
    "et_version": 2, "embed_fragments_separately": True, "use_small_ring_torsions": False,
    "use_macrocycle_torsions": False, "use_macrocycle14config": False, "timeout": 0,
    "cpci": None, "force_trans_amides": True, "use_symmetry_for_pruning": True,
    "bounds_mat_force_scaling": 1.0, "track_failures": False,
    "enable_sequential_random_seeds": False,
    "symmetrize_conjugated_terminal_groups_for_pruning": True,
}
BOOLS = [name for name, value in DEFAULTS.items() if isinstance(value, bool)]
PRESETS = ["new", "dg", "kdg", "etdg", "etdg_v2", "etkdg", "etkdg_v2", "etkdg_v3", "sr_etkdg_v3"]
PRESET_CHANGES = {
    "new": {}, "dg": {},
    "kdg": {"use_basic_knowledge": True, "et_version": 1},
    "etdg": {"use_exp_torsion_angle_prefs": True, "et_version": 1},
    "etdg_v2": {"use_exp_torsion_angle_prefs": True},
    "etkdg": {"use_exp_torsion_angle_prefs": True, "use_basic_knowledge": True, "et_version": 1},
    "etkdg_v2": {"use_exp_torsion_angle_prefs": True, "use_basic_knowledge": True},
    "etkdg_v3": {"use_exp_torsion_angle_prefs": True, "use_basic_knowledge": True,
                 "use_macrocycle_torsions": True, "use_macrocycle14config": True},
    "sr_etkdg_v3": {"use_exp_torsion_angle_prefs": True, "use_basic_knowledge": True,
                    "use_small_ring_torsions": True},
}


def fields(params):
    return {name: getattr(params, name) for name in DEFAULTS}


def test_defaults_signature_and_preset_values():
    assert fields(EmbedParams()) == DEFAULTS
    assert EmbedParams().failures == []
    assert EmbedParams.__text_signature__.startswith("(*, max_iterations=0, num_threads=1,")
    assert "optimizer_force_tol=1e-3" in EmbedParams.__text_signature__
    for preset in PRESETS:
        made = getattr(EmbedParams, preset)()
        assert type(made) is EmbedParams
        assert fields(made) == {**DEFAULTS, **PRESET_CHANGES[preset]}, preset
        assert made.failures == []
    assert repr(EmbedParams.etkdg_v3()) == repr(EmbedParams()) == (
        "EmbedParams(random_seed=-1, num_threads=1, prune_rms_thresh=-1, clear_conformers=true)")


# (field, value, what reads back) for accepted values.
GOOD = [
    ("max_iterations", 4294967295, 4294967295), ("max_iterations", True, 1),
    ("max_iterations", np.int64(7), 7), ("timeout", 0, 0), ("et_version", 7, 7),
    ("num_threads", 0, 0), ("num_threads", -2147483648, -2147483648),
    ("random_seed", -5, -5), ("random_seed", 2147483647, 2147483647),
    ("box_size_mult", 3, 3.0), ("box_size_mult", -1.5, -1.5),
    ("basin_thresh", math.inf, math.inf), ("bounds_mat_force_scaling", np.float32(0.5), 0.5),
    ("verbose", True, True), ("verbose", np.bool_(True), True),
    ("coord_map", {0: (1, 2, 3)}, {0: [1.0, 2.0, 3.0]}), ("coord_map", {}, {}),
    ("coord_map", {5: [0, 0, 0], -1: np.array([1.5, 2, 3])}, {-1: [1.5, 2.0, 3.0], 5: [0.0, 0.0, 0.0]}),
    ("coord_map", None, None),
    ("cpci", {(2, 1): 0.5, (1, 2): 0.25}, {(1, 2): 0.25, (2, 1): 0.5}), ("cpci", {}, {}),
    ("cpci", {(4294967295, 0): 1}, {(4294967295, 0): 1.0}), ("cpci", None, None),
]


@pytest.mark.parametrize("field,value,expected", GOOD)
def test_accepted_values_on_construction_and_assignment(field, value, expected):
    assert getattr(EmbedParams(**{field: value}), field) == expected
    params = EmbedParams.etkdg_v3()
    setattr(params, field, value)
    read = getattr(params, field)
    assert read == expected and isinstance(read, type(expected))
    others = {**DEFAULTS, **PRESET_CHANGES["etkdg_v3"]}
    del others[field]
    assert {k: v for k, v in fields(params).items() if k != field} == others


# (field, value, exception, message or None) for refused values.
BAD = [
    ("verbose", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("verbose", None, TypeError, "'None' is not an instance of 'bool'"),
    ("track_failures", "yes", TypeError, "'str' object is not an instance of 'bool'"),
    ("timeout", 4294967296, OverflowError, "out of range integral type conversion attempted"),
    ("timeout", -1, OverflowError, None), ("max_iterations", 2**70, OverflowError, None),
    ("max_iterations", 1.5, TypeError, None), ("et_version", None, TypeError, None),
    ("random_seed", 2147483648, OverflowError, None), ("num_threads", -2147483649, OverflowError, None),
    ("box_size_mult", "3", TypeError, None), ("optimizer_force_tol", None, TypeError, None),
    ("coord_map", {0: (1, 2)}, ValueError, "expected a sequence of length 3 (got 2)"),
    ("coord_map", types.MappingProxyType({0: (1, 2, 3)}), TypeError,
     "'mappingproxy' object is not an instance of 'dict'"),
    ("coord_map", {0: 5}, TypeError, "'int' object is not an instance of 'Sequence'"),
    ("coord_map", {2**31: (1, 2, 3)}, OverflowError, None),
    ("coord_map", {0: (1, "x", 3)}, TypeError, None), ("coord_map", [(0, (1, 2, 3))], TypeError, None),
    ("cpci", {1: 0.5}, TypeError, "'int' object is not an instance of 'tuple'"),
    ("cpci", {(1, 2, 3): 0.5}, ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ("cpci", {(-1, 2): 0.5}, OverflowError, None), ("cpci", {(1, 2): "a"}, TypeError, None),
    ("cpci", 3, TypeError, "'int' object is not an instance of 'dict'"),
]


@pytest.mark.parametrize("field,value,error,message", BAD)
def test_refused_values_name_the_field_and_change_nothing(field, value, error, message):
    with pytest.raises(error) as caught:
        EmbedParams(**{field: value})
    assert f"while processing '{field}'" in caught.value.__notes__
    if message is not None:
        assert str(caught.value) == message
    params = EmbedParams(coord_map={1: (0, 0, 0)}, cpci={(0, 1): 2.0}, timeout=9)
    before = fields(params)
    with pytest.raises(error) as caught:
        setattr(params, field, value)
    assert "while processing 'value'" in caught.value.__notes__
    assert fields(params) == before


def test_unknown_or_positional_arguments_and_read_only_failures():
    with pytest.raises(TypeError):
        EmbedParams(1)
    with pytest.raises(TypeError):
        EmbedParams(no_such_field=1)
    with pytest.raises(AttributeError):
        EmbedParams().failures = [1]
    with pytest.raises(AttributeError):
        del EmbedParams().verbose


def test_assignment_keeps_members_without_attributes():
    # The legacy flag lives only in the record; assigning a field must not reset it.
    params = EmbedParams().with_json('{"useLegacyImplementation":"false"}')
    params.verbose = True
    assert '"useLegacyImplementation":"false"' in params.to_json()


def test_to_json_text():
    text = EmbedParams().to_json()
    assert text.startswith('{"basinThresh":"5","boundsMatForceScaling":"1","boxSizeMult":"2",')
    assert '"optimizerForceTol":"0.001","pruneRmsThresh":"-1"' in text
    assert text.endswith('"useSymmetryForPruning":"true","verbose":"false"}')
    assert text.count(":") == 30 and " " not in text
    assert EmbedParams(coord_map={0: (1, 2, 3)}).to_json().endswith(
        ',"coordMap":{"0":["1.000000","2.000000","3.000000"]}}')
    assert EmbedParams(coord_map={}).to_json().endswith(',"coordMap":{}}')
    assert '"basinThresh":"0.0000000001"' in EmbedParams(basin_thresh=1e-10).to_json()
    assert "cpci" not in EmbedParams(cpci={(0, 1): 1.0}).to_json()


@pytest.mark.parametrize("preset", PRESETS)
def test_json_round_trip_for_every_preset(preset):
    made = getattr(EmbedParams, preset)()
    made.coord_map = {3: (0.5, -1.25, 2.0)}
    made.random_seed = 42
    back = EmbedParams().with_json(made.to_json())
    assert fields(back) == fields(made) | {"cpci": None}
    assert back.to_json() == made.to_json()
    # Every written key is read: a different preset reads back as this one.
    assert fields(EmbedParams.etkdg_v3().with_json(getattr(EmbedParams, preset)().to_json())) == (
        fields(getattr(EmbedParams, preset)()))


@pytest.mark.parametrize("text", ["", "[]", "5", "{}", "  {}  ", '{"unknown":1,"boundsMatrix":[[0]]}'])
def test_with_json_that_reads_nothing_returns_an_equal_copy(text):
    params = EmbedParams(timeout=3, cpci={(0, 1): 1.0})
    copy = params.with_json(text)
    assert copy is not params and fields(copy) == fields(params)


@pytest.mark.parametrize("text,ending", [
    ("{", None), ("{}x", None), ('{"maxIterations":', None),
    ('{"maxIterations":-1}', "maxIterations must be an unsigned 32-bit integer"),
    ('{"verbose":null}', "verbose must be a boolean"),
    ('{"numThreads":"x"}', "numThreads must be a 32-bit integer"),
    ('{"basinThresh":true}', "basinThresh must be a floating-point number"),
])
def test_with_json_refusals(text, ending):
    params = EmbedParams(timeout=3)
    with pytest.raises(ValueError) as caught:
        params.with_json(text)
    assert str(caught.value).startswith("invalid embed parameters JSON: ")
    if ending is not None:
        assert str(caught.value).endswith(ending)
    assert params.timeout == 3


def test_with_json_reads_numbers_and_strings_and_checks_its_argument():
    updated = EmbedParams().with_json('{"maxIterations":50,"verbose":"1"}')
    assert (updated.max_iterations, updated.verbose) == (50, True)
    assert EmbedParams().with_json(json='{"timeout":"7"}').timeout == 7
    for bad in (None, b"{}", 5):
        with pytest.raises(TypeError):
            EmbedParams().with_json(bad)


def test_configuration_replace_exchanges_everything():
    p, q = EmbedParams(timeout=5), EmbedParams.kdg()
    assert p._configuration_replace(p) is None and p.timeout == 5
    assert p._configuration_replace(q) is None
    assert (p.timeout, p.use_basic_knowledge, q.timeout, q.use_basic_knowledge) == (0, True, 5, False)
    with pytest.raises(TypeError):
        p._configuration_replace(5)


def test_out_of_range_settings_are_stored():
    params = EmbedParams(num_threads=0, et_version=7, random_seed=-5, box_size_mult=math.nan)
    assert (params.num_threads, params.et_version, params.random_seed) == (0, 7, -5)
    assert math.isnan(params.box_size_mult)
    assert '"boxSizeMult":"NaN"' in params.to_json()
    assert math.isnan(EmbedParams().with_json(params.to_json()).box_size_mult)

"""Topological-torsion fingerprints from Python: the parameter classes, the
shared generator with its live settings and JSON form, and the methods of
Molecule in every form."""

import json
import threading

import pytest

import tarvex
from tarvex import (
    LegacyTopologicalTorsionParams,
    TopologicalTorsionCallParams,
    TopologicalTorsionFingerprintGenerator as Generator,
    TopologicalTorsionFingerprintParams,
    TopologicalTorsionParams,
)


def mol(smiles):
    return tarvex.Molecule.from_smiles(smiles)


DEFAULT_JSON = (
    '{"type":"TopologicalTorsionArguments","torsionAtomCount":"4","onlyShortestPaths":"false",'
    '"countSimulation":"true","fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false",'
    '"countBounds":["1","2","4","8"]}'
)
DEFAULT_INFO = (
    "Common arguments : countSimulation=1 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
    "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0 --- "
    "TopologicalTorsionEnvGenerator --- AtomPairInvariantGenerator "
    "topologicalTorsionCorrection=1 --- No bond invariants generator"
)


# ---- parameter classes -------------------------------------------------------


def test_params_defaults_texts_and_json_round_trip():
    p = TopologicalTorsionParams()
    assert (p.torsion_atom_count, p.only_shortest_paths, p.include_chirality,
            p.count_simulation, p.fp_size, p.bits_per_feature, p.count_bounds) == (
        4, False, False, True, 2048, 1, [1, 2, 4, 8])
    assert p.info_string() == "TopologicalTorsionArguments torsionAtomCount=4 onlyShortestPaths=0"
    assert p.to_json() == DEFAULT_JSON
    assert TopologicalTorsionParams(count_bounds=[]).to_json().endswith('"countBounds":""}')
    q = TopologicalTorsionParams(torsion_atom_count=5, only_shortest_paths=True, fp_size=64,
                                 count_bounds=[3, 1])
    back = TopologicalTorsionParams().with_json(q.to_json())
    assert type(back) is TopologicalTorsionParams and back.to_json() == q.to_json()
    assert q.with_json("   ").to_json() == q.to_json()
    empty = q.with_json("{}")
    assert empty.count_bounds == [] and empty.fp_size == 64 and empty.torsion_atom_count == 5
    assert q.with_json('{"fpSize":"x"}').fp_size == 64


@pytest.mark.parametrize("text,kind", [
    ('{"countBounds":["x"]}', "Invalid"),
    ("{", "Parse"),
])
def test_with_json_errors(text, kind):
    with pytest.raises(tarvex.FingerprintJsonError) as excinfo:
        TopologicalTorsionParams().with_json(text)
    assert excinfo.value.kind == kind and excinfo.value.domain == "fingerprints"
    if kind == "Invalid":
        assert str(excinfo.value) == "countBounds entry must be a 32-bit integer"


@pytest.mark.parametrize("keywords,error,note", [
    ({"torsion_atom_count": -1}, OverflowError, "torsion_atom_count"),
    ({"fp_size": 2**32}, OverflowError, "fp_size"),
    ({"include_chirality": 1}, TypeError, "include_chirality"),
    ({"count_bounds": "12"}, TypeError, "count_bounds"),
])
def test_params_conversion_errors(keywords, error, note):
    with pytest.raises(error) as excinfo:
        TopologicalTorsionParams(**keywords)
    assert f"while processing '{note}'" in excinfo.value.__notes__


def test_fingerprint_params_copy_their_nested_objects():
    g = TopologicalTorsionParams(fp_size=512)
    flags = tarvex.AtomPairAtomInvariantsGenerator(include_chirality=True)
    p = TopologicalTorsionFingerprintParams(generator=g, atom_invariants_generator=flags,
                                            from_atoms=[])
    g.fp_size = 1024
    assert p.generator.fp_size == 512
    assert p.from_atoms == [] and p.ignore_atoms is None and p.conformer_id == -1
    assert p.atom_invariants_generator.include_chirality is True
    assert TopologicalTorsionFingerprintParams().generator.count_bounds == [1, 2, 4, 8]
    with pytest.raises(TypeError) as excinfo:
        TopologicalTorsionFingerprintParams(conformer_id=None)
    assert "while processing 'conformer_id'" in excinfo.value.__notes__
    with pytest.raises(TypeError, match="'TopologicalTorsionParams'"):
        TopologicalTorsionFingerprintParams(generator=tarvex.MorganParams())
    legacy = LegacyTopologicalTorsionParams.new(bits_per_entry=2)
    assert type(legacy) is LegacyTopologicalTorsionParams and legacy.bits_per_entry == 2
    assert LegacyTopologicalTorsionParams().fp_size == 2048


def test_assignment_rebuilds_and_refusals_change_nothing():
    p = TopologicalTorsionFingerprintParams()
    p.conformer_id = -5
    p.from_atoms = (2, 0)
    assert p.conformer_id == -5 and p.from_atoms == [2, 0]
    with pytest.raises(OverflowError):
        p.conformer_id = 2**31
    with pytest.raises(TypeError):
        p.use_legacy_stereo_perception = 0
    assert p.conformer_id == -5 and p.use_legacy_stereo_perception is True
    call = TopologicalTorsionCallParams(ignore_atoms=[1])
    call.ignore_atoms = None
    assert call.ignore_atoms is None


# ---- generator and live settings -------------------------------------------------


def test_generator_info_json_and_round_trip():
    g = Generator()
    assert g.info_string() == DEFAULT_INFO
    assert repr(g) == f"TopologicalTorsionFingerprintGenerator({DEFAULT_INFO})"
    document = json.loads(g.to_json())
    assert document["fingerprintArguments"] == json.loads(DEFAULT_JSON)
    assert document["atomInvariantsGenerator"] == {
        "type": "AtomPairAtomInvGenerator", "includeChirality": "false",
        "topologicalTorsionCorrection": "true"}
    custom = Generator(params=TopologicalTorsionParams(fp_size=1024, torsion_atom_count=5,
                                                       count_bounds=[2, 5]))
    rebuilt = Generator.from_json(custom.to_json())
    assert rebuilt.info_string() == custom.info_string()
    assert rebuilt.to_json() == custom.to_json()
    m = mol("CC(=O)Oc1ccccc1C(=O)O")
    assert (m.fingerprint_topological_torsion_with_generator(rebuilt).on_bits()
            == m.fingerprint_topological_torsion_with_generator(custom).on_bits())
    chiral = Generator(atom_invariants_generator=tarvex.AtomPairAtomInvariantsGenerator(
        include_chirality=True))
    assert "topologicalTorsionCorrection=0" in chiral.info_string()


def test_generator_from_json_without_invariants_and_refusals():
    bare = Generator.from_json(
        '{"fingerprintArguments":{"type":"TopologicalTorsionArguments"},'
        '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"}}')
    assert bare.info_string().endswith(
        "--- No atom invariants generator --- No bond invariants generator")
    assert "atomInvariantsGenerator" not in bare.to_json()
    assert bare.settings().count_bounds == [] and bare.settings().fp_size == 2048
    for text, ending in [
        ('{"fingerprintArguments":{"type":"MorganArguments"},'
         '"atomEnvironmentGenerator":{"type":"TopologicalTorsionEnvGenerator"}}',
         "JSON does not describe a Topological Torsion fingerprint generator"),
        ('{"atomEnvironmentGenerator":{}}', "missing FingerprintArguments node in JSON"),
    ]:
        with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
            Generator.from_json(text)
        assert excinfo.value.kind == "Generator" and str(excinfo.value).endswith(ending)
        assert str(excinfo.value).startswith("Topological Torsion generation failed: ")


GENERATED = "Topological Torsion generation failed: "


@pytest.mark.parametrize(
    "settings, message",
    [
        # A generator refuses unusable settings in its own words ...
        (dict(count_bounds=[]), GENERATED + "bad count bounds provided"),
        (dict(bits_per_feature=0), GENERATED + "numBitsPerFeature must be >0"),
        # ... and settings past the work limits as the fingerprint check does.
        (dict(torsion_atom_count=33), GENERATED + "pre-condition violation: torsionAtomCount must be <=32"),
    ],
)
def test_generator_construction_messages(settings, message):
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        Generator(params=TopologicalTorsionParams(**settings))
    error = excinfo.value
    assert str(error) == message
    assert error.kind == "Generator" and error.domain == "fingerprints"
    assert GENERATED + str(error.__cause__) == message


def test_per_call_settings_keep_the_precondition_text():
    params = TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(count_bounds=[]))
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        mol("CCCCO").fingerprint_topological_torsion_with_params(params, None)
    assert str(excinfo.value) == GENERATED + "pre-condition violation: bad count bounds provided"


def test_generator_construction_checks():
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        Generator(params=TopologicalTorsionParams(count_bounds=[]))
    assert str(excinfo.value).endswith("bad count bounds provided")
    Generator(params=TopologicalTorsionParams(count_bounds=[], count_simulation=False))
    with pytest.raises(tarvex.TopologicalTorsionReadError, match="numBitsPerFeature must be >0$"):
        Generator.new(params=TopologicalTorsionParams(bits_per_feature=0))
    with pytest.raises(TypeError):
        tarvex.TopologicalTorsionSettings()


def test_live_settings_change_the_fingerprints():
    g = Generator()
    s, other = g.settings(), g.settings()
    m = mol("c1ccccc1CCN(C)C(=O)c1ccncc1")
    before = m.fingerprint_topological_torsion_with_generator(g)
    s.set_fp_size(1024)
    assert "fpSize=1024" in g.info_string()
    assert json.loads(g.to_json())["fingerprintArguments"]["fpSize"] == "1024"
    assert other.fp_size == 1024
    after = m.fingerprint_topological_torsion_with_generator(g)
    assert before.n_bits() == 2048 and after.n_bits() == 1024
    s.count_simulation = False
    s.torsion_atom_count = 3
    expected = m.fingerprint_topological_torsion_with_params(
        TopologicalTorsionFingerprintParams(generator=TopologicalTorsionParams(
            fp_size=1024, count_simulation=False, torsion_atom_count=3)), None)
    assert m.fingerprint_topological_torsion_with_generator(g).on_bits() == expected.on_bits()
    snapshot = s.params()
    assert type(snapshot) is TopologicalTorsionParams and snapshot.torsion_atom_count == 3
    snapshot.fp_size = 7
    assert s.fp_size == 1024
    s.set_bits_per_feature(0)  # stored unchecked; judged by the next call
    assert repr(s) == ("TopologicalTorsionSettings(torsion_atom_count=3, fp_size=1024, "
                       "count_simulation=false, include_chirality=false, only_shortest_paths=false)")
    with pytest.raises(OverflowError) as excinfo:
        s.set_fp_size(-1)
    assert "while processing 'value'" in excinfo.value.__notes__


def test_shared_generator_is_thread_safe():
    molecules = [mol(s) for s in ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "CCN(CC)CC",
                                  "O=C(O)c1ccccc1OC(C)=O", "C1CCNCC1"]]
    g = Generator()
    expected = [m.fingerprint_topological_torsion_count_with_generator(g).nonzero_elements()
                for m in molecules]
    failures = []

    def work():
        for _ in range(30):
            for m, want in zip(molecules, expected):
                got = m.fingerprint_topological_torsion_count_with_generator(g).nonzero_elements()
                if got != want:
                    failures.append(got)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


# ---- methods ------------------------------------------------------------------


PAIRS = [
    ("fingerprint_topological_torsion", tarvex.Fingerprint),
    ("fingerprint_topological_torsion_sparse", tarvex.SparseBitFingerprint),
    ("fingerprint_topological_torsion_count", tarvex.SparseCountFingerprint32),
    ("fingerprint_topological_torsion_sparse_count", tarvex.SparseCountFingerprint),
]


def value_of(result):
    if hasattr(result, "nonzero_elements"):
        return result.nonzero_elements()
    return result.on_bits()


@pytest.mark.parametrize("name,result_class", PAIRS)
def test_plain_forms_equal_their_twins_and_generator_forms(name, result_class):
    m = mol("CC(C)Cc1ccc(cc1)C(C)C(=O)O")
    plain = getattr(m, name)()
    assert type(plain) is result_class
    twin = getattr(m, name + "_with_params")(TopologicalTorsionFingerprintParams(), None)
    assert value_of(twin) == value_of(plain)
    generator = getattr(m, name + "_with_generator")(Generator(), params=None)
    call = getattr(m, name + "_with_generator")(Generator(), params=TopologicalTorsionCallParams())
    assert value_of(call) == value_of(generator)
    if name != "fingerprint_topological_torsion_sparse_count":
        assert value_of(generator) == value_of(plain)


def test_legacy_forms_and_ids():
    m = mol("CC(C)Cc1ccc(cc1)C(C)C(=O)O")
    assert type(m.fingerprint_topological_torsion_count_legacy()) is tarvex.SparseCountFingerprint
    for name in ["fingerprint_topological_torsion_legacy",
                 "fingerprint_topological_torsion_count_legacy",
                 "fingerprint_topological_torsion_sparse_count_legacy"]:
        assert value_of(getattr(m, name)()) == value_of(
            getattr(m, name + "_with_params")(LegacyTopologicalTorsionParams()))
    ids = m.topological_torsion_ids()
    assert ids == m.topological_torsion_ids_with_params(4) == sorted(ids)
    counts = m.fingerprint_topological_torsion_sparse_count_legacy().nonzero_elements()
    assert len(ids) == sum(counts.values()) and set(ids) == set(counts)
    short = m.fingerprint_topological_torsion_legacy_with_params(
        LegacyTopologicalTorsionParams(fp_size=10, bits_per_entry=4))
    assert short.n_bits() == 10 and all(bit < 8 for bit in short.on_bits())
    assert mol("CC").topological_torsion_ids() == []


def test_butane_has_one_torsion():
    ids = mol("CCCC").topological_torsion_ids()
    assert len(ids) == 1
    # Four carbons: codes (1 or 2 neighbours, less the path ends' correction)
    # packed at 9 bits each: the ends carry branch field 0, the middle atoms 0.
    carbon = 1 << 5
    assert ids == [carbon | carbon << 9 | carbon << 18 | carbon << 27]


@pytest.mark.parametrize("params,message", [
    (LegacyTopologicalTorsionParams(bits_per_entry=0),
     "legacy topological torsion nBitsPerEntry must be greater than zero"),
    (LegacyTopologicalTorsionParams(fp_size=2, bits_per_entry=4),
     "legacy topological torsion bit vector requires at least one complete entry block"),
])
def test_legacy_parameter_checks(params, message):
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        mol("CCCC").fingerprint_topological_torsion_legacy_with_params(params)
    assert excinfo.value.kind == "Generator" and str(excinfo.value).endswith(message)


def test_engine_failures_and_argument_errors():
    m = mol("CCCCCCCCCC")
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        m.fingerprint_topological_torsion_sparse_with_params(
            TopologicalTorsionFingerprintParams(
                generator=TopologicalTorsionParams(torsion_atom_count=8)), None)
    assert str(excinfo.value) == (
        "Topological Torsion generation failed: invalid fingerprint arguments: "
        "topological torsion result-size shift must be less than 64 bits")
    bare = mol("CCO").to_builder().build()
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        bare.fingerprint_topological_torsion_with_generator(Generator())
    assert excinfo.value.kind == "Preparation"
    with pytest.raises(tarvex.TopologicalTorsionReadError) as excinfo:
        bare.topological_torsion_ids()
    assert excinfo.value.kind == "Preparation"
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_topological_torsion_with_params(None, None)
    assert str(excinfo.value) == "'None' is not an instance of 'TopologicalTorsionFingerprintParams'"
    assert "while processing 'params'" in excinfo.value.__notes__
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'additional_output'"):
        m.fingerprint_topological_torsion_with_params(TopologicalTorsionFingerprintParams())
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_topological_torsion_with_generator(TopologicalTorsionParams())
    assert "while processing 'generator'" in excinfo.value.__notes__
    with pytest.raises(OverflowError):
        m.topological_torsion_ids_with_params(-1)


def test_collector_is_filled_and_released():
    m = mol("CC(=O)Oc1ccccc1C(=O)O")
    out = tarvex.FingerprintAdditionalOutput()
    out.allocate_atom_counts()
    for _ in range(2):
        m.fingerprint_topological_torsion_with_params(TopologicalTorsionFingerprintParams(), out)
    assert len(out.atom_counts()) == m.num_atoms() and sum(out.atom_counts()) > 0
    m.fingerprint_topological_torsion_with_generator(Generator(), output=out)

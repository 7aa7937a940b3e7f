"""MorganFingerprintGenerator: construction, live settings, the info and JSON
texts, use from Molecule methods and from several Python threads."""

import json
import threading

import pytest

import tarvex

DEFAULT_INFO = (
    "Common arguments : countSimulation=0 fpSize=2048 bitsPerFeature=1 includeChirality=0 --- "
    "MorganArguments onlyNonzeroInvariants=0 radius=3 --- MorganEnvironmentGenerator --- "
    "MorganInvariantGenerator includeRingMembership=1 --- MorganInvariantGenerator "
    "useBondTypes=1 useChirality=0"
)
DEFAULT_JSON = (
    '{"name":"FingerprintGenerator","fingerprintArguments":{"type":"MorganArguments",'
    '"onlyNonzeroInvariants":"false","radius":"3","countSimulation":"false","fpSize":"2048",'
    '"numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]},'
    '"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"},"atomInvariantsGenerator":'
    '{"type":"MorganAtomInvGenerator","includeRingMembership":"true"},"bondInvariantsGenerator":'
    '{"type":"MorganBondInvGenerator","useBondTypes":"true","useChirality":"false"}}'
)
SMILES = ["CC(=O)Oc1ccccc1C(=O)O", "c1ccc2ccccc2c1", "OCC(=O)N1CCCC1", "C[C@H](N)C(=O)O"]


def key(fp):
    """A bit fingerprint as a comparable value."""
    return None if fp is None else (fp.n_bits(), tuple(fp.on_bits()))


def mols():
    return [tarvex.Molecule.from_smiles(s) for s in SMILES]


def test_default_texts():
    generator = tarvex.MorganFingerprintGenerator()
    assert generator.info_string() == DEFAULT_INFO
    assert generator.to_json() == DEFAULT_JSON
    assert repr(generator) == f"MorganFingerprintGenerator({DEFAULT_INFO})"
    assert type(tarvex.MorganFingerprintGenerator.new()) is tarvex.MorganFingerprintGenerator


@pytest.mark.parametrize(
    "params, text",
    [
        (tarvex.MorganParams(count_simulation=True, count_bounds=[]), "bad count bounds provided"),
        (tarvex.MorganParams(bits_per_feature=0), "numBitsPerFeature must be >0"),
    ],
)
def test_construction_checks(params, text):
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        tarvex.MorganFingerprintGenerator(params=params)
    error = excinfo.value
    assert error.kind == "Generator" and error.domain == "fingerprints"
    assert str(error) == f"Morgan generation failed: Morgan fingerprint error: pre-condition violation: {text}"


def test_construction_arguments():
    tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(count_bounds=[], fp_size=0))
    for name in ("params", "atom_invariants", "bond_invariants"):
        with pytest.raises(TypeError) as excinfo:
            tarvex.MorganFingerprintGenerator(**{name: 3})
        assert excinfo.value.__notes__ == [f"while processing '{name}'"]
    with pytest.raises(TypeError):
        tarvex.MorganFingerprintGenerator(tarvex.MorganParams())
    # The arguments are copied: later edits do not reach the generator.
    params = tarvex.MorganParams(radius=1)
    generator = tarvex.MorganFingerprintGenerator(params=params)
    params.radius = 5
    assert generator.settings().radius == 1
    with pytest.raises(TypeError):
        tarvex.MorganSettings()
    with pytest.raises(TypeError):
        type("Sub", (tarvex.MorganFingerprintGenerator,), {})


def test_settings_view_is_live():
    generator = tarvex.MorganFingerprintGenerator()
    m = tarvex.Molecule.from_smiles(SMILES[0])
    before = m.fingerprint_morgan_with_generator(generator)
    view, other = generator.settings(), generator.settings()
    assert view is not other
    view.fp_size = 512
    view.set_radius(1)
    assert other.fp_size == 512 and other.radius == 1
    assert "fpSize=512" in generator.info_string()
    after = m.fingerprint_morgan_with_generator(generator)
    assert before.n_bits() == 2048 and after.n_bits() == 512
    # The same settings as a fresh generator built from equal arguments.
    fresh = tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=1, fp_size=512))
    assert key(after) == key(m.fingerprint_morgan_with_generator(fresh))
    assert key(after) == key(m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(generator=tarvex.MorganParams(radius=1, fp_size=512)), None
    ))
    # A view keeps the state alive after the generator object is gone.
    del generator
    view.set_count_bounds((2, 3))
    assert other.count_bounds == [2, 3]


def test_settings_setters_store_without_checks():
    generator = tarvex.MorganFingerprintGenerator()
    s = generator.settings()
    s.set_bits_per_feature(0)
    s.set_count_simulation(True)
    s.set_count_bounds([])
    text = generator.to_json()
    assert '"numBitsPerFeature":"0"' in text and '"countBounds":""' in text
    s.set_include_chirality(True)
    assert json.loads(generator.to_json())["fingerprintArguments"]["includeChirality"] == "true"
    assert generator.info_string().endswith("useChirality=0")
    s.count_bounds = [1]
    s.bits_per_feature = 1
    s.fp_size = 1
    with pytest.raises(tarvex.MorganReadError, match="Count bounds size is >= fingerprint size"):
        tarvex.Molecule.from_smiles("CC").fingerprint_morgan_with_generator(generator)
    for name, value, exception in [
        ("radius", -1, OverflowError),
        ("fp_size", 2**32, OverflowError),
        ("include_chirality", 1, TypeError),
        ("count_bounds", "1248", TypeError),
        ("count_bounds", None, TypeError),
    ]:
        before = getattr(s, name)
        with pytest.raises(exception) as excinfo:
            setattr(s, name, value)
        assert excinfo.value.__notes__ == ["while processing 'value'"]
        with pytest.raises(exception):
            getattr(s, "set_" + name)(value)
        assert getattr(s, name) == before
    with pytest.raises(AttributeError):
        del s.radius
    with pytest.raises(TypeError):
        s.set_radius()


def test_params_snapshot():
    generator = tarvex.MorganFingerprintGenerator(
        params=tarvex.MorganParams(use_bond_types=False, include_ring_membership=False, radius=2)
    )
    snapshot = generator.settings().params()
    assert type(snapshot) is tarvex.MorganParams
    assert (snapshot.use_bond_types, snapshot.include_ring_membership) == (False, False)
    assert snapshot.radius == 2
    snapshot.radius = 7
    assert generator.settings().radius == 2
    rebuilt = tarvex.MorganFingerprintGenerator.from_json(generator.to_json()).settings().params()
    assert (rebuilt.use_bond_types, rebuilt.include_ring_membership) == (True, True)


@pytest.mark.parametrize(
    "atom, bond",
    [
        (None, None),
        (tarvex.MorganAtomInvariantsGenerator.connectivity(False), None),
        (tarvex.MorganAtomInvariantsGenerator.atom_pair(
            tarvex.AtomPairAtomInvariantsGenerator(include_chirality=True,
                                                   topological_torsion_correction=True)),
         tarvex.MorganBondInvariantsGenerator(use_bond_types=False, include_chirality=True)),
        (tarvex.MorganAtomInvariantsGenerator.features(), None),
    ],
)
def test_json_round_trip_keeps_fingerprints(atom, bond):
    generator = tarvex.MorganFingerprintGenerator(
        params=tarvex.MorganParams(radius=2, fp_size=1024, include_redundant_environments=True),
        atom_invariants=atom, bond_invariants=bond,
    )
    again = tarvex.MorganFingerprintGenerator.from_json(generator.to_json())
    assert again.to_json() == generator.to_json()
    assert again.settings().include_redundant_environments is False
    generator.settings().include_redundant_environments = False
    for m in mols():
        assert key(m.fingerprint_morgan_with_generator(again)) == key(
            m.fingerprint_morgan_with_generator(generator))


@pytest.mark.parametrize(
    "text, message",
    [
        ("{}", "missing fingerprintArguments node in JSON"),
        ('{"fingerprintArguments":{"type":"AtomPairArguments"}}',
         "JSON does not describe a Morgan fingerprint generator"),
        ('{"fingerprintArguments":{"type":"MorganArguments"},'
         '"atomEnvironmentGenerator":{"type":"AtomPairEnvGenerator"}}',
         "unsupported source generator component atomEnvironmentGenerator: AtomPairEnvGenerator"),
        ('{"fingerprintArguments":{"type":"MorganArguments"},'
         '"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"},'
         '"atomInvariantsGenerator":{"type":"Nope"}}',
         "Unknown AtomInvariantsGenerator type: Nope"),
        ("{", None),
    ],
)
def test_from_json_failures(text, message):
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        tarvex.MorganFingerprintGenerator.from_json(text)
    assert excinfo.value.kind == "Generator"
    assert str(excinfo.value).startswith("Morgan generation failed: ")
    if message:
        assert str(excinfo.value) == "Morgan generation failed: " + message
    with pytest.raises(TypeError) as excinfo:
        tarvex.MorganFingerprintGenerator.from_json(b"{}")
    assert excinfo.value.__notes__ == ["while processing 'json'"]


def test_from_json_minimal_and_patterns():
    minimal = tarvex.MorganFingerprintGenerator.from_json(
        '{"fingerprintArguments":{"type":"MorganArguments"},'
        '"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"}}'
    )
    assert minimal.settings().count_bounds == []
    assert minimal.info_string().endswith(
        "--- No atom invariants generator --- No bond invariants generator"
    )
    patterns = tarvex.MorganFingerprintGenerator.from_json(
        '{"fingerprintArguments":{"type":"MorganArguments"},'
        '"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"},'
        '"atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator",'
        '"patternSMARTS":["[#7]","C(","[#8]\\/C"]}}'
    )
    written = json.loads(patterns.to_json())["atomInvariantsGenerator"]["patternSMARTS"]
    assert len(written) == 2 and written[0] == "[#7]"
    assert "\\/" in patterns.to_json()


def test_molecule_methods_with_generator():
    generator = tarvex.MorganFingerprintGenerator()
    m = tarvex.Molecule.from_smiles(SMILES[0])
    assert type(m.fingerprint_morgan_with_generator(generator)) is tarvex.Fingerprint
    assert type(m.fingerprint_morgan_sparse_with_generator(generator)) is tarvex.SparseBitFingerprint
    assert type(m.fingerprint_morgan_count_with_generator(generator)) is tarvex.SparseCountFingerprint32
    assert type(m.fingerprint_morgan_sparse_count_with_generator(generator)) is (
        tarvex.SparseCountFingerprint
    )
    # The generator with default settings agrees with the plain methods.
    assert key(m.fingerprint_morgan_with_generator(generator, params=None, output=None)) == key(
        m.fingerprint_morgan())
    assert (m.fingerprint_morgan_sparse_count_with_generator(generator).nonzero_elements()
            == m.fingerprint_morgan_sparse_count().nonzero_elements())
    call = tarvex.MorganCallParams(from_atoms=[0])
    narrowed = m.fingerprint_morgan_with_generator(generator, params=call)
    assert key(narrowed) == key(m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(from_atoms=[0]), None))
    assert len(narrowed.on_bits()) < len(m.fingerprint_morgan().on_bits())
    output = tarvex.FingerprintAdditionalOutput()
    output.allocate_bit_info_map()
    m.fingerprint_morgan_with_generator(generator, output=output)
    m.fingerprint_morgan_count_with_generator(generator, output=output)
    assert output.bit_info_map()
    with pytest.raises(TypeError, match="takes 1 positional arguments but 2 were given"):
        m.fingerprint_morgan_with_generator(generator, call)
    for kwargs, note in [
        ({"generator": None}, "generator"),
        ({"generator": generator, "params": tarvex.MorganFingerprintParams()}, "params"),
        ({"generator": generator, "output": 3}, "output"),
    ]:
        with pytest.raises(TypeError) as excinfo:
            m.fingerprint_morgan_with_generator(**kwargs)
        assert excinfo.value.__notes__ == [f"while processing '{note}'"]
    unprepared = tarvex.Molecule.from_smiles("CCO").to_builder().build()
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        unprepared.fingerprint_morgan_with_generator(generator)
    assert excinfo.value.kind == "Preparation"


def test_threads_share_one_generator():
    """Several Python threads on one generator, one of them changing its
    settings back and forth: every result equals one of the two sequential
    answers, and with the settings left alone the threads agree with the
    sequential run exactly."""
    molecules = mols() * 20
    generator = tarvex.MorganFingerprintGenerator()
    expected = [key(m.fingerprint_morgan_with_generator(generator)) for m in molecules]
    results = {}

    def work(index):
        results[index] = [key(m.fingerprint_morgan_with_generator(generator)) for m in molecules]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    bulk = []
    threads.append(threading.Thread(
        target=lambda: bulk.append(generator.fingerprints(molecules, num_threads=3))))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(results[i] == expected for i in range(4))
    assert [key(f) for f in bulk[0]] == expected

    small = [key(m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(generator=tarvex.MorganParams(fp_size=256)), None))
        for m in molecules]
    stop = threading.Event()

    def flip():
        view = generator.settings()
        while not stop.is_set():
            view.fp_size = 256
            view.fp_size = 2048

    flipper = threading.Thread(target=flip)
    flipper.start()
    try:
        for _ in range(5):
            for m, big, little in zip(molecules, expected, small):
                assert key(m.fingerprint_morgan_with_generator(generator)) in (big, little)
            batch = [key(f) for f in generator.fingerprints(molecules)]
            assert batch in (expected, small)
    finally:
        stop.set()
        flipper.join()

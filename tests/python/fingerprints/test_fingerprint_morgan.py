"""Morgan fingerprints of molecules with the default settings."""

import pytest

import tarvex
from data_files import DRUGS


def mol(smiles, **kwargs):
    return tarvex.Molecule.from_smiles(smiles, **kwargs)


def test_result_classes():
    m = mol("CC(=O)Oc1ccccc1C(=O)O")
    bits = m.fingerprint_morgan()
    assert type(bits) is tarvex.Fingerprint and bits.n_bits() == 2048
    sparse = m.fingerprint_morgan_sparse()
    assert type(sparse) is tarvex.SparseBitFingerprint
    counts = m.fingerprint_morgan_count()
    assert type(counts) is tarvex.SparseCountFingerprint32 and counts.length() == 2048
    sparse_counts = m.fingerprint_morgan_sparse_count()
    assert type(sparse_counts) is tarvex.SparseCountFingerprint
    # Calls are independent values.
    assert m.fingerprint_morgan() is not bits
    assert m.fingerprint_morgan().on_bits() == bits.on_bits()
    with pytest.raises(TypeError):
        m.fingerprint_morgan(2)


def test_forms_agree_over_drugs():
    """The four forms describe one set of environments: the bit form sets the
    folded ids, the folded counts sum the unfolded ones."""
    checked = 0
    with open(DRUGS) as handle:
        for line in handle:
            if checked == 400:
                break
            try:
                m = mol(line.split("\t")[0])
            except ValueError:
                continue
            checked += 1
            bits = m.fingerprint_morgan().on_bits()
            folded = m.fingerprint_morgan_count().nonzero_elements()
            unfolded = m.fingerprint_morgan_sparse_count().nonzero_elements()
            assert sorted(folded) == bits
            refolded = {}
            for index, count in unfolded.items():
                refolded[index % 2048] = refolded.get(index % 2048, 0) + count
            assert refolded == folded
            sparse = m.fingerprint_morgan_sparse().on_bits()
            assert {b % 2**32 for b in sparse} == set(unfolded)
    assert checked > 300


def test_identical_molecules_share_fingerprints():
    a = mol("OCC(=O)N1CCCC1").fingerprint_morgan()
    b = mol("N1(C(=O)CO)CCCC1").fingerprint_morgan()
    assert a.tanimoto(b) == 1.0
    c = mol("OCC(=O)N1CCCCC1").fingerprint_morgan()
    assert 0.0 < a.tanimoto(c) < 1.0


def test_molecule_without_prepared_valence():
    m = mol("CCO").to_builder().build()
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        m.fingerprint_morgan()
    error = excinfo.value
    assert isinstance(error, ValueError)
    assert error.domain == "fingerprints" and error.kind == "Preparation"
    assert str(error) == (
        "Morgan preparation failed: Fingerprint preparation requires a valid prepared "
        "valence assignment"
    )
    assert error.__cause__ is not None


KINDS = [
    ("fingerprint_morgan", tarvex.Fingerprint),
    ("fingerprint_morgan_sparse", tarvex.SparseBitFingerprint),
    ("fingerprint_morgan_count", tarvex.SparseCountFingerprint32),
    ("fingerprint_morgan_sparse_count", tarvex.SparseCountFingerprint),
]


def value(result):
    if hasattr(result, "nonzero_elements"):
        return (type(result), result.length(), result.nonzero_elements())
    return (type(result), result.n_bits(), tuple(result.on_bits()))


@pytest.mark.parametrize("name, cls", KINDS)
def test_plain_method_equals_twin_with_fresh_params(name, cls):
    m = mol("CC(=O)Nc1ccc(O)cc1")
    plain = getattr(m, name)()
    twin = getattr(m, name + "_with_params")(tarvex.MorganFingerprintParams(), None)
    assert type(twin) is cls and value(twin) == value(plain)
    by_name = getattr(m, name + "_with_params")(
        params=tarvex.MorganFingerprintParams(), additional_output=None)
    assert value(by_name) == value(plain)


def test_params_change_the_fingerprint():
    m = mol("CC(=O)Nc1ccc(O)cc1")
    small = m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(generator=tarvex.MorganParams(fp_size=64, radius=1)), None)
    assert small.n_bits() == 64
    features = m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(invariants=tarvex.MorganInvariants.features()), None)
    assert value(features) != value(m.fingerprint_morgan())
    centred = m.fingerprint_morgan_sparse_count_with_params(
        tarvex.MorganFingerprintParams(from_atoms=[0]), None)
    assert sum(centred.nonzero_elements().values()) == 4  # radius 0 to 3 around one atom at most
    nothing = m.fingerprint_morgan_with_params(tarvex.MorganFingerprintParams(from_atoms=[]), None)
    assert nothing.on_bits() == []


def test_with_params_argument_frame():
    m = mol("CCO")
    params = tarvex.MorganFingerprintParams()
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_morgan_with_params(params)
    assert str(excinfo.value) == (
        "Molecule.fingerprint_morgan_with_params() missing 1 required positional argument: "
        "'additional_output'")
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_morgan_with_params()
    assert str(excinfo.value) == (
        "Molecule.fingerprint_morgan_with_params() missing 2 required positional arguments: "
        "'params' and 'additional_output'")
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_morgan_with_params(None, None)
    assert str(excinfo.value) == "'None' is not an instance of 'MorganFingerprintParams'"
    assert excinfo.value.__notes__ == ["while processing 'params'"]
    with pytest.raises(TypeError, match="'MorganParams' object is not an instance of"):
        m.fingerprint_morgan_with_params(tarvex.MorganParams(), None)
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        m.fingerprint_morgan_with_params(params, None, None)
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_morgan_count_with_params(params, 5)
    assert excinfo.value.__notes__ == ["while processing 'additional_output'"]
    output = tarvex.FingerprintAdditionalOutput()
    output.allocate_atom_to_bits()
    m.fingerprint_morgan_with_params(params, output)
    m.fingerprint_morgan_count_with_params(params, additional_output=output)
    assert len(output.atom_to_bits()) == 3
    unprepared = m.to_builder().build()
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        unprepared.fingerprint_morgan_sparse_with_params(params, None)
    assert excinfo.value.kind == "Preparation"


EMPTY_WIDTH = "Morgan generation failed: Morgan fingerprint error: fingerprint requires n_bits > 0"


def zero_width_generator():
    return tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(fp_size=0))


def with_collector(m):
    output = tarvex.FingerprintAdditionalOutput()
    output.allocate_bit_info_map()
    return m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(generator=tarvex.MorganParams(fp_size=0)), output)


ZERO_WIDTH_CALLS = [
    ("keywords", lambda m: m.fingerprint_morgan(fp_size=0)),
    ("count simulation", lambda m: m.fingerprint_morgan(fp_size=0, count_simulation=True)),
    ("params", lambda m: m.fingerprint_morgan_with_params(
        tarvex.MorganFingerprintParams(generator=tarvex.MorganParams(fp_size=0)), None)),
    ("collector", with_collector),
    ("generator", lambda m: m.fingerprint_morgan_with_generator(zero_width_generator())),
    ("bulk", lambda m: zero_width_generator().fingerprints([m], num_threads=1)),
    ("bulk threads", lambda m: zero_width_generator().fingerprints([m, m, m], num_threads=2)),
]


@pytest.mark.parametrize("smiles", ["CC(=O)Nc1ccc(O)cc1", ""])
@pytest.mark.parametrize("label, call", ZERO_WIDTH_CALLS)
def test_zero_width_bit_fingerprint_is_refused(label, call, smiles):
    """A bit fingerprint of no bits is refused by every form, an atomless
    molecule included, as the batch forms refuse it."""
    with pytest.raises(tarvex.MorganReadError) as excinfo:
        call(mol(smiles))
    assert str(excinfo.value) == EMPTY_WIDTH
    assert excinfo.value.kind == "Generator"
    # The narrowest width still folds every environment into its one bit.
    assert mol(smiles).fingerprint_morgan(fp_size=1).n_bits() == 1

"""Fingerprints over a batch: each slot what the molecule's own method
gives, None for failed inputs, any worker count, new failures always
raised; and the metadata outputs."""

import pytest

import tarvex as tx
from data_files import DRUGS

SMILES = ["CCO", "C1CC", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C[C@H](N)C(=O)O"]


def bits(value):
    return None if value is None else (value.n_bits(), value.on_bits())


@pytest.fixture(scope="module")
def batch():
    return tx.MoleculeBatch.from_smiles_list(SMILES, errors="keep")


# batch method, molecule method, settings class, extra molecule arguments
KINDS = [
    ("fingerprint_morgan_list", "fingerprint_morgan_with_params", tx.MorganFingerprintParams, (None,)),
    ("fingerprint_topological_torsion_list", "fingerprint_topological_torsion_with_params",
     tx.TopologicalTorsionFingerprintParams, (None,)),
    ("fingerprint_atom_pair_list", "fingerprint_atom_pair_with_params", tx.AtomPairFingerprintParams,
     (None,)),
    ("fingerprint_layered_list", "fingerprint_layered_with_params", tx.LayeredFingerprintParams, ()),
    ("fingerprint_pattern_list", "fingerprint_pattern_with_params", tx.PatternFingerprintParams, ()),
]


@pytest.mark.parametrize("method, single, settings, extra", KINDS)
def test_bit_lists_agree_with_the_molecule_methods(batch, method, single, settings, extra):
    plain = getattr(batch, method)()
    assert isinstance(plain, tx.FingerprintBatch) and len(plain) == len(SMILES)
    expected = [None if m is None else bits(getattr(m, single)(settings(), *extra)) for m in batch.to_list()]
    assert [bits(fp) for fp in plain] == expected and expected[1] is None
    twin = getattr(batch, method + "_with_params")(settings(), tx.BatchQueryParams(n_jobs=3))
    assert [bits(fp) for fp in twin] == expected


def test_other_atom_pair_forms_and_layered_outputs(batch):
    molecules = batch.to_list()
    counts = batch.fingerprint_atom_pair_sparse_count_list()
    assert counts[1] is None and isinstance(counts[0], tx.SparseCountFingerprint)
    assert isinstance(batch.fingerprint_atom_pair_count_list()[2], tx.SparseCountFingerprint32)
    assert isinstance(batch.fingerprint_atom_pair_sparse_bits_list()[3], tx.SparseBitFingerprint)
    layered = batch.fingerprint_layered_with_output_list()
    assert layered[1] is None and isinstance(layered[0], tx.LayeredFingerprintResult)
    assert [type(x).__name__ for x in batch.fingerprint_atom_pair_with_output_list()] == [
        "BatchFingerprintOutput", "NoneType", "BatchFingerprintOutput", "BatchFingerprintOutput",
        "BatchFingerprintOutput"]
    assert molecules[1] is None


def test_metadata_outputs(batch):
    outputs = batch.fingerprint_morgan_with_output_list()
    first = outputs[0]
    assert outputs[1] is None
    assert repr(first) == "BatchFingerprintOutput(n_bits=2048,has_additional_output=true)"
    snapshot = first.additional_output()
    assert repr(snapshot) == ("BatchFingerprintAdditionalOutput(atom_counts=true,atom_to_bits=true,"
                              "bit_info_map=true,bit_paths=false,atoms_per_bit=true)")
    assert snapshot.bit_paths() is None
    counts = snapshot.atom_counts()
    assert len(counts) == 3
    counts.append(9)
    assert len(first.additional_output().atom_counts()) == 3
    assert first.additional_output() is not first.additional_output()
    assert set(snapshot.bit_info_map()) == set(first.fingerprint().on_bits())
    assert bits(first.fingerprint()) == bits(batch.fingerprint_morgan_list()[0])
    bare = batch.fingerprint_morgan_with_output_list_with_params(tx.MorganFingerprintParams(),
                                                                collect_additional_output=False)
    assert "has_additional_output=false" in repr(bare[0])
    with pytest.raises(tx.BatchFingerprintOutputError,
                       match="^Morgan additional output was not collected for this fingerprint result$"):
        bare[0].additional_output()
    assert issubclass(tx.BatchFingerprintOutputError, ValueError)
    pairs = batch.fingerprint_atom_pair_with_output_list_with_params(
        tx.AtomPairFingerprintParams(), False, None)
    with pytest.raises(tx.BatchFingerprintOutputError, match="^AtomPair "):
        pairs[0].additional_output()
    with pytest.raises(TypeError):
        batch.fingerprint_morgan_with_output_list_with_params(tx.MorganFingerprintParams(), 1)
    for cls in (tx.BatchFingerprintOutput, tx.BatchFingerprintAdditionalOutput):
        with pytest.raises(TypeError):
            cls()


def test_argument_checks_and_edge_batches(batch):
    with pytest.raises(TypeError):
        batch.fingerprint_topological_torsion_list_with_params(
            tx.TopologicalTorsionFingerprintParams(), None)
    with pytest.raises(TypeError):
        batch.fingerprint_morgan_list_with_params(tx.MorganParams(), tx.BatchQueryParams())
    empty = tx.MoleculeBatch.from_smiles_list([])
    assert len(empty.fingerprint_morgan_list()) == 0 and empty.fingerprint_pattern_list_with_params(
        tx.PatternFingerprintParams(), tx.BatchQueryParams()) is not None
    failed = tx.MoleculeBatch.from_smiles_list(["C1CC", "CC("], errors="keep")
    assert [fp for fp in failed.fingerprint_morgan_list()] == [None, None]
    assert failed.fingerprint_atom_pair_count_list() == [None, None]


ZERO_SIZE = ("Morgan generation failed: Morgan fingerprint error: fingerprint requires "
             "n_bits > 0")


@pytest.mark.parametrize("call, label", [
    (lambda b: b.fingerprint_morgan_list(fp_size=0), "batch.fingerprint_morgan"),
    (lambda b: b.fingerprint_morgan_list_with_params(tx.MorganFingerprintParams(generator=tx.MorganParams(fp_size=0)),
                                                     tx.BatchQueryParams(n_jobs=2)),
     "batch.fingerprint_morgan"),
    (lambda b: b.fingerprint_morgan_with_output_list_with_params(
        tx.MorganFingerprintParams(generator=tx.MorganParams(fp_size=0))), "batch.fingerprint_morgan_with_output"),
    (lambda b: b.fingerprint_morgan_list_with_generator_params(
        tx.MorganParams(fp_size=0), None, None, tx.MorganCallParams(), tx.BatchQueryParams()),
     "batch.fingerprint_morgan"),
])
def test_a_zero_morgan_size_fails_every_molecule_record(batch, call, label):
    # Each record builds its own generator, which refuses the size: every
    # molecule record fails, the failed input record is not reported again.
    with pytest.raises(tx.BatchValidationError) as raised:
        call(batch)
    assert [(e.index(), e.operation(), e.message()) for e in raised.value.errors()] == [
        (i, label, ZERO_SIZE) for i in (0, 2, 3, 4)]
    assert str(raised.value) == f"batch validation failed with 4 errors; first error at {label}: {ZERO_SIZE}"


def test_keywords_callback_and_worker_counts(batch):
    reference = [bits(fp) for fp in batch.fingerprint_morgan_list()]
    assert [bits(fp) for fp in batch.fingerprint_morgan_list(n_jobs=2)] == reference
    small = batch.fingerprint_morgan_list(generator=tx.MorganParams(radius=1, fp_size=512))
    assert small[0].n_bits() == 512
    calls = []
    batch.fingerprint_pattern_list(progress_callback=lambda: calls.append(1), n_jobs=2)
    assert len(calls) == len(SMILES)

    def failing():
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="^stop$"):
        batch.fingerprint_layered_list(progress_callback=failing)


def test_drug_set_identical_at_every_worker_count():
    smiles = [line.split()[0] for line in DRUGS.read_text().splitlines()[:1000] if line.strip()]
    drugs = tx.MoleculeBatch.from_smiles_list(smiles, errors="keep")
    reference = None
    for n_jobs in (1, 2, 4, 8, 15):
        params = tx.BatchQueryParams(n_jobs=n_jobs)
        results = ([bits(fp) for fp in drugs.fingerprint_morgan_list_with_params(tx.MorganFingerprintParams(), params)],
                   [bits(fp) for fp in drugs.fingerprint_atom_pair_list_with_params(tx.AtomPairFingerprintParams(), params)])
        if reference is None:
            reference = results
            assert [r is None for r in reference[0]] == drugs.invalid_mask()
        assert results == reference, n_jobs


def test_generator_forms(batch):
    plain = [bits(fp) for fp in batch.fingerprint_morgan_list()]
    generated = batch.fingerprint_morgan_list_with_generator_params(
        tx.MorganParams(), None, None, tx.MorganCallParams(), tx.BatchQueryParams(n_jobs=2))
    assert [bits(fp) for fp in generated] == plain
    outputs = batch.fingerprint_morgan_with_output_list_with_generator_params(
        tx.MorganParams(radius=1), None, tx.MorganBondInvariantsGenerator(), tx.MorganCallParams(),
        False, tx.BatchQueryParams())
    assert outputs[1] is None and "has_additional_output=false" in repr(outputs[0])
    for position, wrong in ((1, 3), (2, tx.MorganParams()), (3, None)):
        arguments = [tx.MorganParams(), None, None, tx.MorganCallParams(), tx.BatchQueryParams()]
        arguments[position] = wrong
        with pytest.raises(TypeError):
            batch.fingerprint_morgan_list_with_generator_params(*arguments)

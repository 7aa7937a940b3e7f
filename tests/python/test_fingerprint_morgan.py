"""Morgan fingerprints of molecules with the default settings."""

import pytest

import tarvex
from shared_data import DRUGS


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
    if not DRUGS.exists():
        pytest.skip("shared molecule set not available")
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

"""Tautomer enumeration from Python: the result's protocols, the limits and
their status, and the canonical choice among the stored entries."""

import pytest

import tarvex

M = tarvex.Molecule.from_smiles
Status = tarvex.TautomerEnumerationStatus


def test_enumeration_lists_keys_and_molecules_in_one_order():
    source = M("CC(=O)CC(C)=O")
    before = source.to_smiles()
    found = source.enumerate_tautomers()
    assert source.to_smiles() == before
    keys = found.canonical_smiles()
    assert keys == sorted(keys) and "CC(=O)CC(C)=O" in keys and len(keys) == len(set(keys))
    assert len(found) == found.len() == len(keys) and bool(found) and not found.is_empty()
    assert found.status() is Status.Completed
    assert [m.to_smiles() for m in found] == keys
    assert [m.to_smiles() for m in found.iter()] == keys
    assert [(k, m.to_smiles()) for k, m in found.entries()] == list(zip(keys, keys))
    assert found.modified_atoms() == sorted(found.modified_atoms()) and found.modified_atoms()
    # Every tautomer enumerates back to the same set of keys.
    for molecule in found:
        assert molecule.enumerate_tautomers().canonical_smiles() == keys
    same = source.enumerate_tautomers_with_params(tarvex.TautomerParams(scorer=len))
    assert same.canonical_smiles() == keys


def test_indexing_and_get():
    found = M("CC(=O)CC(C)=O").enumerate_tautomers()
    n = len(found)
    assert found[-1].to_smiles() == found[n - 1].to_smiles()
    assert found[-n].to_smiles() == found[0].to_smiles()
    for index in (n, -n - 1):
        with pytest.raises(IndexError, match="index out of bounds"):
            found[index]
    with pytest.raises(TypeError):
        found["0"]
    assert found.get(n) is None and found.get(0).to_smiles() == found[0].to_smiles()
    with pytest.raises(OverflowError):
        found.get(-1)
    # A molecule handed out is a copy.
    taken = found[0]
    taken.add_hydrogens_()
    assert taken.num_atoms() > found[0].num_atoms()
    assert found[0].to_smiles() == found.canonical_smiles()[0]


LIMITS = [
    # params, status, at most this many entries
    (dict(), Status.Completed, 1000),
    (dict(max_tautomers=2), Status.MaxTautomersReached, 2),
    (dict(max_transforms=0), Status.MaxTransformsReached, 1),
    (dict(max_transforms=1), Status.MaxTransformsReached, 1),
]


@pytest.mark.parametrize("settings,status,most", LIMITS)
def test_limits_stop_the_run_with_their_status(settings, status, most):
    found = M("CC(=O)CC(C)=O").enumerate_tautomers_with_params(tarvex.TautomerParams(**settings))
    assert found.status() is status and 1 <= len(found) <= most
    assert M("CC(=O)CC(C)=O").enumerate_tautomers(**settings).canonical_smiles() == found.canonical_smiles()


def test_long_conjugated_systems_finish_within_the_limits():
    polyene = "O=C" + "C=C" * 30 + "C"
    found = M(polyene).enumerate_tautomers_with_params(tarvex.TautomerParams(max_tautomers=50))
    assert len(found) <= 50 and found.status() in (Status.Completed, Status.MaxTautomersReached,
                                                     Status.MaxTransformsReached)


def test_no_transform_leaves_the_source_alone():
    found = M("C1CCCCC1").enumerate_tautomers()
    assert found.canonical_smiles() == ["C1CCCCC1"] and found.status() is Status.Completed
    assert found.modified_atoms() == [] and found.modified_bonds() == []


def test_canonical_tautomer_of_an_enumeration():
    for form in ("CC(=O)C=C(C)O", "CC(=O)CC(C)=O"):
        found = M(form).enumerate_tautomers()
        assert found.canonical_tautomer().to_smiles() == "CC(=O)CC(C)=O"
        chosen = found.canonical_tautomer_with_params(tarvex.TautomerParams())
        assert chosen.to_smiles() == "CC(=O)CC(C)=O"
    with pytest.raises(TypeError):
        found.canonical_tautomer_with_params(tarvex.TautomerScoreParams())


def test_wrong_params_and_refused_callbacks():
    with pytest.raises(TypeError):
        M("CC(C)=O").enumerate_tautomers_with_params(tarvex.TautomerScoreParams())
    with pytest.raises(NotImplementedError):
        M("CC(C)=O").enumerate_tautomers_with_params(tarvex.TautomerParams(callback=print))
    with pytest.raises(TypeError):
        tarvex.TautomerEnumeration()

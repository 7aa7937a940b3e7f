"""Molecule.molecular_hash and molecular_hash_with_ranks."""

import pytest

import tarvex
from data_files import DRUGS


def mol(smiles):
    return tarvex.Molecule.from_smiles(smiles)


def test_hash_is_stable_and_unsigned():
    m = mol("CC(=O)Oc1ccccc1C(=O)O")
    first = m.molecular_hash()
    assert first == m.molecular_hash() == mol("CC(=O)Oc1ccccc1C(=O)O").molecular_hash()
    assert 0 <= first < 2**64
    assert first != mol("CC(=O)Oc1ccccc1C(=O)N").molecular_hash()
    assert 0 <= m.molecular_hash_with_ranks(list(range(m.num_atoms()))) < 2**64


def test_hash_ignores_atom_order_over_drugs():
    """Legacy CIP ranks do not depend on the input order, nor does the hash."""
    checked = 0
    with open(DRUGS) as handle:
        for line in handle:
            if checked == 200:
                break
            smiles = line.split("\t")[0]
            try:
                m = mol(smiles)
                shuffled = [mol(s) for s in m.to_random_smiles(2, 7)]
            except ValueError:
                continue
            checked += 1
            for other in shuffled:
                assert m.molecular_hash() == other.molecular_hash(), smiles
    assert checked > 150


def test_hash_failures():
    empty = mol("")
    for call in (empty.molecular_hash, lambda: empty.molecular_hash_with_ranks([])):
        with pytest.raises(tarvex.MoleculeHashError) as excinfo:
            call()
        assert excinfo.value.kind == "EmptyMolecule"
        assert excinfo.value.domain == "molecular_hash"
        assert str(excinfo.value) == "cannot hash an empty molecule"
    three = mol("CCO")
    with pytest.raises(tarvex.MoleculeHashError) as excinfo:
        three.molecular_hash_with_ranks([0, 1])
    error = excinfo.value
    assert error.kind == "RankCount" and (error.actual, error.atom_count) == (2, 3)
    assert str(error) == "molecular hash rank row has length 2, expected 3"
    unprepared = three.to_builder().build()
    with pytest.raises(tarvex.MoleculeHashError) as excinfo:
        unprepared.molecular_hash()
    assert excinfo.value.kind == "MissingPreparedValence"
    assert 0 <= unprepared.molecular_hash_with_ranks([2, 0, 1]) < 2**64
    with pytest.raises(TypeError) as excinfo:
        three.molecular_hash_with_ranks("012")
    assert excinfo.value.__notes__ == ["while processing 'ranks'"]
    with pytest.raises(OverflowError):
        three.molecular_hash_with_ranks([0, -1, 2])
    with pytest.raises(TypeError):
        three.molecular_hash(1)

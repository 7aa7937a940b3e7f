"""Torsion path scores: packing an atom path as the torsion fingerprint does,
and decoding a packed score."""

import pytest

import tarvex
from tarvex import explain_path_score


def mol(smiles):
    return tarvex.Molecule.from_smiles(smiles)


def score_error(call, kind, error_class=tarvex.TopologicalTorsionPathScoreError):
    with pytest.raises(error_class) as excinfo:
        call()
    assert excinfo.value.kind == kind and excinfo.value.domain == "Fingerprint"
    return excinfo.value


def test_butane_path_decodes_to_its_neighbour_counts():
    butane = mol("CCCC")
    score = butane.topological_torsion_path_score([0, 1, 2, 3], 4)
    assert explain_path_score(score) == (("C", 1, 0), ("C", 2, 0), ("C", 2, 0), ("C", 1, 0))
    # The torsion ids of a molecule are the scores of its paths.
    assert butane.topological_torsion_ids() == [score]
    assert butane.topological_torsion_path_score([3, 2, 1, 0], 4) == score


def test_paths_of_a_drug_are_orientation_free_and_match_the_ids():
    m = mol("CC(=O)Nc1ccc(O)cc1")
    ids = set(m.topological_torsion_ids())
    for path in [[0, 1, 3, 4], [1, 3, 4, 5], [4, 5, 6, 7], [3, 4, 10, 9]]:
        forward = m.topological_torsion_path_score(path, 4)
        assert forward == m.topological_torsion_path_score(path[::-1], 4)
        assert forward in ids
    # Only the first `size` atoms are encoded.
    assert (m.topological_torsion_path_score([0, 1, 3, 4, 5, 6], 4)
            == m.topological_torsion_path_score([0, 1, 3, 4], 4))


def test_supplied_codes():
    m = mol("CCCC")
    codes = [33, 34, 34, 33]
    computed = m.topological_torsion_path_score([0, 1, 2, 3], 4)
    assert m.topological_torsion_path_score([0, 1, 2, 3], 4, codes) == computed
    assert m.topological_torsion_path_score([0, 1, 2, 3], 4, []) == computed
    # A palindromic path keeps its order; codes at the far end decide.
    assert m.topological_torsion_path_score([0, 1], 2, [2, 1, 1, 1]) == 1 << 9
    assert m.topological_torsion_path_score([0, 1], 2, [1, 2, 1, 1]) == 1 << 9
    assert m.topological_torsion_path_score([0, 1, 2], 3, [5, 2, 1, 1]) == 4 << 18
    e = score_error(lambda: m.topological_torsion_path_score([0, 1, 2, 3], 4, [0, 34, 34, 33]),
                    "AtomCodeUnderflow")
    assert (e.index, e.code, e.subtract) == (0, 0, 1)
    e = score_error(lambda: m.topological_torsion_path_score([0, 1, 2, 3], 4, [33, 1, 34, 33]),
                    "AtomCodeUnderflow")
    assert e.subtract == 2
    assert m.topological_torsion_path_score([0, 1, 2, 3], 4, [33, 34, 34, 1]) >= 0
    e = score_error(lambda: m.topological_torsion_path_score([0, 1, 2, 3], 4, [1, 2, 3]),
                    "ShortAtomCodes")
    assert (e.actual, e.required) == (3, 4)
    assert str(e) == "atom_codes must contain at least one entry per molecule atom"


def test_path_refusals():
    m = mol("CCCCCCCCCC")
    e = score_error(lambda: m.topological_torsion_path_score([], 0), "ZeroSize")
    assert str(e) == "size must be greater than zero"
    e = score_error(lambda: m.topological_torsion_path_score([0, 1, 2], 4), "ShortPath")
    assert (e.actual, e.required) == (3, 4)
    e = score_error(lambda: m.topological_torsion_path_score([0, 1, 2, 10], 4),
                    "AtomIndexOutOfRange", IndexError)
    assert (e.index, e.atom_count) == (10, 10) and str(e) == "atom index 10 is out of range"
    e = score_error(lambda: m.topological_torsion_path_score(list(range(9)), 9), "PackedCode")
    assert isinstance(e.__cause__, tarvex.FingerprintError)
    eight = m.topological_torsion_path_score(list(range(8)), 8)
    assert eight >> 63 <= 1
    for bad, argument, error in [("0123", "path", TypeError), ([-1], "path", OverflowError)]:
        with pytest.raises(error) as excinfo:
            m.topological_torsion_path_score(bad, 1)
        assert f"while processing '{argument}'" in excinfo.value.__notes__
    with pytest.raises(OverflowError):
        m.topological_torsion_path_score([0], -1)


def test_explain_path_score():
    assert explain_path_score(0) == (("B", 1, 0), ("B", 2, 0), ("B", 2, 0), ("B", 1, 0))
    assert explain_path_score(0, 0) == ()
    assert explain_path_score(0b1_10_011, size=1) == (("C", 4, 2),)
    ten = explain_path_score(1 << 63, 10)
    assert ten[7] == ("B", 3, 0) and ten[8] == ("B", 2, 0) and ten[9] == ("B", 1, 0)
    assert explain_path_score(2**64 - 1, 2)[0] == ("*", 8, 3)
    with pytest.raises(OverflowError):
        explain_path_score(2**64)
    with pytest.raises(OverflowError):
        explain_path_score(-1)
    assert len(explain_path_score(0, 1 << 20)) == 1 << 20
    for size in [(1 << 20) + 1, 2**64 - 1]:
        with pytest.raises(OverflowError) as excinfo:
            explain_path_score(0, size)
        assert "while processing 'size'" in excinfo.value.__notes__

"""Atom-pair fingerprints from Python: the parameter classes, the atom-code
classes and the methods of Molecule."""

import numpy
import pytest

import tarvex
from tarvex import AtomCodeExplanation, AtomPairFingerprintParams, AtomPairParams


def mol(smiles):
    return tarvex.Molecule.from_smiles(smiles)


def test_params_defaults_texts_and_json_round_trip():
    p = AtomPairParams()
    assert (p.min_distance, p.max_distance, p.include_chirality, p.use_2d, p.count_simulation,
            p.fp_size, p.bits_per_feature, p.count_bounds) == (1, 30, False, True, True, 2048, 1,
                                                                [1, 2, 4, 8])
    assert p.info_string() == "AtomPairArguments use2D=1 minDistance=1 maxDistance=30"
    assert p.to_json() == (
        '{"type":"AtomPairArguments","use2D":"true","minDistance":"1","maxDistance":"30",'
        '"countSimulation":"true","fpSize":"2048","numBitsPerFeature":"1",'
        '"includeChirality":"false","countBounds":["1","2","4","8"]}')
    q = AtomPairParams(min_distance=5, max_distance=2, use_2d=False, count_bounds=(8, 4))
    assert q.count_bounds == [8, 4]
    back = p.with_json(q.to_json())
    assert type(back) is AtomPairParams and back.to_json() == q.to_json()
    with pytest.raises(tarvex.FingerprintJsonError) as excinfo:
        p.with_json('{"countBounds":[[]]}')
    assert excinfo.value.kind == "Invalid"


def test_assignments_follow_the_constructor():
    p = AtomPairParams()
    p.count_bounds = []
    assert p.count_bounds == []
    p.count_bounds = None
    assert p.count_bounds == [1, 2, 4, 8]
    p.fp_size = True
    assert p.fp_size == 1
    p.use_2d = numpy.bool_(False)
    assert p.use_2d is False
    for field, value, error, text in [
        ("fp_size", 2**32, OverflowError, "out of range integral type conversion attempted"),
        ("use_2d", 1, TypeError, "'int' object is not an instance of 'bool'"),
        ("count_bounds", {1}, TypeError, None),
    ]:
        with pytest.raises(error) as excinfo:
            setattr(p, field, value)
        if text:
            assert str(excinfo.value) == text
        assert "while processing 'value'" in excinfo.value.__notes__
    assert (p.fp_size, p.use_2d, p.count_bounds) == (1, False, [1, 2, 4, 8])
    f = AtomPairFingerprintParams()
    assert f.generator.max_distance == 30 and f.atom_invariants_generator is None
    f.generator = AtomPairParams(fp_size=1024)
    f.atom_invariants_generator = tarvex.AtomPairAtomInvariantsGenerator(include_chirality=True)
    assert f.generator.fp_size == 1024
    assert f.atom_invariants_generator.include_chirality is True
    f.generator = None
    assert f.generator.fp_size == 2048
    with pytest.raises(TypeError, match="'AtomPairParams'"):
        f.generator = tarvex.TopologicalTorsionParams()


@pytest.mark.parametrize("code,chirality,expected", [
    (0, False, ("B", 0, 0, None)),
    (602, False, ("N", 2, 3, None)),
    (602, True, ("N", 2, 3, "R")),
    (480, False, ("*", 0, 0, None)),
    (1 << 40, False, ("B", 0, 0, None)),
    (1536, False, ("B", 0, 0, None)),
    (2 << 9, True, ("B", 0, 0, "S")),
    (0, True, ("B", 0, 0, "")),
])
def test_atom_code_explanation(code, chirality, expected):
    e = AtomCodeExplanation.from_code(code, include_chirality=chirality)
    assert (e.symbol(), e.branch_count(), e.pi_electrons(), e.chirality()) == expected


def test_atom_code_explanation_errors():
    with pytest.raises(tarvex.AtomCodeExplanationError) as excinfo:
        AtomCodeExplanation.from_code(1536, include_chirality=True)
    assert isinstance(excinfo.value, KeyError)
    assert excinfo.value.args == (3,)
    assert (excinfo.value.domain, excinfo.value.kind, excinfo.value.code) == (
        "Fingerprint", "UnknownChirality", 3)
    with pytest.raises(OverflowError) as excinfo:
        AtomCodeExplanation.from_code(-1)
    assert "while processing 'code'" in excinfo.value.__notes__
    with pytest.raises(TypeError) as excinfo:
        AtomCodeExplanation.from_code(0, branch_subtract="x")
    assert "while processing 'branch_subtract'" in excinfo.value.__notes__
    with pytest.raises(TypeError):
        AtomCodeExplanation()


def test_atom_pairs_parameters():
    P = tarvex.AtomPairsParameters
    assert P.version() == "1.1.0"
    assert [P.num_type_bits(), P.num_pi_bits(), P.num_branch_bits(), P.num_chiral_bits(),
            P.code_size(), P.num_path_bits(), P.max_path_length(),
            P.num_atom_pair_fingerprint_bits()] == [4, 2, 3, 2, 9, 5, 31, 23]
    types = P.atom_types()
    assert types == [5, 6, 7, 8, 9, 14, 15, 16, 17, 33, 34, 35, 51, 52, 53, 0]
    types.append(99)
    assert len(P.atom_types()) == 16
    with pytest.raises(TypeError):
        P()


PAIRS = [
    ("fingerprint_atom_pair", tarvex.Fingerprint),
    ("fingerprint_atom_pair_sparse", tarvex.SparseBitFingerprint),
    ("fingerprint_atom_pair_count", tarvex.SparseCountFingerprint32),
    ("fingerprint_atom_pair_sparse_count", tarvex.SparseCountFingerprint),
]


@pytest.mark.parametrize("name,result_class", PAIRS)
def test_plain_forms_equal_their_twins(name, result_class):
    m = mol("CN1C=NC2=C1C(=O)N(C(=O)N2C)C")
    plain = getattr(m, name)()
    assert type(plain) is result_class
    twin = getattr(m, name + "_with_params")(AtomPairFingerprintParams(), None)
    read = (lambda r: r.nonzero_elements()) if hasattr(plain, "nonzero_elements") else (
        lambda r: r.on_bits())
    assert read(twin) == read(plain)
    bad = AtomPairFingerprintParams(generator=AtomPairParams(min_distance=5, max_distance=2))
    with pytest.raises(tarvex.AtomPairReadError) as excinfo:
        getattr(m, name + "_with_params")(bad, None)
    assert excinfo.value.kind == "Generator" and "bad distances provided" in str(excinfo.value)


def test_ethane_has_one_pair():
    counts = mol("CC").fingerprint_atom_pair_sparse_count().nonzero_elements()
    assert list(counts.values()) == [1]
    (pair,) = counts
    carbon = (1 << 5) | 1  # one neighbour, sp3 carbon
    assert pair == 1 | carbon << 5 | carbon << 14


def test_without_prepared_valence():
    with pytest.raises(tarvex.AtomPairReadError) as excinfo:
        mol("CCO").to_builder().build().fingerprint_atom_pair()
    assert excinfo.value.kind == "Preparation"
    assert str(excinfo.value).startswith("AtomPair preparation failed: ")


def test_with_atom_pair_atom_code():
    m = mol("CC(=O)O")
    result = m.with_atom_pair_atom_code(1)
    assert type(result) is tarvex.AtomPairAtomCodeResult
    explained = AtomCodeExplanation.from_code(result.code)
    assert explained.symbol() == "C" and explained.branch_count() == 3
    assert result.code < 512
    assert result.molecule is not result.molecule
    assert result.molecule.to_smiles() == m.to_smiles()
    assert m.with_atom_pair_atom_code(1, 5).code & 7 == 0
    assert m.with_atom_pair_atom_code(atom_id=0, branch_subtract=1).code & 7 == 0
    with pytest.raises(tarvex.OperationError) as excinfo:
        m.with_atom_pair_atom_code(4)
    assert excinfo.value.kind == "AtomCode"
    with pytest.raises(OverflowError) as excinfo:
        m.with_atom_pair_atom_code(-1)
    assert "while processing 'atom_id'" in excinfo.value.__notes__
    with pytest.raises(AttributeError):
        result.code = 1

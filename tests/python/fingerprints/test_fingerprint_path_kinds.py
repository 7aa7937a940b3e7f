"""Layered, pattern, topological path, MACCS and Avalon fingerprints from
Python: the settings classes, the methods of Molecule and the query
functions."""

import math

import pytest

import tarvex
from tarvex import (
    LayeredFingerprintParams,
    MaccsFingerprintParams,
    PatternFingerprintParams,
    TopologicalFingerprintOutputRequest,
    TopologicalFingerprintParams,
)


def mol(smiles):
    return tarvex.Molecule.from_smiles(smiles)


ASPIRIN = "CC(=O)Oc1ccccc1C(=O)O"


def test_settings_defaults_and_values_are_kept_unjudged():
    p = LayeredFingerprintParams()
    assert (p.layers, p.min_path, p.max_path, p.fp_size, p.atom_counts, p.set_only_bits,
            p.branched_paths, p.from_atoms) == (4294967295, 1, 7, 2048, None, None, True, None)
    assert LayeredFingerprintParams(from_atoms=[]).from_atoms == []
    t = TopologicalFingerprintParams(min_path=5, max_path=2, target_density=1)
    assert (t.min_path, t.max_path, t.target_density) == (5, 2, 1.0)
    t.target_density = float("nan")
    assert math.isnan(t.target_density)
    assert MaccsFingerprintParams(n_bits=2**40).n_bits == 2**40
    assert PatternFingerprintParams(n_bits=2**40).n_bits == 2**40
    assert TopologicalFingerprintOutputRequest(atom_bits=True).bit_info is False
    mask = tarvex.Fingerprint.from_on_bits(1024, [3])
    p.set_only_bits = mask
    assert p.set_only_bits.on_bits() == [3] and p.set_only_bits is not p.set_only_bits
    for build, error in [
        (lambda: LayeredFingerprintParams(layers=-1), OverflowError),
        (lambda: LayeredFingerprintParams(layers=2**32), OverflowError),
        (lambda: TopologicalFingerprintParams(use_hs=1), TypeError),
        (lambda: TopologicalFingerprintParams(target_density="x"), TypeError),
        (lambda: LayeredFingerprintParams(set_only_bits=[1]), TypeError),
        (lambda: LayeredFingerprintParams(min_path=None), TypeError),
    ]:
        with pytest.raises(error):
            build()


def test_flag_masks():
    layers = tarvex.LayeredFingerprintLayers.from_bits_retain(0xFF0F8000)
    assert layers.bits() == 4279205888
    with pytest.raises(OverflowError):
        tarvex.LayeredFingerprintLayers.from_bits_retain(2**32)
    with pytest.raises(TypeError):
        tarvex.LayeredFingerprintLayers()


@pytest.mark.parametrize("plain,twin,params", [
    ("fingerprint_layered", "fingerprint_layered_with_params", LayeredFingerprintParams),
    ("fingerprint_pattern", "fingerprint_pattern_with_params", PatternFingerprintParams),
    ("fingerprint_topological", "fingerprint_topological_with_params",
     TopologicalFingerprintParams),
    ("fingerprint_maccs", "fingerprint_maccs_with_params", MaccsFingerprintParams),
])
def test_plain_forms_equal_their_twins(plain, twin, params):
    m = mol(ASPIRIN)
    a = getattr(m, plain)()
    b = getattr(m, twin)(params())
    assert type(a) is tarvex.Fingerprint and a.on_bits() == b.on_bits() and len(a.on_bits()) > 0


def test_maccs_projection_of_the_raw_keys():
    for smiles in [ASPIRIN, "C1CCCCC1N", "[Na+].[Cl-]", ""]:
        m = mol(smiles)
        keys, raw = m.fingerprint_maccs(), m.fingerprint_maccs_raw()
        assert keys.n_bits() == 166 and raw.n_bits() == 167
        assert 0 not in raw.on_bits()
        assert [b + 1 for b in keys.on_bits()] == raw.on_bits()
    with pytest.raises(tarvex.MaccsFingerprintError) as excinfo:
        mol("C").fingerprint_maccs_with_params(MaccsFingerprintParams(n_bits=2**32 + 166))
    assert excinfo.value.kind == "UnsupportedOption"
    assert excinfo.value.option == "MaccsFingerprintParams.n_bits"


@pytest.mark.parametrize("keywords,reason", [
    ({"min_path": 0}, "minPath==0"),
    ({"min_path": 3, "max_path": 2}, "maxPath<minPath"),
    ({"fp_size": 0}, "fpSize==0"),
    ({"from_atoms": [99]}, "fromAtoms contains atom index out of range"),
    ({"atom_counts": [0]}, "bad atomCounts size"),
    ({"set_only_bits": tarvex.Fingerprint.from_on_bits(1024, [])}, "bad setOnlyBits size"),
])
def test_layered_refusals(keywords, reason):
    with pytest.raises(tarvex.LayeredFingerprintError) as excinfo:
        mol(ASPIRIN).fingerprint_layered_with_params(LayeredFingerprintParams(**keywords))
    e = excinfo.value
    assert (e.kind, e.reason, str(e), e.domain) == ("InvalidArguments", reason, reason,
                                                     "Fingerprint")


@pytest.mark.parametrize("keywords,reason", [
    ({"num_bits_per_feature": 0}, "nBitsPerHash==0"),
    ({"target_density": -1.0}, "tgtDensity must be finite and non-negative"),
    ({"target_density": float("inf")}, "tgtDensity must be finite and non-negative"),
    ({"atom_invariants": [1]}, "bad atomInvariants size"),
])
def test_topological_refusals(keywords, reason):
    with pytest.raises(tarvex.TopologicalFingerprintError) as excinfo:
        mol(ASPIRIN).fingerprint_topological_with_params(TopologicalFingerprintParams(**keywords))
    assert excinfo.value.kind == "InvalidArguments" and excinfo.value.reason == reason


def test_pattern_refusals():
    m = mol(ASPIRIN)
    with pytest.raises(tarvex.PatternFingerprintError) as excinfo:
        m.fingerprint_pattern_with_params(PatternFingerprintParams(n_bits=0))
    assert excinfo.value.kind == "EmptyFingerprint"
    with pytest.raises(tarvex.PatternFingerprintError) as excinfo:
        m.fingerprint_pattern_with_params(PatternFingerprintParams(n_bits=2**32))
    assert excinfo.value.kind == "InvalidArguments"
    assert excinfo.value.reason == "Pattern n_bits exceeds source unsigned int width"
    assert str(excinfo.value) == "invalid fingerprint arguments: " + excinfo.value.reason
    with pytest.raises(TypeError) as excinfo:
        m.fingerprint_layered_with_params(PatternFingerprintParams())
    assert "while processing 'params'" in excinfo.value.__notes__


def test_outputs():
    m = mol(ASPIRIN)
    plain = m.fingerprint_layered_with_output()
    assert type(plain) is tarvex.LayeredFingerprintResult and plain.atom_counts() is None
    counted = m.fingerprint_layered_with_output_with_params(
        LayeredFingerprintParams(atom_counts=[0] * m.num_atoms()))
    assert len(counted.atom_counts()) == m.num_atoms() and sum(counted.atom_counts()) > 0
    assert counted.fingerprint().on_bits() == m.fingerprint_layered().on_bits()
    bare = m.fingerprint_topological_with_output()
    with pytest.raises(tarvex.TopologicalFingerprintError) as excinfo:
        bare.atom_bits()
    assert excinfo.value.kind == "OutputNotRequested"
    full = m.fingerprint_topological_with_output_with_params(
        TopologicalFingerprintParams(), TopologicalFingerprintOutputRequest(atom_bits=True,
                                                                            bit_info=True))
    assert len(full.atom_bits()) == m.num_atoms() and full.bit_info()
    assert full.fingerprint().on_bits() == m.fingerprint_topological().on_bits()


def test_avalon_settings_flags_and_bits():
    p = tarvex.AvalonFingerprintParams()
    assert (p.n_bits, p.is_query, p.bit_flags) == (512, False, 0xF07FFF)
    assert tarvex.AvalonFingerprintFlags.from_bits_retain(0x00800001).bits() == 0x00800001
    m = mol(ASPIRIN)
    plain = m.fingerprint_avalon()
    assert plain.n_bits() == 512 and plain.on_bits()
    assert plain.on_bits() == m.fingerprint_avalon_with_params(p).on_bits()
    query = m.fingerprint_avalon_with_params(tarvex.AvalonFingerprintParams(is_query=True))
    assert set(query.on_bits()) < set(plain.on_bits())
    narrow = m.fingerprint_avalon_with_params(tarvex.AvalonFingerprintParams(n_bits=12))
    assert narrow.n_bits() == 12 and max(narrow.on_bits()) < 8
    none = m.fingerprint_avalon_with_params(tarvex.AvalonFingerprintParams(bit_flags=0))
    assert none.on_bits() == []
    # A scaffold's query bits are among the bits of the molecule.
    scaffold = mol("O=C(O)c1ccccc1").fingerprint_avalon_with_params(
        tarvex.AvalonFingerprintParams(is_query=True))
    assert set(scaffold.on_bits()) <= set(plain.on_bits())


@pytest.mark.parametrize("fields, reason", [
    ({"n_bits": 7, "bit_flags": 0x8000}, "Avalon n_bits must be at least 8"),
    ({"bit_flags": 0x8000}, "Avalon bit_flags contains undefined source bits"),
    ({"bit_flags": 0x01000000}, "Avalon bit_flags contains undefined source bits"),
])
def test_avalon_refuses_bad_settings(fields, reason):
    with pytest.raises(tarvex.AvalonFingerprintError) as excinfo:
        mol("CCO").fingerprint_avalon_with_params(tarvex.AvalonFingerprintParams(**fields))
    assert str(excinfo.value) == "invalid Avalon parameters: " + reason
    assert excinfo.value.kind == "InvalidArguments" and excinfo.value.reason == reason
    assert isinstance(excinfo.value.__cause__, tarvex.AvalonEngineError)


def test_avalon_conversion_failures_are_typed():
    crowded = mol("[U]" + "(Cl)" * 20 + "Cl")
    with pytest.raises(tarvex.AvalonFingerprintError) as excinfo:
        crowded.fingerprint_avalon()
    assert str(excinfo.value) == (
        "Avalon conversion failed: Avalon neighbourhood capacity exceeded at atom 1")
    assert excinfo.value.kind == "Conversion"
    with pytest.raises(TypeError):
        mol("CCO").fingerprint_avalon_with_params(tarvex.MaccsFingerprintParams())


# ---- query fingerprints ---------------------------------------------------------------


def test_query_functions():
    q = tarvex.parse_smarts("c1ccccc1C(=O)[O,N]")
    a = tarvex.fingerprint_pattern_query(q)
    assert a.on_bits() == tarvex.fingerprint_pattern_query_with_params(
        q, PatternFingerprintParams()).on_bits()
    layered = tarvex.fingerprint_layered_query_with_params(q, LayeredFingerprintParams())
    out = tarvex.fingerprint_layered_query_with_output_with_params(q, LayeredFingerprintParams())
    assert out.atom_counts() is None and out.fingerprint().on_bits() == layered.on_bits()
    topo = tarvex.fingerprint_topological_query_with_params(q, TopologicalFingerprintParams())
    none = tarvex.fingerprint_topological_query_with_output_with_params(
        q, TopologicalFingerprintParams(), TopologicalFingerprintOutputRequest())
    assert none.fingerprint().on_bits() == topo.on_bits()
    with pytest.raises(tarvex.TopologicalFingerprintError):
        none.bit_info()
    both = tarvex.fingerprint_topological_query_with_output_with_params(
        q, TopologicalFingerprintParams(),
        TopologicalFingerprintOutputRequest(atom_bits=True, bit_info=True))
    assert both.atom_bits() is not None and both.bit_info() is not None
    # The query's screening bits are a subset of a matching molecule's.
    target = mol("c1ccccc1C(=O)OC")
    assert set(layered.on_bits()) <= set(target.fingerprint_layered().on_bits())
    assert set(a.on_bits()) <= set(target.fingerprint_pattern().on_bits())


@pytest.mark.parametrize("query", ["c1ccccc1", tarvex.Molecule.from_smiles("CC"), None])
def test_query_functions_refuse_other_arguments(query):
    with pytest.raises(TypeError) as excinfo:
        tarvex.fingerprint_pattern_query(query)
    assert "QueryGraph" in str(excinfo.value)
    assert "while processing 'query'" in excinfo.value.__notes__


def test_query_refusals():
    q = tarvex.parse_smarts("CC")
    with pytest.raises(tarvex.LayeredFingerprintError) as excinfo:
        tarvex.fingerprint_layered_query_with_params(q, LayeredFingerprintParams(min_path=0))
    assert excinfo.value.reason == "minPath==0"
    with pytest.raises(tarvex.LayeredFingerprintError) as excinfo:
        tarvex.fingerprint_layered_query_with_params(q, LayeredFingerprintParams(from_atoms=[2]))
    assert excinfo.value.reason == "fromAtoms contains atom index out of range"

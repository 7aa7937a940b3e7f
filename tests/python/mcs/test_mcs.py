"""Maximum common substructure from Python: the settings classes, the result,
the two search functions and their keyword form, and hostile inputs."""

import subprocess
import sys
import textwrap

import pytest

import tarvex

import data_files

M = tarvex.Molecule.from_smiles


def series(*smiles):
    return [M(text) for text in smiles]


# ---- settings ---------------------------------------------------------------------------

def test_default_settings_read_back_and_render():
    params = tarvex.McsParameters()
    assert (params.store_all, params.maximize_bonds, params.threshold, params.timeout,
            params.verbose, params.initial_seed) == (False, True, 1.0, 0, False, "")
    assert params.atom_comparator is tarvex.McsAtomComparator.Elements
    assert params.bond_comparator is tarvex.McsBondComparator.Order
    assert repr(tarvex.McsAtomCompareParameters()) == (
        "McsAtomCompareParameters(McsAtomCompareParameters { match_valences: false, "
        "match_chiral_tag: false, match_formal_charge: false, ring_matches_ring_only: false, "
        "complete_rings_only: false, match_isotope: false, max_distance: -1.0 })")
    assert repr(tarvex.McsBondCompareParameters()) == (
        "McsBondCompareParameters(McsBondCompareParameters { ring_matches_ring_only: false, "
        "complete_rings_only: false, match_fused_rings: false, match_fused_rings_strict: false, "
        "match_stereo: false })")
    text = repr(params)
    assert text.startswith("McsParameters(McsParameters { store_all: false, maximize_bonds: true, "
                           "threshold: 1.0, timeout: 0, verbose: false, ")
    assert "atom_comparator: AtomCompareElements, bond_comparator: BondCompareOrder, " \
           "initial_seed: \"\" })" in text


@pytest.mark.parametrize("value, shown", [
    (5, "5.0"), (True, "1.0"), (1e16, "1e16"), (1e-5, "1e-5"), (float("nan"), "NaN"),
    (float("inf"), "inf"), (-0.5, "-0.5"), (0.0001, "0.0001"),
])
def test_max_distance_converts_and_renders(value, shown):
    params = tarvex.McsAtomCompareParameters(max_distance=value)
    assert isinstance(params.max_distance, float)
    assert f"max_distance: {shown} }}" in repr(params)


@pytest.mark.parametrize("make", [
    lambda: tarvex.McsAtomCompareParameters(match_valences=1),
    lambda: tarvex.McsAtomCompareParameters(max_distance=None),
    lambda: tarvex.McsBondCompareParameters(match_stereo=0),
    lambda: tarvex.McsParameters(atom_comparator=1),
    lambda: tarvex.McsParameters(atom_comparator=None),
    lambda: tarvex.McsParameters(atom_comparator=tarvex.McsBondComparator.Any),
    lambda: tarvex.McsParameters(atom_compare_parameters=tarvex.McsBondCompareParameters()),
    lambda: tarvex.McsParameters(initial_seed=b"CC"),
    lambda: tarvex.McsParameters(store_all=1),
])
def test_wrong_types_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize("text", ["Elements", "AnyHeavyAtom", " any", "any-heavy-atom", ""])
def test_unknown_comparator_names_are_refused(text):
    with pytest.raises(ValueError) as caught:
        tarvex.McsParameters(atom_comparator=text)
    assert str(caught.value) == (f"invalid McsAtomComparator string \"{text}\"; expected one of: "
                                 "any, elements, isotopes, any_heavy_atom")


def test_comparator_names_and_timeout_range():
    params = tarvex.McsParameters(atom_comparator="any_heavy_atom", bond_comparator="order_exact")
    assert params.atom_comparator is tarvex.McsAtomComparator.AnyHeavyAtom
    assert params.bond_comparator is tarvex.McsBondComparator.OrderExact
    assert tarvex.McsParameters(timeout=4294967295).timeout == 4294967295
    for bad in (4294967296, -1):
        with pytest.raises(OverflowError):
            tarvex.McsParameters(timeout=bad)
    assert tarvex.McsParameters(threshold=1.5).threshold == 1.5


def test_failed_assignment_leaves_the_object_and_nested_copies_are_values():
    params = tarvex.McsParameters(timeout=3)
    with pytest.raises(OverflowError):
        params.timeout = -1
    assert params.timeout == 3
    atoms = tarvex.McsAtomCompareParameters(complete_rings_only=True)
    params.atom_compare_parameters = atoms
    assert params.atom_compare_parameters.complete_rings_only
    assert not params.atom_compare_parameters.ring_matches_ring_only
    params.atom_compare_parameters = None
    assert not params.atom_compare_parameters.complete_rings_only
    other = tarvex.McsParameters(store_all=True)
    params._configuration_replace(other)
    assert params.store_all and not other.store_all and other.timeout == 3


# ---- searching --------------------------------------------------------------------------

def test_common_core_and_result_values():
    inputs = series("c1ccccc1CCN", "c1ccccc1CCO", "Nc1ccccc1CC")
    before = [m.to_smiles() for m in inputs]
    result = tarvex.maximum_common_substructure(inputs)
    assert (result.atom_count, result.bond_count, result.completed) == (8, 8, True)
    assert repr(result) == "McsResult(atom_count=8, bond_count=8, completed=true)"
    pattern = tarvex.parse_smarts(result.smarts)
    assert all(m.has_substruct_match(pattern) for m in inputs)
    first, second = result.query, result.query
    assert first is not second and first.num_atoms() == 8
    assert result.degenerate == {}
    assert [m.to_smiles() for m in inputs] == before
    with pytest.raises(AttributeError):
        result.smarts = "C"
    with pytest.raises(TypeError):
        tarvex.McsResult()


def test_keyword_form_and_with_params_agree():
    inputs = series("c1ccccc1C=CC", "c1ccccc1CCC")
    exact = tarvex.maximum_common_substructure_with_params(
        inputs, tarvex.McsParameters(bond_comparator="order_exact"))
    keyword = tarvex.maximum_common_substructure(inputs, bond_comparator="order_exact")
    assert (exact.bond_count, keyword.bond_count) == (7, 7)
    assert tarvex.maximum_common_substructure(inputs=inputs).bond_count == 7


def test_threshold_and_store_all():
    inputs = series("c1ccccc1CCCCO", "c1ccccc1CCCCO", "CCCCO")
    assert tarvex.maximum_common_substructure(inputs).bond_count == 4
    share = tarvex.maximum_common_substructure(inputs, threshold=0.6)
    assert share.bond_count == 11
    pattern = tarvex.parse_smarts(share.smarts)
    assert sum(m.has_substruct_match(pattern) for m in inputs) == 2
    # Zero, a negative share and NaN ask for the fewest inputs there can be.
    for low in (0.0, -3.0, float("nan")):
        assert tarvex.maximum_common_substructure(inputs, threshold=low).smarts == share.smarts
    kept = tarvex.maximum_common_substructure(series("NCCO", "NCC.CCO"), store_all=True)
    assert kept.query is None and kept.smarts == ""
    assert list(kept.degenerate) == sorted(kept.degenerate) and len(kept.degenerate) == 2


@pytest.mark.parametrize("inputs, kind, message", [
    ([], "State", "MCS requires at least two inputs, received 0"),
    (["CCO"], "State", "MCS requires at least two inputs, received 1"),
])
def test_too_few_inputs(inputs, kind, message):
    with pytest.raises(tarvex.McsError) as caught:
        tarvex.maximum_common_substructure(series(*inputs))
    assert (caught.value.kind, caught.value.domain, str(caught.value)) == (kind, "mcs", message)


@pytest.mark.parametrize("options, kind, start", [
    ({"threshold": 1.5}, "State", "MCS threshold must be at most 1.0"),
    ({"initial_seed": "C("}, "InitialSeedParse", "invalid MCS initial SMARTS: "),
    ({"max_distance": 0.5}, "State", "left MCS target has no 3D conformer"),
])
def test_search_errors(options, kind, start):
    with pytest.raises(tarvex.McsError) as caught:
        tarvex.maximum_common_substructure(series("CCO", "CCN"), **options)
    assert caught.value.kind == kind and str(caught.value).startswith(start)


def test_hostile_inputs_raise_typed_errors():
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        tarvex.maximum_common_substructure("CCO")
    with pytest.raises(TypeError):
        tarvex.maximum_common_substructure(42)
    with pytest.raises(TypeError):
        tarvex.maximum_common_substructure([M("CC"), "CC"])
    with pytest.raises(TypeError):
        tarvex.maximum_common_substructure_with_params(series("CC", "CC"), None)
    with pytest.raises(TypeError):
        tarvex.maximum_common_substructure({M("CC"), })
    empty = tarvex.maximum_common_substructure(series("", ""))
    assert (empty.atom_count, empty.query, empty.smarts) == (0, None, "")
    disjoint = tarvex.maximum_common_substructure(series("CC", "NN"))
    assert disjoint.atom_count == 0 and disjoint.completed
    nothing = tarvex.maximum_common_substructure(series("[13CH4]", "[14CH4]"),
                                                 atom_comparator="isotopes")
    assert nothing.atom_count == 0
    same = M("c1ccccc1O")
    many = tarvex.maximum_common_substructure([same] * 1000)
    assert (many.atom_count, many.bond_count) == (7, 7)


# Two cyclic peptides whose MCS takes far longer than a second to complete.
PEPTIDE_A = ("CC(C)C[C@@H]1NC(=O)[C@H](Cc2ccccc2)NC(=O)[C@@H](CCCN)NC(=O)[C@H](C(C)C)NC(=O)"
             "[C@@H]2CCCN2C(=O)[C@H](CC(C)C)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CCCN)NC(=O)"
             "[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O")
PEPTIDE_B = ("CC[C@H](C)[C@@H]1NC(=O)[C@H](Cc2ccc(O)cc2)NC(=O)[C@@H](CCCCN)NC(=O)"
             "[C@H](CC(C)C)NC(=O)[C@@H]2CCCN2C(=O)[C@H](CCC(N)=O)NC(=O)[C@@H](Cc2ccccc2)"
             "NC(=O)[C@H](CO)NC(=O)[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O")


def test_time_out_returns_best_so_far():
    inputs = series(PEPTIDE_A, PEPTIDE_B)
    result = tarvex.maximum_common_substructure(inputs, timeout=1)
    assert not result.completed and result.bond_count > 60
    assert "completed=false" in repr(result)
    pattern = tarvex.parse_smarts(result.smarts)
    assert all(m.has_substruct_match(pattern) for m in inputs)


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_ctrl_c_stops_a_loop_of_searches():
    # In a child whose Ctrl-C is the interpreter's own (a shell that starts
    # the tests in the background ignores SIGINT). The interrupt is sent from
    # another process, as a terminal would: the search holds the interpreter
    # lock. The search stops at once and raises KeyboardInterrupt, so the
    # loop ends with it; the interpreter's handler is back afterwards.
    code = textwrap.dedent(f"""
        import os, signal, subprocess, tarvex
        signal.signal(signal.SIGINT, signal.default_int_handler)
        inputs = [tarvex.Molecule.from_smiles(text) for text in ({PEPTIDE_A!r}, {PEPTIDE_B!r})]
        sender = subprocess.Popen(["sh", "-c", f"sleep 0.5; kill -INT {{os.getpid()}}"])
        finished = 0
        try:
            for _ in range(3):
                tarvex.maximum_common_substructure(inputs, timeout=5)
                finished += 1
            print("not interrupted", finished)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", finished)
        sender.wait()
        print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)
        print(tarvex.maximum_common_substructure(inputs[:1] * 2).completed)
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["KeyboardInterrupt 0", "True", "True"]


def test_comparator_conversion_edges():
    class Text(str):
        pass

    params = tarvex.McsParameters(atom_comparator=Text("isotopes"))
    assert params.atom_comparator is tarvex.McsAtomComparator.Isotopes
    with pytest.raises(UnicodeEncodeError):
        tarvex.McsParameters(atom_comparator="\udcff")
    with pytest.raises(TypeError, match="expected McsBondComparator or str"):
        tarvex.McsParameters(bond_comparator=1)
    with pytest.raises(ValueError, match='string "Order"'):
        params.bond_comparator = "Order"
    assert params.bond_comparator is tarvex.McsBondComparator.Order


def test_initial_seed_errors_keep_their_cause():
    with pytest.raises(tarvex.McsError) as caught:
        tarvex.maximum_common_substructure(series("CCO", "CCN"), initial_seed="C(")
    assert isinstance(caught.value.__cause__, tarvex.SmartsParseError)


def test_every_match_of_the_initial_seed_is_a_seed():
    # The 1,100 ethenes come first in the smaller input and match in no
    # target: only the seed inside the ethylene glycol, past the 1,000th
    # match, passes and grows to it.
    for copies in (1, 1100):
        inputs = series(".".join(["C=C"] * copies) + ".OCCO", "OCCOC." + ".".join(["CC"] * copies))
        result = tarvex.maximum_common_substructure(inputs, initial_seed="C~C")
        assert (result.atom_count, result.bond_count) == (4, 3)


# ---- bad input --------------------------------------------------------------------------

def drugs(count):
    out = []
    with open(data_files.DRUGS) as lines:
        for line in lines:
            try:
                out.append(M(line.split()[0]))
            except tarvex.SmilesError:
                continue
            if len(out) == count:
                break
    return out


@pytest.mark.parametrize("inputs, options, size", [
    # Empty molecules: the first input with atoms is the query, within the
    # share the threshold leaves.
    (["", ""], {}, (0, 0)),
    (["", "CCO"], {}, (0, 0)),
    (["", "", "CCO", "CCO"], {"threshold": 0.5}, (3, 2)),
    (["CCO", "", "OCC"], {"threshold": 0.6}, (3, 2)),
    # Comparators and rules nothing satisfies.
    (["[13CH4]", "[14CH4]"], {"atom_comparator": "isotopes"}, (0, 0)),
    (["CC", "NN"], {}, (0, 0)),
    (["C=C", "CC"], {"bond_comparator": "order_exact"}, (1, 0)),
    (["C1CC1", "CCC"],
     {"atom_compare_parameters": tarvex.McsAtomCompareParameters(ring_matches_ring_only=True)},
     (0, 0)),
    (["C1CCCCC1", "CCCCCC"],
     {"bond_compare_parameters": tarvex.McsBondCompareParameters(complete_rings_only=True)},
     (0, 0)),
    (["C[C@H](N)O", "C[C@@H](N)O"],
     {"atom_compare_parameters": tarvex.McsAtomCompareParameters(match_chiral_tag=True)}, (3, 2)),
    (["CC", "CC"], {"initial_seed": "[#7]"}, (1, 0)),
])
def test_empty_inputs_and_comparators_that_match_nothing(inputs, options, size):
    result = tarvex.maximum_common_substructure(series(*inputs), **options)
    assert (result.atom_count, result.bond_count) == size and result.completed
    assert (result.query is None) == (result.atom_count == 0)
    if result.query is not None:
        pattern = tarvex.parse_smarts(result.smarts)
        assert sum(m.has_substruct_match(pattern) for m in series(*inputs)) >= 1


def test_one_and_a_thousand_different_molecules():
    molecules = drugs(1000)
    assert len(molecules) == 1000
    for few in (molecules[:1], []):
        with pytest.raises(tarvex.McsError, match="at least two inputs"):
            tarvex.maximum_common_substructure(few)
    result = tarvex.maximum_common_substructure(molecules, timeout=30)
    assert result.completed
    if result.query is not None:
        pattern = tarvex.parse_smarts(result.smarts)
        assert all(m.has_substruct_match(pattern) for m in molecules)
    # A thousand analogues of which half carry a ring.
    chains = [M("C" * (2 + k % 5) + "O") for k in range(500)]
    rings = [M("OC" + "C" * (k % 5) + "c1ccccc1") for k in range(500)]
    shared = tarvex.maximum_common_substructure(chains + rings, timeout=30)
    assert (shared.bond_count, shared.completed) == (2, True)
    # Half of them hold an oxygen on a chain of seven carbons running into
    # the ring (single and aromatic bonds pair).
    half = tarvex.maximum_common_substructure(chains + rings, threshold=0.5, timeout=30)
    assert (half.atom_count, half.bond_count, half.completed) == (8, 7, True)
    pattern = tarvex.parse_smarts(half.smarts)
    assert sum(m.has_substruct_match(pattern) for m in chains + rings) == 500


def test_inputs_of_wrong_kinds_never_crash():
    molecule = M("CCO")
    for bad in (None, [molecule, None], [molecule, 1.5], (molecule for _ in range(2)),
                [[molecule], [molecule]], b"CC"):
        with pytest.raises(TypeError):
            tarvex.maximum_common_substructure(bad)
    assert tarvex.maximum_common_substructure((molecule, molecule)).atom_count == 3

"""Substructure search from Python: query graphs, compiled queries, the SMARTS
module functions, SmartsParseParams, SubstructMatchParams with its match
callbacks, MatchResult and the substructure methods of Molecule."""

import gc
import os
import signal
import subprocess
import sys
import weakref

import pytest

import tarvex

Molecule = tarvex.Molecule
parse = tarvex.parse_smarts
ParseParams = tarvex.SmartsParseParams
WriteParams = tarvex.SmartsWriteParams
MatchParams = tarvex.SubstructMatchParams

DEFAULT_MATCH_REPR = (
    "SubstructMatchParams(SubstructMatchParams { max_matches: 1000, uniquify: true, "
    "use_chirality: false, use_enhanced_stereo: false, "
    "specified_stereo_query_matches_unspecified: false, use_query_query_matches: false, "
    "recursion_possible: true, max_recursive_matches: 1000, num_threads: 1, "
    "aromatic_matches_conjugated: false, aromatic_matches_single_or_double: false, "
    "atom_properties: [], bond_properties: [], extra_atom_check: false, "
    "extra_atom_check_overrides_default_check: false, extra_bond_check: false, "
    "extra_bond_check_overrides_default_check: false, use_generic_matchers: false, "
    "extra_final_check: false })")


def mol(smiles):
    return Molecule.from_smiles(smiles)


# ---- query classes -------------------------------------------------------------------------


def test_query_graph_reads():
    graph = parse("C(=O)O acid")
    assert (graph.num_atoms(), graph.num_bonds(), len(graph)) == (3, 2, 3)
    assert repr(graph) == "QueryGraph(atoms=3, bonds=2)"
    assert graph.name() == "acid"
    assert parse("CC").name() is None
    empty = parse("")
    assert (len(empty), empty.num_bonds(), bool(empty)) == (0, 0, False)
    assert repr(empty) == "QueryGraph(atoms=0, bonds=0)"
    # Readers are methods, not properties.
    assert callable(graph.num_atoms)
    static = tarvex.QueryGraph.from_smarts("[#6]~[#7] n")
    assert isinstance(static, tarvex.QueryGraph) and static.name() == "n"
    assert tarvex.QueryGraph.from_smarts_with_params("CC x", ParseParams(parse_name=True)).name() == "x"
    for cls in (tarvex.QueryGraph, tarvex.CompiledQuery, tarvex.QueryAtom, tarvex.MatchResult):
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})


def test_compiled_query_keeps_its_own_copy():
    graph = parse("c1ccccc1C(=O)N name")
    compiled = tarvex.compile_query(graph)
    assert (compiled.num_atoms(), compiled.num_bonds()) == (9, 9)
    assert repr(compiled) == "CompiledQuery(atoms=9, bonds=9)"
    assert sorted(compiled.atom_order()) == list(range(9))
    first, second = compiled.query(), compiled.query()
    assert first is not second
    assert repr(first) == repr(second) == repr(graph) and first.name() == "name"
    assert tarvex.compile_query(parse("")).atom_order() == []
    assert graph.num_atoms() == 9


def test_query_atoms_reach_the_atom_callback():
    seen = {}

    def atom_match(query_atom, target_atom):
        seen[query_atom.id()] = query_atom
        return True

    query = parse("[13CH3:7][O-]")
    molecule = mol("[13CH3][O-]")
    assert molecule.has_substruct_match_with_params(query, MatchParams(atom_match=atom_match))
    carbon, oxygen = seen[0], seen[1]
    assert repr(carbon) == "QueryAtom(id=0, atomic_number=6)"
    assert (carbon.isotope(), carbon.atom_map(), carbon.degree()) == (13, 7, 1)
    assert (oxygen.isotope(), oxygen.atom_map(), oxygen.formal_charge()) == (None, None, -1)
    assert carbon.explicit_hydrogens() >= 0 and carbon.radical_electrons() == 0
    assert carbon.is_aromatic() is False and isinstance(carbon.no_implicit(), bool)


# ---- SMARTS functions and SmartsParseParams ------------------------------------------------


def test_argument_errors_name_the_argument():
    cases = [
        (lambda: parse(b"C"), "text"),
        (lambda: parse(None), "text"),
        (lambda: tarvex.parse_smarts_with_params("C", None), "params"),
        (lambda: tarvex.compile_query("C"), "query"),
        (lambda: tarvex.write_smarts(tarvex.compile_query(parse("C")), WriteParams()), "query"),
        (lambda: tarvex.write_smarts(parse("C"), ParseParams()), "params"),
        (lambda: mol("C").substruct_matches(tarvex.compile_query(parse("C"))), "query"),
        (lambda: mol("C").substruct_matches_compiled(parse("C")), "query"),
        (lambda: mol("C").substruct_match_with_params(parse("C"), None), "params"),
    ]
    for call, argument in cases:
        with pytest.raises(TypeError) as raised:
            call()
        assert f"while processing '{argument}'" in getattr(raised.value, "__notes__", [])
    with pytest.raises(TypeError, match="params"):
        tarvex.write_smarts(parse("C"))
    with pytest.raises(UnicodeEncodeError):
        parse("C\ud800")


@pytest.mark.parametrize("text, kind", [
    ("[C", "UnclosedBracket"),
    ("Cx", "UnexpectedCharacter"),
])
def test_parse_errors(text, kind):
    with pytest.raises(tarvex.SmartsParseError) as raised:
        parse(text)
    assert raised.value.domain == "search" and raised.value.kind == kind
    assert isinstance(raised.value, ValueError)


def test_parse_params_fields_and_repr():
    params = ParseParams()
    assert (params.allow_cxsmiles, params.strict_cxsmiles, params.parse_name) == (True, True, True)
    assert (params.merge_hs, params.skip_cleanup, params.debug_parse) == (False, False, False)
    assert params.replacements == {}
    base = ("SmartsParseParams(SmartsParseParams { allow_cxsmiles: true, strict_cxsmiles: true, "
            "parse_name: true, merge_hs: false, skip_cleanup: false, debug_parse: false, "
            "replacements: {")
    assert repr(params) == base + "} })"
    ordered = ParseParams(replacements={"b": "x", "ab": "y"})
    assert list(ordered.replacements) == ["ab", "b"]
    assert repr(ordered) == base + ("PropertyText([97, 98]): PropertyText([121]), "
                                    "PropertyText([98]): PropertyText([120])} })")
    assert repr(ParseParams(replacements=None)) == repr(ParseParams(replacements={}))
    for bad in ({1: "a"}, {"a": 1}, [("a", "b")]):
        with pytest.raises(TypeError):
            ParseParams(replacements=bad)
    with pytest.raises(TypeError):
        ParseParams(merge_hs=1)
    with pytest.raises(TypeError):
        ParseParams(True)
    params.replacements = {"q": "r"}
    with pytest.raises(TypeError):
        params.replacements = {"q": 2}
    assert params.replacements == {"q": "r"}
    assert ParseParams.__text_signature__ == (
        "(*, allow_cxsmiles=True, strict_cxsmiles=True, parse_name=True, merge_hs=False, "
        "skip_cleanup=False, debug_parse=False, replacements=None)")


def test_parse_params_change_the_parse():
    with_params = tarvex.parse_smarts_with_params
    for text in ("", "CC"):
        with pytest.raises(tarvex.SmartsParseError) as raised:
            with_params(text, ParseParams(debug_parse=True))
        assert raised.value.kind == "UnsupportedFeature"
        assert str(raised.value) == "unsupported SMARTS feature: Bison debug_parse diagnostic output"
    replaced = with_params("{x}C{x}", ParseParams(replacements={"{x}": "[N,O]"}))
    assert tarvex.write_smarts(replaced, WriteParams()) == "[N,O]C[N,O]"
    # Rules that never settle are refused instead of looping.
    for rules in ({"C": "CC"}, {"{a}": "{b}", "{b}": "{a}"}, {"": "C"}):
        with pytest.raises(tarvex.SmartsParseError):
            with_params("C{a}", ParseParams(replacements=rules))
    assert with_params("CC word", ParseParams(allow_cxsmiles=False)).name() == "word"
    with pytest.raises(tarvex.SmartsParseError, match="does not start with | and parseName=false"):
        with_params("CC word", ParseParams(parse_name=False))
    loose = with_params("CC word", ParseParams(parse_name=False, strict_cxsmiles=False))
    assert (loose.name(), len(loose)) == (None, 2)
    assert len(with_params("CC", ParseParams(allow_cxsmiles=False, strict_cxsmiles=True))) == 2


def test_write_functions():
    graph = parse("[CH3:1][C@H](F)[O-:2]")
    assert tarvex.write_smarts(graph, WriteParams()) == "[C&H3:1][C@&H1](F)[O&-:2]"
    assert ":1" not in tarvex.write_smarts(graph, WriteParams(include_atom_maps=False))
    with pytest.raises(tarvex.SmartsWriteError) as raised:
        tarvex.write_smarts(graph, WriteParams(rooted_at_atom=4))
    assert (raised.value.kind, raised.value.domain) == ("RootedAtomOutOfRange", "search")
    assert str(raised.value) == "rooted atom index 4 is out of range"
    for write in (tarvex.write_smarts, tarvex.write_cx_smarts):
        assert write(parse(""), WriteParams(rooted_at_atom=1000)) == ""
    # Without CX items the CX form is the plain text with dative bonds plain.
    plain = tarvex.write_smarts(graph, WriteParams(include_dative_bonds=False))
    assert tarvex.write_cx_smarts(graph, WriteParams()) == plain
    dative = parse("[NH3]->[Fe]")
    assert "->" in tarvex.write_smarts(dative, WriteParams())
    assert "->" not in tarvex.write_smarts(dative, WriteParams(include_dative_bonds=False))
    assert (tarvex.write_cx_smarts(dative, WriteParams(include_dative_bonds=True))
            == tarvex.write_cx_smarts(dative, WriteParams(include_dative_bonds=False)))
    assert "->" not in tarvex.write_cx_smarts(dative, WriteParams())


def test_write_params_repr():
    assert repr(WriteParams()) == (
        "SmartsWriteParams(SmartsWriteParams { include_atom_maps: true, isomeric_smiles: true, "
        "include_dative_bonds: true, rooted_at_atom: None })")
    assert repr(WriteParams(rooted_at_atom=0)).endswith("rooted_at_atom: Some(0) })")
    assert WriteParams(rooted_at_atom=True).rooted_at_atom == 1
    with pytest.raises(TypeError):
        WriteParams(rooted_at_atom=1.5)


# ---- MatchResult and the Molecule methods --------------------------------------------------


def test_match_results():
    molecule = mol("CC(=O)O")
    match = molecule.substruct_match(parse("C=O"))
    assert match.atom_mapping() == [1, 2] and match.bond_mapping() == [1]
    assert match.atom_pairs() == [(0, 1), (1, 2)]
    assert repr(match) == "MatchResult(atom_mapping=[1, 2], bond_mapping=[1])"
    assert match.atom_mapping() is not match.atom_mapping()


def test_no_match_in_every_form():
    compiled = tarvex.compile_query
    for molecule, query in [(mol("CCO"), parse("N")), (mol("CC"), parse("CCC")),
                            (mol("CCO"), parse("")), (Molecule.new(), parse("C"))]:
        params = MatchParams()
        assert molecule.substruct_match(query) is None
        assert molecule.substruct_matches(query) == []
        assert molecule.has_substruct_match(query) is False
        assert molecule.substruct_match_with_params(query, params) is None
        assert molecule.substruct_matches_with_params(query, params) == []
        assert molecule.has_substruct_match_with_params(query, params) is False
        assert molecule.substruct_matches_compiled(compiled(query)) == []


def test_match_limits_and_uniquify():
    ring = mol("c1ccccc1")
    assert len(ring.substruct_matches(parse("c1ccccc1"))) == 1
    assert len(ring.substruct_matches_with_params(parse("c1ccccc1"),
                                                  MatchParams(uniquify=False))) == 12
    # Uniquified, each atom of the 60 centres three 3-atom paths; 5-atom
    # paths in their two directions number 60 * 3 * 2 * 2 * 2.
    fullerene = mol("c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10"
                    "c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41")
    triple = parse("*~*~*")
    assert len(fullerene.substruct_matches(triple)) == 180
    assert len(fullerene.substruct_matches_compiled(tarvex.compile_query(triple))) == 180
    five = parse("*~*~*~*~*")
    ordered = MatchParams(uniquify=False)
    assert len(fullerene.substruct_matches_with_params(five, ordered)) == 1000
    ordered.max_matches = 0
    unlimited = fullerene.substruct_matches_with_params(five, ordered)
    assert len(unlimited) == 1440
    first = fullerene.substruct_match_with_params(five, MatchParams(max_matches=1, uniquify=False))
    assert first.atom_mapping() == unlimited[0].atom_mapping()


def test_pathological_search_stops_at_its_limit():
    fullerene = mol("c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10"
                    "c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41")
    chain = parse("~".join(["*"] * 30))
    found = fullerene.substruct_matches_with_params(chain, MatchParams(max_matches=50,
                                                                       uniquify=False))
    assert len(found) == 50
    assert all(len(set(m.atom_mapping())) == 30 for m in found)


def test_chirality_and_recursion():
    alanine = mol("C[C@H](N)C(=O)O")
    chiral = MatchParams(use_chirality=True)
    hits = [alanine.has_substruct_match_with_params(parse(q), chiral)
            for q in ("C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O")]
    assert sorted(hits) == [False, True]
    assert alanine.has_substruct_match(parse("C[C@@H](N)C(=O)O"))
    recursive = parse("[C;$(C(=O)O)]")
    assert len(alanine.substruct_matches(recursive)) == 1
    # Without the preparation a recursive leaf has nothing to accept.
    off = MatchParams(recursion_possible=False)
    assert alanine.substruct_matches_with_params(recursive, off) == []


@pytest.mark.parametrize("written, other", [
    ("CC[P@]1CCCC1C", "C1CC(C)[P@@](CC)C1"),
    ("[P@](C)(CC)CCC", "C[P@@](CC)CCC"),
    ("[S@](=O)(C)CC", "C[S@](=O)CC"),
])
def test_lone_pair_centres_match_as_their_smiles_reads(written, other):
    # A SMARTS written like a SMILES means the same centre: the lone pair of
    # a three-neighbour atom stands where the atom is written in both.
    chiral = MatchParams(use_chirality=True)
    mirrored = written.replace("@", "@@") if "@@" not in written else written.replace("@@", "@")
    for target in (written, other):
        assert mol(target).has_substruct_match_with_params(parse(written), chiral)
        assert not mol(target).has_substruct_match_with_params(parse(mirrored), chiral)
    # The molecule written as SMARTS and read again keeps its centre.
    again = parse(mol(written).to_smarts())
    assert mol(written).has_substruct_match_with_params(again, chiral)
    assert not mol(mirrored).has_substruct_match_with_params(again, chiral)


# ---- SubstructMatchParams --------------------------------------------------------------------


def test_match_params_defaults_and_conversions():
    params = MatchParams()
    assert repr(params) == DEFAULT_MATCH_REPR
    assert (params.max_matches, params.max_recursive_matches, params.num_threads) == (1000, 1000, 1)
    assert (params.uniquify, params.recursion_possible, params.use_chirality) == (True, True, False)
    assert params.atom_properties == [] and params.bond_properties == []
    assert (params.final_match, params.atom_match, params.bond_match) == (None, None, None)
    assert MatchParams(max_matches=0).max_matches == 0
    assert MatchParams(num_threads=-1).num_threads == -1
    with pytest.raises(OverflowError):
        MatchParams(max_matches=-1)
    with pytest.raises(OverflowError):
        MatchParams(num_threads=2**31)
    with pytest.raises(TypeError):
        MatchParams(max_matches=1.0)
    with pytest.raises(TypeError):
        MatchParams(uniquify=1)
    assert MatchParams(uniquify=True).uniquify is True
    with pytest.raises(TypeError):
        MatchParams(atom_properties="name")
    with pytest.raises(TypeError):
        MatchParams(atom_properties=["a", 1])
    assert MatchParams(atom_properties=("a", "b")).atom_properties == ["a", "b"]
    assert MatchParams(atom_properties=None).atom_properties == []
    with pytest.raises(TypeError, match="unexpected keyword argument 'extra_final_check'"):
        MatchParams(extra_final_check=None)
    with pytest.raises(TypeError):
        MatchParams(5)


def test_match_params_callables():
    with pytest.raises(TypeError, match="^final_match must be callable or None$"):
        MatchParams(final_match=5)

    def accept(*arguments):
        return True

    params = MatchParams(atom_match=accept)
    with pytest.raises(TypeError, match="^atom_match must be callable or None$"):
        params.atom_match = 5
    assert params.atom_match is accept
    params.final_match = accept
    assert params.final_match is accept
    assert repr(params) == DEFAULT_MATCH_REPR
    params.extra_final_check = None
    assert params.final_match is None
    params.extra_bond_check = accept
    assert params.bond_match is accept and params.extra_bond_check is accept
    params.atom_match = None
    assert params.atom_match is None
    # The projection's live list commits through the setter.
    params.atom_properties.append("label")
    assert params.atom_properties == ["label"]
    with pytest.raises(AttributeError):
        params.no_such_field = 1
    with pytest.raises(AttributeError):
        del params.max_matches


def test_match_params_replace_and_collect():
    a, b = MatchParams(max_matches=3), MatchParams(max_matches=7, final_match=len)
    assert a._configuration_replace(a) is None and a.max_matches == 3
    a._configuration_replace(b)
    assert (a.max_matches, a.final_match, b.max_matches, b.final_match) == (7, len, 3, None)
    with pytest.raises(TypeError):
        a._configuration_replace(ParseParams())

    # A cycle through a stored callable is collected.
    class Holder:
        pass

    holder = Holder()
    holder.params = MatchParams(final_match=lambda *arguments: holder is not None)
    watcher = weakref.ref(holder)
    del holder
    gc.collect()
    assert watcher() is None


# ---- match callbacks -------------------------------------------------------------------------


@pytest.mark.parametrize("answer", [1, None, "yes"])
def test_callbacks_must_answer_a_bool(answer):
    params = MatchParams(atom_match=lambda q, t: answer)
    with pytest.raises(TypeError):
        mol("CCO").substruct_matches_with_params(parse("CO"), params)


def test_numpy_booleans_are_answers():
    numpy = pytest.importorskip("numpy")
    params = MatchParams(atom_match=lambda q, t: numpy.bool_(True),
                         final_match=lambda m, i: numpy.bool_(i[0] == 1))
    assert [m.atom_mapping() for m in mol("CCO").substruct_matches_with_params(parse("C"), params)] == [[1]]


def test_first_callback_exception_is_raised_unchanged():
    calls = []
    error = ValueError("third")

    def atom_match(query_atom, target_atom):
        calls.append(1)
        if len(calls) == 3:
            raise error
        return True

    params = MatchParams(atom_match=atom_match)
    for method in ("substruct_matches_with_params", "substruct_match_with_params",
                   "has_substruct_match_with_params"):
        calls.clear()
        with pytest.raises(ValueError) as raised:
            getattr(mol("CCCCO"), method)(parse("CCO"), params)
        assert raised.value is error and len(calls) == 3

    final_calls = []

    def bond_match(query_bond, target_bond):
        raise KeyError("bond")

    params = MatchParams(bond_match=bond_match,
                         final_match=lambda m, i: final_calls.append(1) or True)
    with pytest.raises(KeyError):
        mol("CCO").substruct_matches_with_params(parse("CC"), params)
    assert final_calls == []


def test_final_match_filters_complete_mappings():
    molecule = mol("OCCCO")
    seen = []

    def third_only(target, indices):
        seen.append((target, indices))
        return len(seen) == 3

    found = molecule.substruct_matches_with_params(parse("[#6]"),
                                                   MatchParams(max_matches=1, final_match=third_only))
    assert len(found) == 1 and len(seen) == 3
    assert found[0].atom_mapping() == seen[2][1]
    target, indices = seen[0]
    assert isinstance(target, Molecule) and target is not molecule
    assert target.num_atoms() == molecule.num_atoms() and len(indices) == 1
    assert seen[0][0] is not seen[1][0]


def test_final_match_sees_mappings_that_uniquify_drops():
    calls = []
    params = MatchParams(final_match=lambda m, i: calls.append(i) or True)
    found = mol("c1ccccc1").substruct_matches_with_params(parse("c1ccccc1"), params)
    assert len(found) == 1 and len(calls) == 12


def test_atom_callback_can_replace_the_default_test():
    params = MatchParams(atom_match=lambda q, t: True, extra_atom_check_overrides_default_check=True)
    assert len(mol("CCO").substruct_matches_with_params(parse("[N]"), params)) == 3
    assert len(mol("CCO").substruct_matches_with_params(parse("[N]"), MatchParams())) == 0
    targets = []
    picky = MatchParams(atom_match=lambda q, t: targets.append(t) or t.atomic_number() == 8)
    assert len(mol("CCO").substruct_matches_with_params(parse("*"), picky)) == 1
    assert sorted(t.id() for t in targets) == [0, 1, 2]
    bonds = []
    bond_params = MatchParams(bond_match=lambda q, t: bonds.append((q, t)) or True)
    assert len(mol("CCO").substruct_matches_with_params(parse("CO"), bond_params)) == 1
    assert all(type(q).__name__ == "Bond" and type(t).__name__ == "Bond" for q, t in bonds)


def test_callbacks_cannot_change_what_the_search_reads():
    params = MatchParams()
    molecule = mol("CCO")

    def assign(query_atom, target_atom):
        params.max_matches = 3
        return True

    params.atom_match = assign
    with pytest.raises(RuntimeError, match="Already borrowed"):
        molecule.substruct_matches_with_params(parse("C"), params)
    assert params.max_matches == 1000


@pytest.mark.parametrize("edit", ["sanitize_", "add_hydrogens_", "assign_radicals_"])
def test_callbacks_edit_their_own_target_but_not_the_searched_molecule(edit):
    molecule = mol("CCO")
    calls, sizes = [], []

    def edits_searched(target, atoms):
        calls.append(atoms)
        getattr(molecule, edit)()
        return True

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        molecule.substruct_matches_with_params(parse("C"), MatchParams(final_match=edits_searched))
    # The first refusal ends the callbacks; the molecule is as it was.
    assert len(calls) == 1 and molecule.num_atoms() == 3 and molecule.to_smiles() == "CCO"

    def edits_own(target, atoms):
        getattr(target, edit)()
        sizes.append(target.num_atoms())
        return True

    found = molecule.substruct_matches_with_params(parse("C"), MatchParams(final_match=edits_own))
    assert len(found) == 2 and len(sizes) == 2 and molecule.num_atoms() == 3


def test_callbacks_run_inside_recursive_patterns():
    seen = []
    params = MatchParams(final_match=lambda m, i: seen.append(len(i)) or True)
    mol("CC(=O)O").substruct_matches_with_params(parse("[C;$(C=O)]"), params)
    assert 2 in seen and 1 in seen


def test_callback_objects_are_released():
    molecule = mol("CCO")
    before = sys.getrefcount(molecule)

    def keep(query_atom, target_atom):
        return True

    params = MatchParams(atom_match=keep, final_match=lambda m, i: True, bond_match=lambda q, t: True)
    count = sys.getrefcount(keep)
    for _ in range(20):
        molecule.substruct_matches_with_params(parse("CO"), params)
    assert sys.getrefcount(keep) == count and sys.getrefcount(molecule) == before


# ---- interruption ----------------------------------------------------------------------------


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_ctrl_c_stops_a_running_search():
    fullerene = mol("c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10"
                    "c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41")
    chain = parse("~".join(["*"] * 30))
    # The search holds the interpreter lock, so the interrupt comes from
    # another process, as a Ctrl-C from the terminal would. Unstopped, the
    # search would run for many seconds.
    # A shell that starts the tests in the background ignores SIGINT; the
    # interpreter's own handler is what a terminal session has.
    inherited = signal.signal(signal.SIGINT, signal.default_int_handler)
    killer = subprocess.Popen(["/bin/sh", "-c", f"sleep 0.5; kill -INT {os.getpid()}"])
    try:
        with pytest.raises(KeyboardInterrupt):
            fullerene.substruct_matches_with_params(
                chain, MatchParams(max_matches=5_000_000, uniquify=False))
        # The interpreter's handler is back and the next search is whole.
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    finally:
        killer.wait()
        signal.signal(signal.SIGINT, inherited)
    assert len(fullerene.substruct_matches(parse("*~*~*"))) == 180


def test_keyword_forms_of_the_plain_methods():
    ring = mol("c1ccccc1")
    query = parse("c1ccccc1")
    assert len(ring.substruct_matches(query, uniquify=False)) == 12
    assert len(ring.substruct_matches(query, params=MatchParams(uniquify=False))) == 12
    assert ring.has_substruct_match(query, extra_final_check=lambda target, atoms: False) is False
    with pytest.raises(TypeError, match="mutually exclusive"):
        ring.substruct_matches(query, params=MatchParams(), uniquify=False)
    assert parse("CC x", parse_name=False, strict_cxsmiles=False).name() is None
    assert tarvex.QueryGraph.from_smarts("CC y", allow_cxsmiles=False).name() == "y"
    assert ring.to_smarts(rooted_at_atom=2) == ring.to_smarts()
    assert mol("[CH3:1]O").to_smarts(include_atom_maps=False) == "[#6]-[#8]"

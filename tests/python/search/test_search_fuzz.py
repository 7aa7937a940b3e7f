"""Hostile arguments for the search API: every module function, every method
of the query and match classes and every substructure method of Molecule,
every field of SmartsParseParams and SubstructMatchParams, and callbacks that
misbehave (raise, answer nonsense, search again from inside a search, drop
their own references). Each call may raise a Python exception; none may crash
the interpreter. Run it under the sanitizer build to catch reads outside
buffers."""

import gc
import random

import pytest

import tarvex


class RaisingIndex:
    def __index__(self):
        raise ZeroDivisionError("index")


class LyingSequence:
    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        raise IndexError(index)

    def __iter__(self):
        return iter(())


class StrSubclass(str):
    pass


class DictSubclass(dict):
    def items(self):
        raise RuntimeError("items")


@pytest.fixture(autouse=True)
def scratch_directory(tmp_path, monkeypatch):
    # Hostile strings reach the file writers of Molecule as paths: keep what
    # they write out of the working tree.
    monkeypatch.chdir(tmp_path)


def hostile_values():
    return [
        None, True, False, 0, 1, -1, 2**31, 2**32, 2**63, 2**64 - 1, 2**64, -2**63, 10**30,
        1.5, float("nan"), "", "C", "[", "[$(", "C1CC", "*" * 5000, "\ud800", StrSubclass("CO"),
        b"C", bytearray(b"C"), [], ["a", 1], ("a", "b"), {}, {"a": "b"}, {"": "C"}, {1: 2},
        DictSubclass(a="b"), object(), RaisingIndex(), LyingSequence(), print, len,
        tarvex.parse_smarts("CC"), tarvex.compile_query(tarvex.parse_smarts("CO")),
        tarvex.SmartsParseParams(), tarvex.SmartsWriteParams(), tarvex.SubstructMatchParams(),
        tarvex.Molecule.from_smiles("CCO"), tarvex.Molecule.new(),
    ]


def fresh_objects():
    molecule = tarvex.Molecule.from_smiles("C[C@H](N)C(=O)Oc1ccccc1")
    graph = tarvex.parse_smarts("[C;$(C=O)]~[#8]-,:c name")
    return {
        "Molecule": molecule,
        "QueryGraph": graph,
        "empty QueryGraph": tarvex.parse_smarts(""),
        "CompiledQuery": tarvex.compile_query(graph),
        "MatchResult": molecule.substruct_match(tarvex.parse_smarts("C=O")),
        "SmartsParseParams": tarvex.SmartsParseParams(),
        "SubstructMatchParams": tarvex.SubstructMatchParams(),
        "query SdfRecord": tarvex.SdfRecord.from_query_graph(graph, molecule.properties()),
        "query SdfGraph": tarvex.SdfRecord.from_query_graph(graph, molecule.properties()).graph(),
    }


FUNCTIONS = {
    "parse_smarts": 1, "parse_smarts_with_params": 2, "compile_query": 1, "write_smarts": 2,
    "write_cx_smarts": 2,
}
MOLECULE_METHODS = {
    "substruct_match": 1, "substruct_matches": 1, "has_substruct_match": 1,
    "substruct_match_with_params": 2, "substruct_matches_with_params": 2,
    "has_substruct_match_with_params": 2, "substruct_matches_compiled": 1,
    "to_smarts": 0, "to_smarts_with_params": 1, "to_cx_smarts": 0,
    "to_cx_smarts_with_params": 1,
}


def call(target, *arguments, **keywords):
    try:
        return target(*arguments, **keywords)
    except Exception:
        return None


def test_hostile_arguments_never_crash():
    generator = random.Random(20261217)
    values = hostile_values()
    for name, count in FUNCTIONS.items():
        for _ in range(150):
            call(getattr(tarvex, name), *[generator.choice(values) for _ in range(count)])
        call(getattr(tarvex, name), *([None] * (count + 1)))
    properties = tarvex.Molecule.from_smiles("CO").properties()
    for first in values + [properties]:
        for second in values + [properties]:
            call(tarvex.SdfRecord.from_query_graph, first, second)
    molecule = fresh_objects()["Molecule"]
    for name, count in MOLECULE_METHODS.items():
        for _ in range(150):
            call(getattr(molecule, name), *[generator.choice(values) for _ in range(count)])
    for label, obj in fresh_objects().items():
        for name in dir(obj):
            if name.startswith("__"):
                continue
            attribute = getattr(obj, name)
            if callable(attribute):
                call(attribute)
                for value in values:
                    call(attribute, value)
            else:
                for value in values:
                    call(setattr, obj, name, value)
                call(delattr, obj, name)


def test_hostile_constructor_keywords():
    generator = random.Random(7)
    values = hostile_values()
    for cls in (tarvex.SmartsParseParams, tarvex.SubstructMatchParams, tarvex.SmartsWriteParams):
        fields = [name for name in dir(cls) if not name.startswith("_")]
        for _ in range(300):
            chosen = generator.sample(fields, k=min(3, len(fields)))
            obj = call(cls, **{name: generator.choice(values) for name in chosen})
            if obj is not None:
                repr(obj)


def test_hostile_parse_settings_on_real_patterns():
    generator = random.Random(11)
    patterns = ["CC |$_AP1;$|", "C.C name", "[#6]1:[#6]:[#6]:1 |c:0|", "{a}C{a}", "*", ""]
    for _ in range(400):
        params = call(tarvex.SmartsParseParams,
                      allow_cxsmiles=generator.random() < 0.5,
                      strict_cxsmiles=generator.random() < 0.5,
                      parse_name=generator.random() < 0.5,
                      merge_hs=generator.random() < 0.5,
                      skip_cleanup=generator.random() < 0.5,
                      replacements=generator.choice([None, {"{a}": "[N,O]"}, {"C": "N"},
                                                     {"a": "aa"}, {"": "x"}]))
        call(tarvex.parse_smarts_with_params, generator.choice(patterns), params)


def test_misbehaving_callbacks():
    molecule = tarvex.Molecule.from_smiles("OC(=O)c1ccccc1CC(N)C")
    query = tarvex.parse_smarts("[#6]~[#6;$(*~[#8])]~*")
    held = []

    def reenter(*arguments):
        # A search from inside a search, on the same objects.
        molecule.substruct_matches(query)
        held.append(arguments)
        return True

    calls = [0]

    def collect(*arguments):
        calls[0] += 1
        if calls[0] % 64 == 0:
            gc.collect()
        return True

    def raise_base(*arguments):
        raise KeyboardInterrupt

    def keep_objects(*arguments):
        held.extend(arguments)
        return bool(len(held) % 2)

    answers = [reenter, collect, raise_base, keep_objects, lambda *a: 1, lambda *a: None,
               lambda *a: a[0], lambda *a: 1 / 0, lambda: True, max]
    generator = random.Random(3)
    for _ in range(200):
        params = tarvex.SubstructMatchParams(
            final_match=generator.choice(answers + [None]),
            atom_match=generator.choice(answers + [None]),
            bond_match=generator.choice(answers + [None]),
            extra_atom_check_overrides_default_check=generator.random() < 0.3,
            extra_bond_check_overrides_default_check=generator.random() < 0.3,
            use_chirality=generator.random() < 0.3,
            uniquify=generator.random() < 0.5,
            max_matches=generator.choice([0, 1, 5]))
        for method in ("substruct_matches_with_params", "substruct_match_with_params",
                       "has_substruct_match_with_params"):
            try:
                getattr(molecule, method)(query, params)
            except BaseException:
                pass
    # Objects handed to callbacks stay usable after the search.
    for item in held:
        if hasattr(item, "num_atoms"):
            item.num_atoms()
        elif hasattr(item, "id"):
            call(item.id)
        repr(item)

"""The plain substructure methods search a query graph through the compiled
form it keeps; the `_with_params` methods search the graph itself. With
default parameters both give the same answers, matches and errors, on real
molecules and on every kind of query."""

import itertools


import tarvex
from data_files import DRUGS

PATTERNS = [
    "c1ccccc1",
    "[CX3](=O)[OX2H1]",
    "[#7;R]",
    "[NX3;H2,H1;!$(NC=O)]",
    "[$([CX3]=[OX1]),$([CX3+]-[OX1-])]",
    "[$(c1ccccc1);!$(c(F))]",
    "[C@H](N)C(=O)O",
    "[C@@H]",
    "F/C=C/F",
    "C=C",
    "[2H]",
    "[R2]",
    "[r5,r6;a]",
    "[x3]",
    "[N+,n+]",
    "[O-]",
    "[+0;#8]",
    "[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]~[#6]",
    "*",
    "[!#1]",
    "[Ge]",
    "C1CCCCCCCCCCCCCCCCCC1",
    "[13C]",
    "[CH3].[OH]",
    "c:c",
    "C-,:C",
    "[#6]@[#6]",
    "[D4]",
    "[v5]",
    "[h1]",
    "",
]


def _outcome(call):
    try:
        return ("value", call())
    except Exception as raised:  # the kind and text of an error are part of the answer
        return ("error", type(raised).__name__, str(raised))


def _mappings(found):
    if found is None:
        return None
    if isinstance(found, list):
        return [_mappings(one) for one in found]
    return (tuple(found.atom_mapping()), tuple(found.bond_mapping()))


def _molecules():
    lines = [line.split()[0] for line in DRUGS.read_text().splitlines() if line.strip()]
    molecules = []
    for line in lines[::24]:
        try:
            molecules.append(tarvex.Molecule.from_smiles(line))
        except tarvex.SmilesError:
            pass
    # Targets outside the usual: no atoms, and one read without sanitizing
    # (no ring information kept).
    molecules.append(tarvex.Molecule.from_smiles(""))
    molecules.append(tarvex.Molecule.from_smiles("c1ccccc1C(=O)O", sanitize=False))
    molecules.append(tarvex.Molecule.from_smiles("[2H]OC(=O)[13CH2]C=C"))
    return molecules


def test_plain_methods_answer_as_the_graph_search():
    queries = [tarvex.parse_smarts(text) for text in PATTERNS]
    defaults = tarvex.SubstructMatchParams()
    molecules = _molecules()
    assert len(molecules) > 250
    hits = 0
    # Each molecule meets the first pattern unsearched and the others with
    # the summary its first search kept.
    for molecule, query in itertools.product(molecules, queries):
        exists = _outcome(lambda: molecule.has_substruct_match(query))
        assert exists == _outcome(lambda: molecule.has_substruct_match_with_params(query, defaults))
        first = _outcome(lambda: _mappings(molecule.substruct_match(query)))
        assert first == _outcome(
            lambda: _mappings(molecule.substruct_match_with_params(query, defaults)))
        every = _outcome(lambda: _mappings(molecule.substruct_matches(query)))
        assert every == _outcome(
            lambda: _mappings(molecule.substruct_matches_with_params(query, defaults)))
        assert exists[0] == "error" or exists[1] == (first[1] is not None)
        hits += exists == ("value", True)
    assert hits > 500

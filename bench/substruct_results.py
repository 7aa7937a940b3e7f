"""What substructure search answers over the drug set, one line per input line:
for a table of varied SMARTS (rings and ring counts, charges, recursive
patterns, chirality, aromatic and aliphatic atoms, wildcards, hydrogen counts,
bond primitives), the has_substruct_match answer of each pattern on a freshly
read molecule (the first search builds the molecule's search summary), then
the first match and every match (atom and bond mappings, digested) of each
pattern on the same molecule, or the error text of a refused pattern or
search. Two builds search alike exactly when their outputs are equal: run it
before and after any change to searching or screening. Under a minute on one
core for the drug set.

Usage: PYTHONPATH=<build>/python python bench/substruct_results.py [smi file [k/n]] > out.txt
(with k/n only the rows whose number is k modulo n, to share the work out)
"""

import hashlib

import tarvex
from drug_rows import print_rows

PATTERNS = (
    "c1ccccc1",
    "[CX3](=O)[OX2H1]",
    "[#7;R]",
    "C1CCCCC1",
    "c1ccc2ccccc2c1",
    "[R2]",
    "[r5]",
    "[x3]",
    "[#6;R1]!@[#6;R1]",
    "[C;!R]=[C;!R]",
    "[N+](=O)[O-]",
    "[+1]",
    "[-]",
    "[O;H1,-1]",
    "[$(C=O)]N",
    "[$([OH]-c)]",
    "[$(c1ccccc1);!$(c[N+])]",
    "[NX3;H2,H1;!$(NC=O)]",
    "[C@H](N)C(=O)O",
    "[C@@](F)(Cl)(Br)",
    "[a;!c]",
    "[A;X4]",
    "[CH3]",
    "[NH2]",
    "[h1]",
    "[D3]",
    "[v4]",
    "*",
    "*~*~*~*",
    "[!#6;!#1]",
    "[F,Cl,Br,I]",
    "[13C]",
    "[#6]=,:[#7]",
    "[#6]#[#6]",
    "C-,=C",
    "[#6]@[#6]@[#6]",
    "c:c-[#8]",
    "S(=O)(=O)N",
    "C/C=C/C",
    "[#6]~[#7]~[#6]~[#8]",
)


def parsed(text):
    try:
        return tarvex.parse_smarts(text)
    except Exception as error:  # a refused pattern is part of the result
        return f"<{type(error).__name__}: {error}>"


QUERIES = [parsed(text) for text in PATTERNS]


def guarded(search):
    try:
        return search()
    except Exception as error:  # a refused search is part of the result
        return f"<{type(error).__name__}: {error}>"


def mapping(match):
    return (tuple(match.atom_mapping()), tuple(match.bond_mapping()))


def digest(matches):
    if isinstance(matches, str):
        return matches
    text = repr([mapping(match) for match in matches])
    return f"{len(matches)}:{hashlib.sha1(text.encode()).hexdigest()[:12]}"


def first(match):
    if isinstance(match, str) or match is None:
        return str(match)
    return repr(mapping(match))


def line_for(row, smiles):
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
    except tarvex.SmilesError as error:
        return f"{row} refused {type(error).__name__}: {error}"
    live = [query for query in QUERIES if not isinstance(query, str)]
    answers = [guarded(lambda q=q: molecule.has_substruct_match(q)) for q in live]
    exists = "".join("1" if answer is True else "0" if answer is False else "E"
                     for answer in answers)
    fields = [f"{row} {exists}"] + [answer for answer in answers if isinstance(answer, str)]
    for query in live:
        fields.append(first(guarded(lambda: molecule.substruct_match(query))))
        fields.append(digest(guarded(lambda: molecule.substruct_matches(query))))
    return " ".join(fields)


if __name__ == "__main__":
    for text, query in zip(PATTERNS, QUERIES):
        if isinstance(query, str):
            print(f"pattern {text} {query}")
    print_rows(line_for)

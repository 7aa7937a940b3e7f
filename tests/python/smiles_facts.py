"""Facts read straight from SMILES text, independently of the toolkit: the
Hill formula (implicit hydrogens of the organic subset by the usual default
valences), the net charge, the number of ring-closure bonds and the number of
triple bonds. Tests compare them with what the atom and bond views report."""

import re
from collections import Counter

ORGANIC_VALENCES = {
    "B": (3,), "C": (4,), "N": (3, 5), "O": (2,), "P": (3, 5), "S": (2, 4, 6),
    "F": (1,), "Cl": (1,), "Br": (1,), "I": (1,),
}
# An aromatic atom counts one bond more; only its lowest valence gives hydrogens.
AROMATIC_VALENCE = {"b": 3, "c": 4, "n": 3, "o": 2, "p": 3, "s": 2}
AROMATIC_BRACKET = {"c": "C", "n": "N", "o": "O", "s": "S", "p": "P", "b": "B", "se": "Se",
                    "as": "As", "te": "Te", "si": "Si"}
BOND_ORDERS = {"-": 1, "=": 2, "#": 3, "$": 4, ":": 1, "/": 1, "\\": 1}

TOKEN = re.compile(
    r"\[(?P<bracket>[^\]]*)\]|(?P<organic>Cl|Br|[BCNOPSFI]|[bcnops]|\*)|"
    r"(?P<bond>[-=#$:/\\.])|(?P<ring>%\d\d|\d)|(?P<open>\()|(?P<close>\))")
BRACKET = re.compile(
    r"(?P<isotope>\d*)(?P<symbol>se|as|te|si|[A-Z][a-z]?|[a-z]|\*)(?P<chiral>@*(?:TH|AL|SP|TB|OH)?\d*)"
    r"(?P<h>H\d*)?(?P<charge>[+-]+\d*)?(?::\d+)?$")


class Atom:
    def __init__(self, symbol, aromatic, bracket, hydrogens, charge):
        self.symbol = symbol
        self.aromatic = aromatic
        self.bracket = bracket
        self.hydrogens = hydrogens
        self.charge = charge
        self.bond_sum = 0


def _charge(text):
    if not text:
        return 0
    sign = 1 if text[0] == "+" else -1
    digits = text.lstrip("+-")
    return sign * (int(digits) if digits else len(text))


def parse(smiles):
    """The atoms of the SMILES text (explicit hydrogen atoms included) and
    its bond list as (a, b, order) triples."""
    atoms, bonds = [], []
    stack, previous, pending_bond = [], None, None
    rings = {}
    position = 0
    while position < len(smiles):
        match = TOKEN.match(smiles, position)
        if match is None:
            raise ValueError(f"cannot read {smiles[position:]!r}")
        position = match.end()
        if match["bracket"] is not None:
            parts = BRACKET.match(match["bracket"])
            symbol = parts["symbol"]
            aromatic = symbol in AROMATIC_BRACKET
            h = parts["h"]
            hydrogens = (int(h[1:]) if len(h) > 1 else 1) if h else 0
            atoms.append(Atom(AROMATIC_BRACKET.get(symbol, symbol), aromatic, True, hydrogens,
                              _charge(parts["charge"])))
        elif match["organic"] is not None:
            symbol = match["organic"]
            aromatic = symbol in AROMATIC_VALENCE
            atoms.append(Atom(symbol.upper() if aromatic else symbol, aromatic, False, 0, 0))
        elif match["bond"] is not None:
            if match["bond"] == ".":
                previous = None
            else:
                pending_bond = match["bond"]
            continue
        elif match["ring"] is not None:
            label = match["ring"]
            if label in rings:
                other, other_bond = rings.pop(label)
                bonds.append((other, previous, pending_bond or other_bond))
            else:
                rings[label] = (previous, pending_bond)
            pending_bond = None
            continue
        elif match["open"] is not None:
            stack.append(previous)
            continue
        else:
            previous = stack.pop()
            continue
        current = len(atoms) - 1
        if previous is not None:
            bonds.append((previous, current, pending_bond))
        pending_bond = None
        previous = current
    result = []
    for a, b, symbol in bonds:
        aromatic_pair = atoms[a].aromatic and atoms[b].aromatic
        order = BOND_ORDERS[symbol] if symbol else 1
        result.append((a, b, symbol or (":" if aromatic_pair else "-"), order))
        atoms[a].bond_sum += order
        atoms[b].bond_sum += order
    return atoms, result


def implicit_hydrogens(atom):
    if atom.bracket:
        return atom.hydrogens
    if atom.symbol == "*":
        return 0
    if atom.aromatic:
        return max(0, AROMATIC_VALENCE[atom.symbol.lower()] - atom.bond_sum - 1)
    for valence in ORGANIC_VALENCES[atom.symbol]:
        if valence >= atom.bond_sum:
            return valence - atom.bond_sum
    return 0


def hill_formula(counts):
    """Hill order: C, then H, then the rest alphabetically; all
    alphabetically when there is no carbon."""
    counts = {k: v for k, v in counts.items() if v}
    if "C" in counts:
        order = ["C"] + (["H"] if "H" in counts else []) + sorted(
            k for k in counts if k not in ("C", "H"))
    else:
        order = sorted(counts)
    return "".join(k + (str(counts[k]) if counts[k] > 1 else "") for k in order)


class Facts:
    """The facts of one SMILES text, read once."""

    def __init__(self, smiles):
        atoms, bonds = parse(smiles)
        counts = Counter()
        for atom in atoms:
            counts[atom.symbol] += 1
            counts["H"] += implicit_hydrogens(atom)
        self.formula = hill_formula(counts)
        self.net_charge = sum(atom.charge for atom in atoms)
        self.triple_bonds = sum(1 for *_, order in bonds if order == 3)
        # The cycle rank: bonds that close a cycle in a spanning forest.
        parent = list(range(len(atoms)))

        def find(i):
            while parent[i] != i:
                parent[i] = parent[parent[i]]
                i = parent[i]
            return i

        self.ring_closures = 0
        for a, b, _, _ in bonds:
            ra, rb = find(a), find(b)
            if ra == rb:
                self.ring_closures += 1
            else:
                parent[ra] = rb

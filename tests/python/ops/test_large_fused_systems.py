"""Kekule forms and ring perception of large fused and conjugated systems:
acenes, graphene-like hexagon patches, aza-acenes, polypyrrole and
polythiophene read from SMILES, checked as properties (every aromatic atom
that needs a double bond gets exactly one; hydrogens, charges and total
valences unchanged; the Kekule form reads back to the same molecule; the
result does not depend on the atom order), and systems without a Kekule
form failing with the kekulization message."""

import random

import pytest

import tarvex
from tarvex import Molecule

KEKULE = tarvex.SmilesWriteParams(kekule=True)


def acene(rings, apex="c"):
    """A linear acene, at most two ring closures open at a time; `apex`
    replaces the atoms at the top and bottom of every ring."""
    smiles, label = ["c1c"], 1
    for i in range(rings):
        smiles.append(apex + "c")
        if i + 1 < rings:
            nxt = 3 - label
            smiles.append(f"(c{nxt}{apex}{label})")
            label = nxt
        else:
            smiles.append(f"c{apex}{label}")
    return "".join(smiles)


def hexagon_patch(rows, columns):
    """A parallelogram of hexagons on the brick-wall honeycomb, written depth
    first with ring-closure labels reused as they free."""
    def cell(r, c):
        return c * (rows + 1) + r

    bonds = set()
    for r in range(rows):
        for j in range(columns):
            c = 2 * j + r
            corners = [cell(r, c), cell(r, c + 1), cell(r, c + 2),
                       cell(r + 1, c + 2), cell(r + 1, c + 1), cell(r + 1, c)]
            for k in range(6):
                a, b = corners[k], corners[(k + 1) % 6]
                bonds.add((min(a, b), max(a, b)))
    label = {atom: i for i, atom in enumerate(sorted({a for bond in bonds for a in bond}))}
    neighbours = [[] for _ in label]
    for a, b in bonds:
        neighbours[label[a]].append(label[b])
        neighbours[label[b]].append(label[a])
    for row in neighbours:
        row.sort()
    order, parent, children = {0: 0}, {0: None}, [[] for _ in neighbours]
    closures = [[] for _ in neighbours]
    stack = [[0, 0]]
    while stack:
        v, at = stack[-1]
        if at == len(neighbours[v]):
            stack.pop()
            continue
        stack[-1][1] += 1
        w = neighbours[v][at]
        if w not in order:
            order[w], parent[w] = len(order), v
            children[v].append(w)
            stack.append([w, 0])
        elif w != parent[v] and order[w] < order[v]:
            closures[w].append(v)
            closures[v].append(w)
    out, free, open_at = [], list(range(1, 100)), {}

    def emit(v):
        out.append("c")
        freed = []
        for w in closures[v]:
            if order[w] < order[v]:
                freed.append(open_at.pop((w, v)))
                text = freed[-1]
            else:
                free.sort()
                text = open_at[(v, w)] = free.pop(0)
            out.append(str(text) if text < 10 else f"%{text}")
        free.extend(freed)

    emit(0)
    frames = [[0, 0, False]]
    while frames:
        v, at, branch = frames[-1]
        if at == len(children[v]):
            out.append(")" if branch else "")
            frames.pop()
            continue
        frames[-1][1] += 1
        child = children[v][at]
        opened = at + 1 < len(children[v])
        out.append("(" if opened else "")
        emit(child)
        frames.append([child, 0, opened])
    return "".join(out)


# (name, SMILES, how many double bonds each element's aromatic atoms take)
SYSTEMS = [
    ("naphthalene", acene(2), {6: 1}),
    ("acene of 100 rings", acene(100), {6: 1}),
    ("aza-acene of 120 rings", acene(120, "n"), {6: 1, 7: 1}),
    ("hexagon patch 3x4", hexagon_patch(3, 4), {6: 1}),
    ("hexagon patch 8x40", hexagon_patch(8, 40), {6: 1}),
    ("polypyrrole of 400 units", "c1ccc([nH]1)" * 400, {6: 1, 7: 0}),
    ("polythiophene of 400 units", "c1ccc(s1)" * 400, {6: 1, 16: 0}),
]


def atom_facts(molecule):
    return [(a.atomic_number(), a.formal_charge(), a.total_hydrogens(), a.total_valence())
            for a in molecule.atoms()]


@pytest.mark.parametrize("name,smiles,takes", SYSTEMS, ids=[s[0] for s in SYSTEMS])
def test_kekule_form_is_valid_and_reads_back(name, smiles, takes):
    aromatic = Molecule.from_smiles(smiles)
    kekule = aromatic.with_kekulized_bonds()
    doubles = [0] * len(kekule)
    for bond in kekule.bonds():
        assert bond.order_name() in ("SINGLE", "DOUBLE"), name
        if bond.order_name() == "DOUBLE":
            doubles[bond.begin()] += 1
            doubles[bond.end()] += 1
    for atom in kekule.atoms():
        assert doubles[atom.id()] == takes[atom.atomic_number()], (name, atom.id())
    assert atom_facts(kekule) == atom_facts(aromatic), name
    text = aromatic.to_smiles_with_params(KEKULE)
    assert Molecule.from_smiles(text).to_smiles() == aromatic.to_smiles(), name


@pytest.mark.parametrize("name,smiles", [(s[0], s[1]) for s in SYSTEMS[1:5]],
                         ids=[s[0] for s in SYSTEMS[1:5]])
def test_results_do_not_depend_on_the_atom_order(name, smiles):
    molecule = Molecule.from_smiles(smiles)
    canonical = molecule.to_smiles()
    kekule = molecule.to_smiles_with_params(KEKULE)
    rings = (molecule.num_rings(), molecule.num_aromatic_rings())
    for text in molecule.to_random_smiles(3, 11):
        shuffled = Molecule.from_smiles(text)
        assert shuffled.to_smiles() == canonical, name
        assert shuffled.to_smiles_with_params(KEKULE) == kekule, name
        assert (shuffled.num_rings(), shuffled.num_aromatic_rings()) == rings, name


@pytest.mark.parametrize("smiles,rings", [(acene(600), 600), (hexagon_patch(8, 40), 320),
                                          ("c1ccc(s1)" * 400, 400)])
def test_every_ring_is_found_and_aromatic(smiles, rings):
    molecule = Molecule.from_smiles(smiles)
    assert (molecule.num_rings(), molecule.num_aromatic_rings()) == (rings, rings)


def without_kekule_form():
    # A five-membered ring in the middle of a long acene leaves an odd atom.
    long_acene = acene(300)
    cut = long_acene.index("(c", len(long_acene) // 2)
    odd = long_acene[:cut - 2] + "c" + long_acene[cut:]
    return [("cyclopentadienyl", "c1cccc1"), ("odd acene of 300 rings", odd),
            ("pyrrole without hydrogen", "c1ccnc1")]


@pytest.mark.parametrize("name,smiles", without_kekule_form(),
                         ids=[c[0] for c in without_kekule_form()])
def test_systems_without_a_kekule_form_fail_with_the_message(name, smiles):
    with pytest.raises(tarvex.SmilesError) as raised:
        Molecule.from_smiles(smiles)
    assert "could not kekulize molecule; remaining atoms: [AtomId(" in str(raised.value), name


# Fused rings of dozens of dummy atoms and a few carbons: the search with the
# dummies as optional partners gives up, and retrying it with subsets of the
# dummies released would take thousands of searches. The system has a Kekule
# form in which every carbon takes one double bond and no dummy more than one.
DUMMY_UNIT = "c5ccc******c1cccCc1**********B0****************cc09BI"
DUMMY_SYSTEM = DUMMY_UNIT + "p" + DUMMY_UNIT + "B" + DUMMY_UNIT + DUMMY_UNIT + "*"


def test_dummy_ring_system_kekulizes_and_reads_back():
    aromatic = Molecule.from_smiles(DUMMY_SYSTEM)
    kekule = aromatic.with_kekulized_bonds()
    doubles = [0] * len(kekule)
    for bond in kekule.bonds():
        assert bond.order_name() in ("SINGLE", "DOUBLE")
        if bond.order_name() == "DOUBLE":
            doubles[bond.begin()] += 1
            doubles[bond.end()] += 1
    assert max(doubles) == 1
    assert atom_facts(kekule) == atom_facts(aromatic)
    canonical = aromatic.to_smiles()
    text = aromatic.to_smiles_with_params(KEKULE)
    assert Molecule.from_smiles(text).to_smiles() == canonical
    for shuffled in aromatic.to_random_smiles(3, 11):
        again = Molecule.from_smiles(shuffled)
        assert again.to_smiles() == canonical
        assert again.to_smiles_with_params(KEKULE) == text

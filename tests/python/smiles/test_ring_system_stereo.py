"""Canonical SMILES of small chiral ring systems (fused, bridged, spiro cages
with every possible centre tagged) must not depend on how the input was
written, and must keep the molecule's configuration: random writings read
back give the same canonical text and the same CIP labels.

Two faults lived here: the writer wrote the first ring stereo atom of a group
as "@" even when the group is chiral (the enantiomer then got the same
text), and it judged a nitrogen in a fused three-membered ring not to be a
centre, writing its tag unturned to output order. The achiral controls
guard the other side: a ring stereo pair that inverts into itself keeps one
canonical text."""

import random

import pytest

import tarvex

Molecule = tarvex.Molecule

KNOWN_FAULT = pytest.mark.xfail(
    strict=True, reason="some ring stereo cages still have several canonical texts")


def mirror(text):
    return text.replace("@@", "!").replace("@", "@@").replace("!", "@")


def cip_labels(molecule):
    labelled = molecule.with_cip_labels()
    found = (labelled.atom(a).cip_descriptor() for a in range(labelled.num_atoms()))
    return sorted(d.name for d in found if d is not None)


def writing_faults(text, writings=10, seed=1):
    """The random writings (and the canonical text itself) whose read-back
    canonical text or CIP labels differ from the molecule's."""
    molecule = Molecule.from_smiles(text)
    canonical = molecule.to_smiles()
    labels = cip_labels(molecule)
    faults = []
    for written in molecule.to_random_smiles(writings, seed) + [canonical]:
        back = Molecule.from_smiles(written)
        if back.to_smiles() != canonical or cip_labels(back) != labels:
            faults.append((written, back.to_smiles(), cip_labels(back)))
    return faults


def random_ring_system(rng):
    """SMILES of a random ring system of 3 to 12 heavy atoms: a first ring
    grown by fused, bridging and spiro rings, extra bonds and substituents;
    every atom that can be a centre gets a random tag."""
    target = rng.randint(3, 12)
    n = rng.randint(3, min(6, target))
    edges = {tuple(sorted((i, (i + 1) % n))) for i in range(n)}
    for _ in range(20):
        if n >= target:
            break
        degree = [sum(a in e for e in edges) for a in range(n)]
        open_atoms = [a for a in range(n) if degree[a] < 4]
        room = target - n
        kind = rng.choice(["fuse", "bridge", "spiro", "bond", "substituent"])
        if kind == "fuse":
            a, b = rng.choice(sorted(edges))
            if degree[a] > 3 or degree[b] > 3:
                continue
            new = rng.randint(1, min(4, room))
            path = [a, *range(n, n + new), b]
        elif kind in ("bridge", "bond"):
            if len(open_atoms) < 2:
                continue
            a, b = rng.sample(open_atoms, 2)
            new = rng.randint(0, min(3, room)) if kind == "bridge" else 0
            if new == 0 and tuple(sorted((a, b))) in edges:
                continue
            path = [a, *range(n, n + new), b]
        elif kind == "spiro":
            spiro = [a for a in range(n) if degree[a] <= 2]
            if not spiro or room < 2:
                continue
            a = rng.choice(spiro)
            new = rng.randint(2, min(5, room))
            path = [a, *range(n, n + new), a]
        else:
            if not open_atoms:
                continue
            new = 1
            path = [rng.choice(open_atoms), n]
        n += new
        edges.update(tuple(sorted(pair)) for pair in zip(path, path[1:]))
    degree = [sum(a in e for e in edges) for a in range(n)]
    if max(degree) > 4:
        return None
    atoms = []
    for a in range(n):
        element = "C"
        roll = rng.random()
        if degree[a] == 1 and roll < 0.3:
            element = rng.choice(["O", "F", "N"])
        elif degree[a] <= 3 and roll < 0.1:
            element = "N"
        hydrogens = {"C": 4, "N": 3, "O": 2, "F": 1}[element] - degree[a]
        centre = (element == "C" and degree[a] >= 3) or (element == "N" and degree[a] == 3)
        tag = rng.choice(["@", "@@"]) if centre else ""
        count = {0: "", 1: "H"}.get(hydrogens, f"H{hydrogens}")
        atoms.append([f"[{element}{tag}{count}]", ""])
    order = sorted(edges)
    rng.shuffle(order)
    for label, (a, b) in enumerate(order, 1):
        digits = str(label) if label < 10 else f"%{label}"
        atoms[a][1] += digits
        atoms[b][1] += digits
    rng.shuffle(atoms)
    return ".".join(symbol + digits for symbol, digits in atoms)


# Achiral ring stereo (the pair of a 1,4-disubstituted cyclohexane, bridgeheads
# of small bicycles) and plain chiral rings: one canonical text from every
# writing and from the mirror image's tags alike when the mirror image is the
# same molecule.
@pytest.mark.parametrize("text, mirror_is_same", [
    ("C[C@H]1CC[C@@H](C)CC1", True),
    ("C[C@H]1CC[C@H](C)CC1", True),
    ("C1C[C@H]2C[C@@H]1C2", True),
    ("C1C[C@@]23C[C@@]12C3", True),
    ("C[C@]12C[C@@]1(C)C2", True),
    ("C[N@@]1C[C@H]1C", False),
    ("C[C@@H]1CC[C@H]2C[C@H]12", False),
    # A meso pair of bridged cyclobutanes: the group inverts into itself, but
    # the two tag sets are still ranked apart and written as two texts.
    pytest.param("C1[C@H]2C[C@@H]1[C@@H]1C[C@H]2C1", True, marks=KNOWN_FAULT),
])
def test_ring_stereo_controls(text, mirror_is_same):
    assert writing_faults(text) == []
    same = Molecule.from_smiles(mirror(text)).to_smiles() == Molecule.from_smiles(text).to_smiles()
    assert same == mirror_is_same


# Minimised from the random ring systems below.
@pytest.mark.parametrize("text", [
    "[C@H]12C[C@H]2[C@@H]3C[C@@H]13",  # C2-symmetric: every centre a ring stereo atom
    "C1[C@H]2[C@@H]3C[C@H]3[C@@H]12",
    "C1[C@H]2[C@@]13[C@H]1C[C@]123",  # spiro-fused, quaternary centres
    "C[N@]1[C@@H]2CC[C@@]21C",  # nitrogen of a fused three-membered ring
    "C[N@@]1[C@H]2C[N@]21",
    "C[N@]1[C@@H]2CCC[C@@H]3CC[C@@]321",
    pytest.param("C[C@]12[C@H]3C4[C@@H]1C3[C@@H]42", marks=KNOWN_FAULT),
])
def test_chiral_cages_keep_their_configuration(text):
    assert writing_faults(text) == []
    # A chiral cage and its mirror image are two molecules: two texts.
    assert Molecule.from_smiles(mirror(text)).to_smiles() != Molecule.from_smiles(text).to_smiles()


def test_random_ring_systems_read_back_to_their_canonical_text():
    rng = random.Random(69)
    failing = []
    for _ in range(300):
        text = random_ring_system(rng)
        if text is None:
            continue
        try:
            faults = writing_faults(text)
        except tarvex.SmilesError:
            continue
        if faults:
            failing.append((text, faults[0]))
    assert failing == []

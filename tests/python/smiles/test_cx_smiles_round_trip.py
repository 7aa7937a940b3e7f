"""CX-SMILES read back: every record the writer emits gives the molecule it was
written from, so writing, reading and writing again gives the same text."""

import itertools
import random
import re

import pytest

import tarvex
from data_files import DRUGS

Molecule = tarvex.Molecule

# One atom of a SMILES text, in the order the CX records count atoms.
ATOM_TOKEN = re.compile(r"\[[^\]]*\]|Br|Cl|[BCNOPSFI]|[bcnops]|\*")
# What the SMILES reader strips before the atom tokens are counted.
RING_LABEL = re.compile(r"%\d\d")


def round_trip(text):
    """The CX-SMILES of `text` read, and of that text read again."""
    first = Molecule.from_smiles(text).to_cx_smiles()
    return first, Molecule.from_smiles(first).to_cx_smiles()


def atom_tokens(smiles):
    return ATOM_TOKEN.findall(RING_LABEL.sub("", smiles))


@pytest.mark.parametrize("text", [
    # Radicals of every count, on atoms whose octet rule would count others.
    "CSC |^2:1|",
    "CSC |^1:1|",
    "CSC |^5:1|",
    "CS |^2:1|",
    "C[N]C |^1:1|",
    "CC |^1:0|",
    "CC |^2:0|",
    "CC |^5:0|",
    "[Fe] |^1:0|",
    "C[O] |^1:1|",
    # A wedge beside a double bond, in drawn molecules and bare ones.
    "C[C@H](O)/C=C/C |wU:1.2|",
    "C[C@H](O)/C=C/C |wD:1.2|",
    "C[C@H](O)/C=C/C |(0,0,;1.3,0.75,;1.3,2.25,;2.6,0,;3.9,0.75,;5.2,0,),wU:1.2|",
    # Enhanced stereo groups of each kind, one bridgehead of a bicycle alone.
    "O[C@H]1C[C@H]2CC[C@@H](C1)N2C |o1:3|",
    "O[C@H]1C[C@H]2CC[C@@H](C1)N2C |&1:3|",
    "O[C@H]1C[C@H]2CC[C@@H](C1)N2C |a:3|",
    "O[C@H]1C[C@H]2CC[C@@H](C1)N2C |o1:3,6|",
    "C[C@H](O)[C@@H](C)N |o1:1,&1:3|",
    "C[C@H](O)[C@@H](C)N |o1:1,o2:3|",
    # Wedges of a 2D drawing.
    "N[C@@H](C)C(O)=O |(0,0,;1.3,0.75,;1.3,2.25,;2.6,0,;3.9,0.75,;2.6,-1.5,)|",
    # Labels, values, data and polymer groups, link nodes, ring cis/trans.
    "*CC |$R1;;$|",
    "CCO |$_AV:;;7$|",
    "CC(C)O |SgD:3:pH:7::::|",
    "*CC* |Sg:n:1,2::ht|",
    "CCC |LN:1:1.3|",
    "C1=C\\CCCCCC/1 |c:0|",
])
def test_reported_and_neighbouring_records_read_back(text):
    first, again = round_trip(text)
    assert again == first


@pytest.mark.parametrize("text, expected", [
    ("[C]", "[C]"),
    ("[CH2]C.[C]", "[CH2]C.[C] |^1:0|"),
    ("[Si].[N]", "[N].[Si] |^5:0|"),
])
def test_counts_without_a_code_are_left_to_the_bracket(text, expected):
    molecule = Molecule.from_smiles(text)
    assert molecule.to_cx_smiles() == expected
    counts = sorted(a.radical_electrons() for a in molecule.atoms())
    assert sorted(a.radical_electrons() for a in Molecule.from_smiles(expected).atoms()) == counts


@pytest.mark.parametrize("text, atom, count", [
    ("CSC |^2:1|", 1, 2),
    ("CSC |^5:1|", 1, 3),
    ("CS |^2:1|", 1, 2),
    ("CC |^2:0|", 0, 2),
    ("[Fe] |^1:0|", 0, 1),
])
def test_radical_counts_survive_their_own_text(text, atom, count):
    molecule = Molecule.from_smiles(text)
    assert molecule.atom(atom).radical_electrons() == count
    again = Molecule.from_smiles(molecule.to_cx_smiles())
    assert again.atom(atom).radical_electrons() == count
    assert again.to_cx_smiles() == molecule.to_cx_smiles()


def test_wedge_beside_a_double_bond_keeps_its_configuration():
    for text in ["C[C@H](O)/C=C/C |wU:1.2|", "C[C@H](O)/C=C/C |wD:1.2|"]:
        assert Molecule.from_smiles(text).to_smiles() == "C/C=C/[C@H](C)O"


@pytest.mark.parametrize("group", ["o1:3", "&1:3", "o1:1,3", "&1:3,o1:6"])
def test_bridgehead_in_a_stereo_group_keeps_the_ring_carbon(group):
    # The ring carbon's configuration rests on both bridgeheads: a group that
    # holds only some of them is written as drawn.
    text = f"O[C@H]1C[C@H]2CC[C@@H](C1)N2C |{group}|"
    written = Molecule.from_smiles(text).to_cx_smiles()
    assert len(re.findall("@+", written.split(" ")[0])) == 3
    assert Molecule.from_smiles(written).to_cx_smiles() == written


# Ring pseudo-centres (two ring branches that differ only by their stereo)
# beside true centres: a cyclohexadiene, a bicyclo[2.2.2]octane, a
# cyclohexane.
RING_PSEUDO_CENTRES = [
    "N[C@@H](CC[C@@H]1C=C[C@H](N)C=C1)C(O)=O",
    "[H][C@]12C(=O)N(C(=O)[C@@]1([H])[C@@]1(CC[C@@]2([H])CC1)NC(=O)OCC(O)=O)"
    "C1=CC=C(NC(C)=O)C=C1",
    "C[C@H]1CC[C@@H](CC1)[C@@H](N)C(=O)O",
]


def centre_positions(smiles):
    return [p for p, token in enumerate(atom_tokens(smiles)) if "@" in token]


@pytest.mark.parametrize("smiles", RING_PSEUDO_CENTRES)
def test_one_group_over_ring_pseudo_centres_has_one_canonical_text(smiles):
    # Whatever centres one OR or AND group holds, the canonical text is the
    # same from every atom order and reads back to itself.
    written = Molecule.from_smiles(smiles).to_cx_smiles()
    rng = random.Random(11)
    centres = centre_positions(written)
    for size in range(1, len(centres) + 1):
        for members in itertools.combinations(centres, size):
            for kind in ("o1", "&1"):
                molecule = Molecule.from_smiles(f"{written} |{kind}:{','.join(map(str, members))}|")
                canonical = molecule.to_cx_smiles()
                assert Molecule.from_smiles(canonical).to_cx_smiles() == canonical, members
                for _ in range(4):
                    rooted = tarvex.SmilesWriteParams(canonical=False,
                                                      rooted_at_atom=rng.randrange(len(molecule)))
                    reordered = molecule.to_cx_smiles_with_params(
                        tarvex.CxSmilesWriteParams(smiles=rooted))
                    assert Molecule.from_smiles(reordered).to_cx_smiles() == canonical, reordered


@pytest.mark.parametrize("text", [
    "N[C@@H](C)C(O)=O |(0,0,;1.3,0.75,;1.3,2.25,;2.6,0,;3.9,0.75,;2.6,-1.5,),wD:1.2|",
    "N[C@@H](C)C(O)=O |wU:1.2|",
    "C[C@H](F)Cl |w:1.2|",
])
def test_wedged_molecules_write_plain_smiles(text):
    molecule = Molecule.from_smiles(text)
    plain = molecule.to_smiles()
    assert plain == molecule.to_cx_smiles().split(" ")[0]
    assert Molecule.from_smiles(plain).to_smiles() == plain


# ---- the drug set --------------------------------------------------------------------------


def decorated(cx_text, rng):
    """`cx_text` with its written stereocentres spread over enhanced stereo
    groups of every kind and radicals on some of its atoms that have
    hydrogens to give up."""
    smiles, _, block = cx_text.partition(" ")
    # Read alone, the SMILES has its atoms in text order.
    molecule = Molecule.from_smiles(smiles)
    tokens = atom_tokens(smiles)
    if len(tokens) != molecule.num_atoms():
        return None
    centres = [p for p, token in enumerate(tokens) if "@" in token]
    records = []
    if centres:
        rng.shuffle(centres)
        groups = {}
        for k, p in enumerate(centres):
            groups.setdefault(("o1", "&1", "a", "o2", "&2")[k % 5], []).append(p)
        records += [f"{kind}:" + ",".join(map(str, sorted(atoms))) for kind, atoms in groups.items()]
    if "^" not in block:
        spots = [p for p, token in enumerate(tokens) if token in ("C", "N", "O", "S")]
        rng.shuffle(spots)
        by_code = {}
        for p in spots[:3]:
            code = rng.choice([1, 2, 5])
            if molecule.atom(p).total_hydrogens() >= {1: 1, 2: 2, 5: 3}[code]:
                by_code.setdefault(code, []).append(p)
        records += [f"^{code}:" + ",".join(map(str, sorted(atoms)))
                    for code, atoms in sorted(by_code.items())]
    if not records:
        return None
    inner = block[1:-1] if block else ""
    return f"{smiles} |{','.join(([inner] if inner else []) + records)}|"


def lifted(cx_text, rng):
    """`cx_text` with a z value added to every point of its 2D coordinates."""
    match = re.search(r"\|\(([^)]*)\)", cx_text)
    if match is None:
        return None
    points = []
    for point in match.group(1).split(";"):
        x, y, _ = (point.split(",") + ["", ""])[:3]
        points.append(f"{x},{y},{rng.uniform(-0.8, 0.8):.4f}")
    return cx_text[:match.start(1)] + ";".join(points) + cx_text[match.end(1):]


WEDGES = re.compile(r"^w[UD]?:")


def comparable(cx_text):
    """The SMILES and the records of `cx_text`, its points as a sorted list.
    Which bond of a centre carries its wedge, and which of two symmetric atoms
    is written first with its point, follows the order the atoms were read
    in; the tags read from the wedges are in the SMILES."""
    smiles, _, block = cx_text.partition(" ")
    points = []
    match = re.match(r"\|\(([^)]*)\),?", block)
    if match:
        points = sorted(match.group(1).split(";"))
        block = "|" + block[match.end():]
    records, current = [], None
    for item in block.strip("|").split(","):
        if re.match(r"^([a-zA-Z&^$]|\$)", item) or current is None:
            current = [item]
            records.append(current)
        else:
            current.append(item)
    kept = [",".join(r) for r in records if not WEDGES.match(r[0])]
    return smiles, kept, points


def drug_texts(step):
    for line in DRUGS.read_text().splitlines()[::step]:
        smiles, _, name = line.partition("\t")
        try:
            molecule = Molecule.from_smiles(smiles)
        except ValueError:
            continue
        yield name, molecule


def one_group(cx_text, kind):
    """`cx_text` with all its written stereocentres in one group of `kind`."""
    smiles, _, block = cx_text.partition(" ")
    centres = centre_positions(smiles)
    if not centres or len(atom_tokens(smiles)) != Molecule.from_smiles(smiles).num_atoms():
        return None
    inner = block[1:-1] if block else ""
    return f"{smiles} |{','.join(([inner] if inner else []) + [kind + ':' + ','.join(map(str, centres))])}|"


def written_variants(molecule, rng):
    plain = molecule.to_cx_smiles()
    drawn = molecule.with_2d_coordinates().to_cx_smiles()
    variants = (plain, drawn, decorated(plain, rng), decorated(drawn, rng),
                one_group(plain, rng.choice(["o1", "&1"])))
    return [v for v in variants if v]


def test_drug_set_reads_back_as_written():
    """Each drug, bare, drawn in 2D and with stereo groups and radicals spread
    over it: its CX-SMILES reads back to the same molecule, and plain SMILES
    can be written from what was read. Lifted to arbitrary 3D points, whose
    tags come from the points, it still reads and writes."""
    rng = random.Random(7236)
    checked = 0
    for name, molecule in drug_texts(12):
        variants = written_variants(molecule, rng)
        for text in variants:
            read = Molecule.from_smiles(text)
            first = read.to_cx_smiles()
            again = Molecule.from_smiles(first).to_cx_smiles()
            assert comparable(again) == comparable(first), (name, text)
            read.to_smiles()
            checked += 1
        lifted_text = lifted(variants[1], rng)
        if lifted_text:
            read = Molecule.from_smiles(lifted_text)
            read.to_smiles()
            Molecule.from_smiles(read.to_cx_smiles()).to_smiles()
    assert checked > 1500


def test_whole_drug_set_in_one_group_reads_back_as_written():
    """Every drug with all its centres in one OR or AND group, ring
    pseudo-centres among them (inositols, a cyclodextrin, C2-symmetric
    rings): the canonical text reads back to itself."""
    checked, unstable = 0, set()
    for k, (name, molecule) in enumerate(drug_texts(1)):
        text = one_group(molecule.to_cx_smiles(), ("o1", "&1")[k % 2])
        if text is None:
            continue
        first = Molecule.from_smiles(text).to_cx_smiles()
        if Molecule.from_smiles(first).to_cx_smiles() != first:
            unstable.add(name)
        checked += 1
    assert not unstable, sorted(unstable)
    assert checked > 3000


def mirrored(smiles):
    """`smiles` with every tetrahedral mark inverted."""
    return re.sub(r"@@?", lambda mark: "@" if mark.group(0) == "@@" else "@@", smiles)


def test_one_group_has_one_canonical_text_from_either_form():
    """A group holding every centre of a drug says the same in its drawn and
    its mirrored form: both give one canonical text."""
    checked = 0
    for k, (name, molecule) in enumerate(drug_texts(3)):
        text = one_group(molecule.to_cx_smiles(), ("o1", "&1")[k % 2])
        if text is None:
            continue
        smiles, _, block = text.partition(" ")
        drawn = Molecule.from_smiles(text).to_cx_smiles()
        assert Molecule.from_smiles(f"{mirrored(smiles)} {block}").to_cx_smiles() == drawn, name
        checked += 1
    assert checked > 1000


@pytest.mark.parametrize("group", ["&1:2", "o1:2", "&1:6", "&1:2,4", "o1:2,&1:4", "&1:2,&2:6"])
def test_group_beside_a_pseudo_asymmetric_chain_carbon_keeps_it(group):
    # The middle carbon of the pentitol is a centre only while its two
    # neighbours differ: a group of one of them is not turned over alone.
    text = f"OC[C@H](O)[C@@H](O)[C@H](O)CO |{group}|"
    written = Molecule.from_smiles(text).to_cx_smiles()
    assert len(re.findall("@+", written.split(" ")[0])) == 3
    assert Molecule.from_smiles(written).to_cx_smiles() == written


def polyol(senses):
    """A polyol chain with one centre per sense ("@" or "@@"), each centre in
    its own OR or AND group."""
    smiles = "OC" + "".join(f"[C{sense}H](O)" for sense in senses) + "CO"
    groups = ",".join(f"{'&o'[k % 2]}{k // 2 + 1}:{2 + 2 * k}" for k in range(len(senses)))
    return f"{smiles} |{groups}|"


@pytest.mark.parametrize("count", [2, 6, 10])
def test_many_groups_have_one_canonical_text_in_every_form(count):
    # Every centre in a group of its own: all forms are one molecule, whatever
    # the number of groups, for the molecule and the fragment writers alike
    # (an even count, so that no centre sits in the middle of the chain,
    # where it would be one only while its two halves differ).
    rng = random.Random(count)
    first = Molecule.from_smiles(polyol(["@"] * count))
    canonical = first.to_cx_smiles()
    fragment = first.to_fragment_cx_smiles(list(range(len(first))))
    assert Molecule.from_smiles(canonical).to_cx_smiles() == canonical
    for _ in range(4):
        other = Molecule.from_smiles(polyol([rng.choice(["@", "@@"]) for _ in range(count)]))
        assert other.to_cx_smiles() == canonical
        assert other.to_fragment_cx_smiles(list(range(len(other)))) == fragment

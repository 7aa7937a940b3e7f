#!/usr/bin/env python3
"""Writes data/space_groups.tsv, the space-group settings table.

The settings, their numbers, CCP4 numbers, Hermann-Mauguin and Hall symbols
and change-of-basis operators are taken from CCP4's syminfo.lib (Debian
package libccp4-data, LGPL-3), read as a crystallographic data source. The
symmetry operations of every setting are derived here from its Hall symbol
(Hall 1981; Grosse-Kunstleve 1999): the lattice symbol gives the centring
vectors and, with a leading minus, the inversion; each matrix symbol gives a
proper or improper rotation about its (default or explicit) axis with its
translation; a trailing change of basis, (vx vy vz) in twelfths or an
operator written as x,y,z, transforms the operations. The operations are
closed into the group modulo lattice translations, ordered as generated,
and written centring-major (every primitive operation for each centring
vector in turn). Each derived set is checked against the operations
syminfo.lib lists for the same setting; a mismatch stops the script.

Run from the repository root: python3 data/tools/make_space_groups.py
[path to syminfo.lib, default /usr/share/ccp4/syminfo.lib]
"""
import re
import sys
from fractions import Fraction as Fr

# ---- operations as (3x3 integer rotation, 3 Fraction translation) ----------


def mat_mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def mat_vec(a, v):
    return tuple(sum(a[i][k] * v[k] for k in range(3)) for i in range(3))


def op_mul(a, b):
    """a applied after b."""
    r = mat_mul(a[0], b[0])
    t = tuple(x + y for x, y in zip(mat_vec(a[0], b[1]), a[1]))
    return (r, t)


def mat_det(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def mat_inv(m):
    d = Fr(mat_det(m))
    c = [[0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            minor = [[m[r][s] for s in range(3) if s != i] for r in range(3) if r != j]
            c[i][j] = ((-1) ** (i + j)) * (minor[0][0] * minor[1][1] - minor[0][1] * minor[1][0]) / d
    return tuple(tuple(x for x in row) for row in c)


def op_inv(a):
    r = mat_inv(a[0])
    t = mat_vec(r, a[1])
    return (r, tuple(-x for x in t))


def reduce_t(t):
    return tuple(x - (x.numerator // x.denominator) for x in (Fr(v) for v in t))


IDENTITY = (((1, 0, 0), (0, 1, 0), (0, 0, 1)), (Fr(0), Fr(0), Fr(0)))

# ---- Hall symbols -----------------------------------------------------------

LATTICES = {
    "P": [(0, 0, 0)],
    "A": [(0, 0, 0), (0, Fr(1, 2), Fr(1, 2))],
    "B": [(0, 0, 0), (Fr(1, 2), 0, Fr(1, 2))],
    "C": [(0, 0, 0), (Fr(1, 2), Fr(1, 2), 0)],
    "I": [(0, 0, 0), (Fr(1, 2), Fr(1, 2), Fr(1, 2))],
    "R": [(0, 0, 0), (Fr(2, 3), Fr(1, 3), Fr(1, 3)), (Fr(1, 3), Fr(2, 3), Fr(2, 3))],
    "S": [(0, 0, 0), (Fr(1, 3), Fr(1, 3), Fr(2, 3)), (Fr(2, 3), Fr(2, 3), Fr(1, 3))],
    "T": [(0, 0, 0), (Fr(1, 3), Fr(2, 3), Fr(1, 3)), (Fr(2, 3), Fr(1, 3), Fr(2, 3))],
    "F": [(0, 0, 0), (0, Fr(1, 2), Fr(1, 2)), (Fr(1, 2), 0, Fr(1, 2)), (Fr(1, 2), Fr(1, 2), 0)],
}

# Rotation matrices of the Hall tables: proper rotations about x, y, z, the
# face diagonals (' and " relative to the principal axis) and the body
# diagonal.
ROT = {
    ("1", "z"): ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    ("2", "x"): ((1, 0, 0), (0, -1, 0), (0, 0, -1)),
    ("2", "y"): ((-1, 0, 0), (0, 1, 0), (0, 0, -1)),
    ("2", "z"): ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
    ("3", "x"): ((1, 0, 0), (0, 0, -1), (0, 1, -1)),
    ("3", "y"): ((-1, 0, 1), (0, 1, 0), (-1, 0, 0)),
    ("3", "z"): ((0, -1, 0), (1, -1, 0), (0, 0, 1)),
    ("4", "x"): ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    ("4", "y"): ((0, 0, 1), (0, 1, 0), (-1, 0, 0)),
    ("4", "z"): ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ("6", "x"): ((1, 0, 0), (0, 1, -1), (0, 1, 0)),
    ("6", "y"): ((0, 0, 1), (0, 1, 0), (-1, 0, 1)),
    ("6", "z"): ((1, -1, 0), (1, 0, 0), (0, 0, 1)),
    # face diagonals: ' then " for principal axes x, y, z
    ("2'", "x"): ((-1, 0, 0), (0, 0, -1), (0, -1, 0)),
    ('2"', "x"): ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
    ("2'", "y"): ((0, 0, -1), (0, -1, 0), (-1, 0, 0)),
    ('2"', "y"): ((0, 0, 1), (0, -1, 0), (1, 0, 0)),
    ("2'", "z"): ((0, -1, 0), (-1, 0, 0), (0, 0, -1)),
    ('2"', "z"): ((0, 1, 0), (1, 0, 0), (0, 0, -1)),
    ("3*", ""): ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
}

TRANS = {
    "a": (Fr(1, 2), 0, 0), "b": (0, Fr(1, 2), 0), "c": (0, 0, Fr(1, 2)),
    "n": (Fr(1, 2), Fr(1, 2), Fr(1, 2)), "u": (Fr(1, 4), 0, 0), "v": (0, Fr(1, 4), 0),
    "w": (0, 0, Fr(1, 4)), "d": (Fr(1, 4), Fr(1, 4), Fr(1, 4)),
}
AXIS_INDEX = {"x": 0, "y": 1, "z": 2}


def parse_xyz(text):
    """An operator written as x,y,z (possibly with fractions) as (R, t)."""
    rows, t = [], []
    for part in text.split(","):
        part = part.replace(" ", "")
        row = [0, 0, 0]
        shift = Fr(0)
        for sign, term in re.findall(r"([+-]?)([^+-]+)", part):
            s = -1 if sign == "-" else 1
            m = re.fullmatch(r"(\d*)\*?([xyz])", term)
            if m:
                row[AXIS_INDEX[m.group(2)]] += s * (int(m.group(1)) if m.group(1) else 1)
                continue
            m = re.fullmatch(r"([xyz])\*?(\d*)", term)
            if m and m.group(1):
                row[AXIS_INDEX[m.group(1)]] += s * (int(m.group(2)) if m.group(2) else 1)
                continue
            shift += s * Fr(term)
        rows.append(tuple(row))
        t.append(shift)
    return (tuple(rows), tuple(t))


def parse_hall(symbol):
    text = symbol.strip()
    change = None
    m = re.search(r"\(([^)]*)\)\s*$", text)
    if m:
        change = m.group(1)
        text = text[: m.start()].strip()
    tokens = text.split()
    lattice = tokens[0]
    centric = lattice.startswith("-")
    lattice = lattice.lstrip("-")
    centrings = LATTICES[lattice]
    generators = []
    previous_n, principal = None, "z"
    for position, token in enumerate(tokens[1:]):
        m = re.fullmatch(r"(-?)([12346])([xyz'\"*]?)([abcnuvwd12345]*)", token)
        if not m:
            raise ValueError(f"bad Hall token {token!r} in {symbol!r}")
        improper, n, axis, trans = m.groups()
        if axis == "":
            if position == 0:
                axis = "z"
            elif position == 1 and n == "2":
                axis = "x" if previous_n in ("2", "4") else "'"
            elif position == 2 and n == "3":
                axis = "*"
            else:
                axis = principal
        if axis in ("x", "y", "z"):
            key = (n, axis)
            if position == 0:
                principal = axis
        elif axis == "*":
            key = ("3*", "")
        else:
            key = (n + axis, principal)
        rot = ROT[key]
        if improper:
            rot = tuple(tuple(-x for x in row) for row in rot)
        t = [Fr(0), Fr(0), Fr(0)]
        for ch in trans:
            if ch.isdigit():
                t[AXIS_INDEX[axis]] += Fr(int(ch), int(n))
            else:
                t = [a + Fr(b) for a, b in zip(t, TRANS[ch])]
        generators.append((rot, tuple(t)))
        previous_n = n
    if centric:
        generators.insert(0, (((-1, 0, 0), (0, -1, 0), (0, 0, -1)), (Fr(0), Fr(0), Fr(0))))
    return centrings, generators, change


def close_group(generators, centrings):
    """Primitive representatives, modulo integer and centring translations."""
    cvecs = [tuple(Fr(x) for x in c) for c in centrings]

    def key(op):
        return op[0], reduce_t(op[1])

    def canonical(op):
        # Among the centring-shifted forms take the one listed first in the
        # group: the representative with the smallest translation.
        forms = [(op[0], reduce_t(tuple(a + b for a, b in zip(op[1], c)))) for c in cvecs]
        return min(forms, key=lambda f: f[1])

    ops = [canonical(IDENTITY)]
    seen = {key(ops[0])}
    i = 0
    while i < len(ops):
        for g in generators:
            p = canonical(op_mul(g, ops[i]))
            if key(p) not in seen:
                seen.add(key(p))
                ops.append(p)
        i += 1
        if len(ops) > 48:
            raise ValueError("group does not close")
    return ops


def transform_ops(ops, centrings, change):
    if change is None:
        return ops, centrings
    if re.fullmatch(r"[-\d\s]+", change):
        v = tuple(Fr(int(x), 12) for x in change.split())
        cb = (((1, 0, 0), (0, 1, 0), (0, 0, 1)), v)
    else:
        cb = parse_xyz(change)
    # The operator maps the reference setting's coordinates to the new ones.
    cbi = op_inv(cb)
    new_ops = [op_mul(op_mul(cb, op), cbi) for op in ops]
    new_ops = [(tuple(tuple(int(x) for x in row) for row in r), reduce_t(t)) for r, t in new_ops]
    new_c = []
    for c in centrings:
        shifted = reduce_t(mat_vec(cb[0], c))
        if shifted not in new_c:
            new_c.append(shifted)
    return new_ops, new_c


def full_set(ops, centrings):
    out = []
    for c in centrings:
        for r, t in ops:
            out.append((r, reduce_t(tuple(a + Fr(b) for a, b in zip(t, c)))))
    return out


def op_text(op):
    r, t = op
    parts = []
    for i in range(3):
        s = ""
        for j, name in enumerate("xyz"):
            if r[i][j] == 1:
                s += ("+" if s else "") + name
            elif r[i][j] == -1:
                s += "-" + name
            elif r[i][j] != 0:
                s += ("+" if r[i][j] > 0 and s else "") + f"{r[i][j]}{name}"
        if t[i] != 0:
            s += f"+{t[i]}"
        parts.append(s)
    return ",".join(parts)


def read_syminfo(path):
    groups, current = [], None
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if line == "begin_spacegroup":
            current = {"symop": [], "cenop": [], "old": []}
        elif line == "end_spacegroup":
            groups.append(current)
            current = None
        elif current is not None:
            m = re.match(r"(\w+)\s+(.*)", line)
            if not m:
                continue
            word, rest = m.groups()
            if word == "number":
                current["number"] = int(rest)
            elif word == "basisop":
                current["basisop"] = rest.strip()
            elif word == "symop":
                current["symop"].append(parse_xyz(rest))
            elif word == "cenop":
                current["cenop"].append(parse_xyz(rest)[1])
            elif word == "symbol":
                kind, _, value = rest.partition(" ")
                value = value.strip()
                quoted = re.findall(r"'([^']*)'", value)
                if kind == "ccp4":
                    current["ccp4"] = int(value)
                elif kind == "Hall":
                    current["hall"] = quoted[0]
                elif kind == "xHM":
                    current["xhm"] = quoted[0]
                elif kind == "old":
                    current["old"] += quoted
    return groups


ALTERNATIVE_NAMES = [
    ("A e m 2", "", "A b m 2"), ("B m e 2", "", "B m a 2"), ("B 2 e m", "", "B 2 c m"),
    ("C 2 m e", "", "C 2 m b"), ("C m 2 e", "", "C m 2 a"), ("A e 2 m", "", "A c 2 m"),
    ("A e a 2", "", "A b a 2"), ("B b e 2", "", "B b a 2"), ("B 2 e b", "", "B 2 c b"),
    ("C 2 c e", "", "C 2 c b"), ("C c 2 e", "", "C c 2 a"), ("A e 2 a", "", "A c 2 a"),
    ("C m c e", "", "C m c a"), ("C c m e", "", "C c m b"), ("A e m a", "", "A b m a"),
    ("A e a m", "", "A c a m"), ("B b e m", "", "B b c m"), ("B m e b", "", "B m a b"),
    ("C m m e", "", "C m m a"), ("A e m m", "", "A b m m"), ("B m e m", "", "B m c m"),
    ("C c c e", "1", "C c c a"), ("C c c e", "2", "C c c a"), ("A e a a", "1", "A b a a"),
    ("A e a a", "2", "A b a a"), ("B b e b", "1", "B b c b"), ("B b e b", "2", "B b c b"),
    ("P 21 21 2a", "", "P 21212(a)"),
]


# ---- Hall symbols in the notation of the International Tables ---------------
#
# syminfo.lib writes an alternative setting as the reference setting's Hall
# symbol with a change of basis, "P 2y (z,x,y)". The tables write each
# setting's own symbol, "P 2": the lattice (with "-" for an inversion at the
# origin), then one matrix symbol per generator along the axes the crystal
# system names (the principal axis, then x or a face diagonal, then the body
# diagonal), each with the translation of the group's element of that
# rotation, and "-1" with its translation for an inversion off the origin.
# The symbol is found from the setting's operations and checked by
# generating the group from it again.

LETTERS = "abcnuvwd"
INVERSION = ((-1, 0, 0), (0, -1, 0), (0, 0, -1))


def lattice_letter(centrings):
    wanted = sorted(reduce_t(tuple(Fr(x) for x in c)) for c in centrings)
    for letter, vectors in LATTICES.items():
        if sorted(reduce_t(tuple(Fr(x) for x in v)) for v in vectors) == wanted:
            return letter
    raise ValueError(f"no lattice symbol for centrings {centrings}")


def translation_codes(n, axis, centrings):
    """Every way of writing a translation after a matrix symbol, with the
    translation each gives, preferred ways first: letters before a screw
    digit, fewer characters, then the tables' letter order."""
    from itertools import combinations
    codes = []
    for size in range(0, 4):
        for letters in combinations(LETTERS, size):
            t = [Fr(0)] * 3
            for ch in letters:
                t = [a + Fr(b) for a, b in zip(t, TRANS[ch])]
            codes.append(((0, size, [LETTERS.index(c) for c in letters]), "".join(letters), tuple(t)))
            if n in ("3", "6") and axis in AXIS_INDEX:
                for digit in range(1, int(n)):
                    u = list(t)
                    u[AXIS_INDEX[axis]] += Fr(digit, int(n))
                    codes.append(((1, size + 1, [digit] + [LETTERS.index(c) for c in letters]),
                                  str(digit) + "".join(letters), tuple(u)))
    codes.sort(key=lambda c: c[0])
    return codes


def code_for(t, n, axis, centrings):
    wanted = {reduce_t(tuple(a + Fr(b) for a, b in zip(t, c))) for c in centrings}
    for _, code, u in translation_codes(n, axis, centrings):
        if reduce_t(u) in wanted:
            return code
    return None


def element_with(ops, rotation):
    for r, t in ops:
        if r == rotation:
            return t
    return None


def negate(m):
    return tuple(tuple(-x for x in row) for row in m)


# The generator slots of each kind of setting: per slot, the (n, axis key,
# written axis) rotations to try in order, the written axis empty where it
# is the default for the slot.
def slots_of(number, extension, unique_axis):
    if number <= 2:
        return []
    if number <= 15:
        return [[("2", ("2", unique_axis), "" if unique_axis == "z" else unique_axis)]]
    if number <= 74:
        return [[("2", ("2", "z"), "")], [("2", ("2", "x"), "")]]
    if number <= 142:
        return [[("4", ("4", "z"), "")], [("2", ("2", "x"), "")]]
    if number <= 194:
        if extension == "R":
            return [[("3", ("3*", ""), "*")], [("2", ("2'", "z"), "")]]
        first = [("6", ("6", "z"), "")] if number >= 168 else [("3", ("3", "z"), "")]
        return [first, [("2", ("2'", "z"), ""), ("2", ('2"', "z"), '"')]]
    return [[("4", ("4", "z"), ""), ("2", ("2", "z"), "")], [("2", ("2", "x"), "")], [("3", ("3*", ""), "")]]


def hall_from_operations(ops, centrings, number, extension):
    """The tables' Hall symbol of a setting (primitive ops, centrings)."""
    lattice = lattice_letter(centrings)
    rotations = {r for r, _ in ops}
    unique_axis = "z"
    if 3 <= number <= 15:
        for axis in "xyz":
            two = ROT[("2", axis)]
            if two in rotations or negate(two) in rotations:
                unique_axis = axis
    inversion_t = element_with(ops, INVERSION)
    centric_origin = inversion_t is not None and code_for(inversion_t, "1", "", centrings) == ""
    symbols = []
    for slot in slots_of(number, extension, unique_axis):
        chosen = None
        for n, key, written in slot:
            for improper in (False, True):
                rotation = negate(ROT[key]) if improper else ROT[key]
                t = element_with(ops, rotation)
                if t is None:
                    continue
                code = code_for(t, n, key[1] if key[1] in AXIS_INDEX else "", centrings)
                if code is None:
                    return None
                chosen = ("-" if improper else "") + n + written + code
                break
            if chosen:
                break
        if chosen is None:
            break
        symbols.append(chosen)
    if inversion_t is not None and not centric_origin:
        code = code_for(inversion_t, "1", "", centrings)
        if code is None:
            return None
        symbols.append("-1" + code)
    if not symbols:
        symbols = ["1"]
    return ("-" if centric_origin else "") + lattice + " " + " ".join(symbols)


def operations_of(hall):
    centrings, generators, change = parse_hall(hall)
    prim = close_group(generators, centrings)
    return transform_ops(prim, centrings, change)


def same_group(a, b):
    return sorted(set(map(op_text, full_set(*a)))) == sorted(set(map(op_text, full_set(*b))))


# Qualifiers of the settings, in syminfo.lib's order of each group's
# settings (which is the tables' order).
MONOCLINIC_QUALIFIERS = {
    3: ["b", "c", "a"],
    9: ["b1", "b2", "b3", "c1", "c2", "c3", "a1", "a2", "a3"],
    18: ["b1", "b2", "b3", "-b1", "-b2", "-b3", "c1", "c2", "c3", "-c1", "-c2", "-c3",
         "a1", "a2", "a3", "-a1", "-a2", "-a3"],
}
ORTHORHOMBIC_QUALIFIERS = {
    1: [""], 2: ["", "ba-c"], 3: ["", "cab", "bca"], 6: ["", "ba-c", "cab", "-cba", "bca", "a-cb"],
}


def qualifiers(rows):
    """The qualifier of every main row, from its group's settings."""
    by_group = {}
    for i, row in enumerate(rows):
        by_group.setdefault(row["number"], []).append(i)
    out = [""] * len(rows)
    for number, members in by_group.items():
        exts = [rows[i]["ext"] for i in members]
        if 3 <= number <= 15:
            names = MONOCLINIC_QUALIFIERS[len(members)]
        elif 16 <= number <= 74:
            if any(exts):
                axes = ORTHORHOMBIC_QUALIFIERS[len(members) // 2]
                names = [e + a for a in axes for e in ("1", "2")]
            else:
                names = ORTHORHOMBIC_QUALIFIERS[len(members)]
        else:
            names = [e for e in exts]
        for i, name in zip(members, names):
            out[i] = name
    return out


# Origin shifts the tables write in twelfths where syminfo.lib uses x,y,z.
TABLE_HALL = {
    "P 31 1 2": "P 31 2c (0 0 1)", "P 32 1 2": "P 32 2c (0 0 -1)", "P 61 2 2": "P 61 2 (0 0 -1)",
    "P 65 2 2": "P 65 2 (0 0 1)", "P 62 2 2": "P 62 2c (0 0 1)", "P 64 2 2": "P 64 2c (0 0 -1)",
}

# The non-standard settings syminfo.lib lists after the standard ones, by
# CCP4 number, with the names they go by; 1008 ("B 1 1 m") is the main
# table's setting of that name and only lends it its number.
SYMINFO_EXTRAS = {5005: "I 1 21 1", 3005: "C 1 21 1", 1018: "P 21212(a)", 1020: "C 2221(a)",
                  1021: "C 222(a)", 1022: "F 222(a)", 1023: "I 222(a)", 1094: "P 42212(a)",
                  1197: "I 23(a)"}

# Further settings in use: the centred triclinic cells, and the C and F
# cells of tetragonal groups on axes turned by 45 degrees (a' = a - b,
# b' = a + b), where the symmetry directions of the second and third
# positions swap. Each: symbol, number, the standard setting's symbol, the
# map from the setting's coordinates back to the standard ones, and the
# change of basis as written.
CENTRED_TRICLINIC = [("A", "x,y+z,-y+z", "x,1/2y-1/2z,1/2y+1/2z"), ("B", "x+z,y,-x+z", "1/2x-1/2z,y,1/2x+1/2z"),
                     ("C", "x+y,-x+y,z", "1/2x-1/2y,1/2x+1/2y,z"), ("I", "y+z,x+z,x+y",
                                                                    "-1/2x+1/2y+1/2z,1/2x-1/2y+1/2z,1/2x+1/2y-1/2z"),
                     ("F", "-x+y+z,x-y+z,x+y-z", "1/2y+1/2z,1/2x+1/2z,1/2x+1/2y")]
TURNED = "x+y,-x+y,z"
TURNED_TEXT = "1/2x-1/2y,1/2x+1/2y,z"
TETRAGONAL_EXTRAS = [("C 4", 75, "P 4"), ("F 4", 79, "I 4"), ("C -4", 81, "P -4"), ("F -4", 82, "I -4"),
                     ("C 4/m", 83, "P 4/m"), ("F 4/m", 87, "I 4/m"), ("C 4 2 2", 89, "P 4 2 2"),
                     ("F 4 2 2", 97, "I 4 2 2"), ("C 4 m m", 99, "P 4 m m"), ("F 4 m m", 107, "I 4 m m"),
                     ("C -4 m 2", 111, "P -4 2 m"), ("C -4 2 m", 115, "P -4 m 2"),
                     ("F -4 2 m", 119, "I -4 m 2"), ("F -4 m 2", 121, "I -4 2 m"),
                     ("F 4/m m m", 139, "I 4/m m m")]


def from_turned_cell(ops, centrings, back):
    """A setting's operations taken back to the standard cell; the standard
    cell's lattice translations the setting's centrings become drop out."""
    new_ops, new_c = transform_ops(ops, centrings, back)
    return new_ops, [c for c in new_c]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ccp4/syminfo.lib"
    groups = read_syminfo(path)
    main_rows, extras, basis_ops = [], {}, []
    for g in groups:
        if "hall" not in g:
            continue
        prim, centrings = operations_of(g["hall"])
        listed = ([(r, t) for r, t in g["symop"]], g["cenop"] or [(0, 0, 0)])
        if not same_group((prim, centrings), listed):
            raise SystemExit(f"Hall symbol {g['hall']!r} disagrees with the listed operations")
        if g["basisop"] not in basis_ops:
            basis_ops.append(g["basisop"])
        hm, _, ext = g.get("xhm", "").partition(":")
        row = {"hm": hm.strip(), "ext": ext.strip(), "number": g["number"], "ccp4": g.get("ccp4", 0),
               "basis": basis_ops.index(g["basisop"]), "syminfo_hall": g["hall"].strip(),
               "group": (prim, centrings), "basisop": g["basisop"]}
        if g.get("ccp4", 0) in SYMINFO_EXTRAS or g.get("ccp4", 0) == 1008:
            extras[g["ccp4"]] = row
        else:
            main_rows.append(row)
    for row, qualifier in zip(main_rows, qualifiers(main_rows)):
        row["qualifier"] = qualifier
    by_symbol = {(r["hm"], r["ext"]): r for r in main_rows}
    # The main row of 1008's setting takes its number.
    twin = extras.pop(1008)
    target = by_symbol[("B 1 1 m", "")]
    if not same_group(target["group"], twin["group"]) or target["ccp4"] != 0:
        raise SystemExit("CCP4 1008 is not the setting B 1 1 m")
    target["ccp4"] = 1008
    rows = list(main_rows)
    for ccp4, name in SYMINFO_EXTRAS.items():
        row = extras[ccp4]
        row.update(hm=name, ext="", qualifier="")
        rows.append(row)
    for letter, back, text in CENTRED_TRICLINIC:
        for centric in (False, True):
            hall = ("-" if centric else "") + letter + " 1"
            group = operations_of(hall)
            standard = by_symbol[("P -1" if centric else "P 1", "")]
            if not same_group(from_turned_cell(*group, back), standard["group"]):
                raise SystemExit(f"{hall} is not a setting of {standard['hm']}")
            if text not in basis_ops:
                basis_ops.append(text)
            rows.append({"hm": letter + (" -1" if centric else " 1"), "ext": "", "qualifier": "",
                         "number": 2 if centric else 1, "ccp4": 0, "basis": basis_ops.index(text),
                         "syminfo_hall": hall, "group": group})
    if TURNED_TEXT not in basis_ops:
        basis_ops.append(TURNED_TEXT)
    for hm, number, standard_hm in TETRAGONAL_EXTRAS:
        standard = by_symbol[(standard_hm, "")]
        prim, centrings = standard["group"]
        # The setting's operations: the standard ones on the turned axes.
        forward = op_inv(parse_xyz(TURNED))
        turned = [op_mul(op_mul(forward, op), op_inv(forward)) for op in prim]
        lattice = [reduce_t(mat_vec(forward[0], c)) for c in centrings]
        lattice += [reduce_t(mat_vec(forward[0], v)) for v in ((1, 0, 0), (0, 1, 0))]
        lattice = list(dict.fromkeys(lattice))
        while True:
            sums = list(dict.fromkeys(lattice + [reduce_t(tuple(a + b for a, b in zip(u, v)))
                                                 for u in lattice for v in lattice]))
            if len(sums) == len(lattice):
                break
            lattice = sums
        turned = [(tuple(tuple(int(x) for x in row) for row in r), reduce_t(t)) for r, t in turned]
        rows.append({"hm": hm, "ext": "", "qualifier": "", "number": number, "ccp4": 0,
                     "basis": basis_ops.index(TURNED_TEXT), "syminfo_hall": None,
                     "group": (close_group([op for op in turned], lattice), lattice)})
    out_rows = []
    for row in rows:
        prim, centrings = row["group"]
        hall = None
        if row["syminfo_hall"] and "(" not in row["syminfo_hall"]:
            hall = row["syminfo_hall"]
        if row["hm"] in TABLE_HALL:
            hall = TABLE_HALL[row["hm"]]
        if hall is None:
            hall = hall_from_operations(prim, centrings, row["number"], row["ext"])
        if hall is None or not same_group(operations_of(hall), row["group"]):
            raise SystemExit(f"no Hall symbol in the tables' notation for {row['hm']} {row['ext']}")
        derived = full_set(*operations_of(hall))
        out_rows.append((row["hm"], row["qualifier"], row["ext"], hall, row["number"], row["ccp4"], row["basis"],
                         derived))
    with open("data/space_groups.tsv", "w") as out:
        out.write("# Space-group settings, written by data/tools/make_space_groups.py from the\n"
                  "# settings of CCP4's syminfo.lib and the further settings the script adds;\n"
                  "# Hall symbols in the International Tables' notation, operations derived from\n"
                  "# them, centring-major. Columns: HM symbol, qualifier, extension, Hall symbol,\n"
                  "# number, CCP4 number, basis index, operations (x,y,z forms separated by ';').\n")
        for hm, qualifier, ext, hall, number, ccp4, basis, ops in out_rows:
            out.write(f"{hm}\t{qualifier}\t{ext}\t{hall}\t{number}\t{ccp4}\t{basis}\t{';'.join(map(op_text, ops))}\n")
        for i, b in enumerate(basis_ops):
            out.write(f"basis\t{i}\t{b}\n")
        for name, ext, target in ALTERNATIVE_NAMES:
            out.write(f"alt\t{name}\t{ext}\t{target}\n")
    print(f"{len(out_rows)} settings, {len(basis_ops)} basis operators")


if __name__ == "__main__":
    main()

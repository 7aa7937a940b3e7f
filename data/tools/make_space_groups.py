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


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ccp4/syminfo.lib"
    groups = read_syminfo(path)
    rows, basis_ops = [], []
    for g in groups:
        if "hall" not in g:
            continue
        centrings, generators, change = parse_hall(g["hall"])
        prim = close_group(generators, centrings)
        prim, centrings = transform_ops(prim, centrings, change)
        derived = full_set(prim, centrings)
        listed = full_set([(r, t) for r, t in g["symop"]], g["cenop"] or [(0, 0, 0)])
        if sorted(map(op_text, derived)) != sorted(map(op_text, listed)):
            raise SystemExit(f"Hall symbol {g['hall']!r} disagrees with the listed operations")
        # A setting without an extended symbol goes by its first old one.
        xhm = g.get("xhm") or (g["old"][0] if g["old"] else "")
        hm, _, ext = xhm.partition(":")
        hm, ext = hm.strip(), ext.strip()
        if g["basisop"] not in basis_ops:
            basis_ops.append(g["basisop"])
        rows.append((hm, ext, g["hall"].strip(), g["number"], g.get("ccp4", 0),
                     basis_ops.index(g["basisop"]), derived))
    with open("data/space_groups.tsv", "w") as out:
        out.write("# Space-group settings, written by data/tools/make_space_groups.py from the\n"
                  "# settings and symbols of CCP4's syminfo.lib; operations derived from the Hall\n"
                  "# symbols, centring-major. Columns: HM symbol, extension, Hall symbol, number,\n"
                  "# CCP4 number, basis index, operations (x,y,z forms separated by ';').\n")
        for hm, ext, hall, number, ccp4, basis, ops in rows:
            out.write(f"{hm}\t{ext}\t{hall}\t{number}\t{ccp4}\t{basis}\t{';'.join(map(op_text, ops))}\n")
        for i, b in enumerate(basis_ops):
            out.write(f"basis\t{i}\t{b}\n")
        for name, ext, target in ALTERNATIVE_NAMES:
            out.write(f"alt\t{name}\t{ext}\t{target}\n")
    print(f"{len(rows)} settings, {len(basis_ops)} basis operators")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes data/ring_templates.txt, the ring-system templates of the 2D layout.

Every template is computed here from geometry; nothing is copied from another
source. Each line is a SMARTS pattern of generic atoms ("[!#200]", or
"[!#200&Dn]" for an atom that must carry no substituent) and generic bonds
("~"), followed by a CX coordinate block with one x,y pair per atom in
pattern order, in layout units (a bond is 1.5 long).

Two kinds of templates, polycycles first:

1. Bridged, caged and other polycyclic skeletons, given below as skeleton
   SMILES: the bicyclo[a.b.c] series (cyclophane-like bridges included), a
   few cages, and cores of natural-product classes (morphinans, tropane-like
   and ergoline-like bridges, metal-centred tetrapyrroles). Each skeleton is
   drawn with several choices of outer ring: every simple cycle is tried as
   the outer boundary, laid on a regular polygon, the other atoms placed at
   the barycentre of their neighbours (Tutte's embedding, free of crossings),
   and the whole picture relaxed towards bonds of 1.5, open angles and
   separated atoms without ever letting two bonds cross. Atoms inside the
   outer ring get a connection-count marker, so a template is used only when
   no substituent would point into its picture. The drawings that pass the
   checks (no crossings, no atoms closer than 0.8 or closer than 0.6 to a
   bond they are not on, bonds between 0.7 and 2.5: a cage cannot be flat
   with every bond 1.5) are kept, the best few with distinct marker patterns per skeleton.

2. Single rings of 9 to 50 atoms drawn as macrocycles: boundaries of
   clusters of hexagons on the honeycomb lattice (every bond 1.5, every
   angle 120 or 240 degrees) for even sizes, and the same shapes with one
   corner removed and relaxed for odd sizes. Corners pointing into the ring
   (240 degrees inside) are marked as carrying no substituent.

Usage: make_ring_templates.py [output path] (default: data/ring_templates.txt
next to this folder). Needs NumPy. The output is deterministic.
"""
import itertools
import math
import os
import random
import sys

import numpy as np

BOND = 1.5

# ---------------------------------------------------------------------------
# Skeleton graphs


def parse_skeleton(text):
    """Atoms and bonds of a skeleton SMILES (atoms 'C', ring closures, branches)."""
    n = 0
    edges = []
    stack = []
    previous = None
    open_rings = {}
    i = 0
    while i < len(text):
        c = text[i]
        if c == 'C':
            if previous is not None:
                edges.append((previous, n))
            previous = n
            n += 1
        elif c.isdigit() or c == '%':
            if c == '%':
                digit = int(text[i + 1:i + 3])
                i += 2
            else:
                digit = int(c)
            if digit in open_rings:
                edges.append((open_rings.pop(digit), previous))
            else:
                open_rings[digit] = previous
        elif c == '(':
            stack.append(previous)
        elif c == ')':
            previous = stack.pop()
        else:
            raise ValueError('unsupported skeleton character %r in %s' % (c, text))
        i += 1
    if open_rings or stack:
        raise ValueError('unbalanced skeleton ' + text)
    return n, sorted(set((min(a, b), max(a, b)) for a, b in edges))


def neighbours(n, edges):
    adjacent = [[] for _ in range(n)]
    for a, b in edges:
        adjacent[a].append(b)
        adjacent[b].append(a)
    return adjacent


def bicyclo(a, b, c):
    """bicyclo[a.b.c]: two bridgeheads joined by bridges of a, b and c atoms."""
    n = 2
    edges = []
    for length in (a, b, c):
        previous = 0
        for _ in range(length):
            edges.append((previous, n))
            previous = n
            n += 1
        edges.append((previous, 1))
    return n, sorted(set((min(x, y), max(x, y)) for x, y in edges))


def simple_cycles(n, adjacent, limit=400):
    """Simple cycles as vertex lists, each once, longest first."""
    found = set()
    cycles = []
    expansions = 0
    for start in range(n):
        stack = [(start, [start])]
        while stack and expansions < 400000:
            expansions += 1
            v, path = stack.pop()
            for w in adjacent[v]:
                if w == start and len(path) >= 3:
                    canon = canonical_cycle(path)
                    if canon not in found:
                        found.add(canon)
                        cycles.append(path)
                elif w > start and w not in path:
                    stack.append((w, path + [w]))
        if len(cycles) > 20000:
            break
    cycles.sort(key=lambda c: (-len(c), c))
    return cycles[:limit]


def canonical_cycle(path):
    k = len(path)
    best = None
    for seq in (path, path[::-1]):
        for r in range(k):
            rotated = tuple(seq[r:] + seq[:r])
            if best is None or rotated < best:
                best = rotated
    return best


def is_ring_system(n, edges):
    """Connected, and every bond in a cycle."""
    adjacent = neighbours(n, edges)
    seen = {0}
    todo = [0]
    while todo:
        v = todo.pop()
        for w in adjacent[v]:
            if w not in seen:
                seen.add(w)
                todo.append(w)
    if len(seen) != n:
        return False
    for a, b in edges:
        # b reachable from a without the bond a-b?
        seen = {a}
        todo = [a]
        while todo:
            v = todo.pop()
            for w in adjacent[v]:
                if (v, w) in ((a, b), (b, a)) or w in seen:
                    continue
                seen.add(w)
                todo.append(w)
        if b not in seen:
            return False
    return True


# ---------------------------------------------------------------------------
# Geometry


def crossing_count(pos, edges):
    e = np.array(edges)
    p1 = pos[e[:, 0]]
    p2 = pos[e[:, 1]]
    m = len(edges)
    count = 0
    for i in range(m):
        a1, a2 = p1[i], p2[i]
        others = np.arange(i + 1, m)
        if len(others) == 0:
            continue
        share = ((e[others, 0] == e[i, 0]) | (e[others, 0] == e[i, 1]) |
                 (e[others, 1] == e[i, 0]) | (e[others, 1] == e[i, 1]))
        b1 = p1[others]
        b2 = p2[others]

        def orient(p, q, r):
            return (q[..., 0] - p[..., 0]) * (r[..., 1] - p[..., 1]) - \
                   (q[..., 1] - p[..., 1]) * (r[..., 0] - p[..., 0])
        d1 = orient(a1, a2, b1)
        d2 = orient(a1, a2, b2)
        d3 = orient(b1, b2, a1)
        d4 = orient(b1, b2, a2)
        eps = 1e-6
        cross = (((d1 > eps) & (d2 < -eps)) | ((d1 < -eps) & (d2 > eps))) & \
                (((d3 > eps) & (d4 < -eps)) | ((d3 < -eps) & (d4 > eps)))
        count += int(np.sum(cross & ~share))
    return count


def tutte(n, adjacent, outer, scale=1.0):
    k = len(outer)
    radius = scale * BOND / (2 * math.sin(math.pi / k))
    pos = np.zeros((n, 2))
    for i, v in enumerate(outer):
        angle = 2 * math.pi * i / k
        pos[v] = (radius * math.cos(angle), radius * math.sin(angle))
    inner = [v for v in range(n) if v not in set(outer)]
    if inner:
        index = {v: i for i, v in enumerate(inner)}
        a = np.zeros((len(inner), len(inner)))
        rhs = np.zeros((len(inner), 2))
        for v in inner:
            i = index[v]
            a[i, i] = len(adjacent[v])
            for w in adjacent[v]:
                if w in index:
                    a[i, index[w]] -= 1
                else:
                    rhs[i] += pos[w]
        pos[inner] = np.linalg.solve(a, rhs)
    return pos


# Weights of the relaxation: bonds, separation of unbonded atoms (distance
# wanted, and for atoms sharing a neighbour), and angles of at least
# ANGLE_MIN degrees.
BOND_WEIGHT = 8.0
SEPARATION = 2.0
SEPARATION_NEAR = 1.8
SEPARATION_WEIGHT = 1.0
ANGLE_MIN = 95.0
ANGLE_WEIGHT = 1.0


class Energy:
    """Bonds of 1.5, open angles, separated atoms."""

    def __init__(self, n, edges):
        self.n = n
        self.edges = np.array(edges)
        adjacent = neighbours(n, edges)
        bonded = set(edges)
        triples = []
        near = set()
        for i in range(n):
            for j, k in itertools.combinations(adjacent[i], 2):
                triples.append((j, i, k))
                near.add((min(j, k), max(j, k)))
        self.triples = np.array(triples) if triples else np.zeros((0, 3), int)
        pairs = [(i, j) for i in range(n) for j in range(i + 1, n)
                 if (i, j) not in bonded]
        self.pairs = np.array(pairs) if pairs else np.zeros((0, 2), int)
        self.near = np.array([(i, j) in near for i, j in pairs], bool) if pairs else np.zeros(0, bool)

    def __call__(self, pos):
        grad = np.zeros_like(pos)
        e = 0.0
        # bonds
        d = pos[self.edges[:, 0]] - pos[self.edges[:, 1]]
        r = np.linalg.norm(d, axis=1)
        e += BOND_WEIGHT * np.sum((r - BOND) ** 2)
        g = (2 * BOND_WEIGHT * (r - BOND) / np.maximum(r, 1e-9))[:, None] * d
        np.add.at(grad, self.edges[:, 0], g)
        np.add.at(grad, self.edges[:, 1], -g)
        # separation of unbonded atoms
        if len(self.pairs):
            d = pos[self.pairs[:, 0]] - pos[self.pairs[:, 1]]
            r = np.linalg.norm(d, axis=1)
            r0 = np.where(self.near, SEPARATION_NEAR, SEPARATION)
            over = np.maximum(r0 - r, 0)
            e += SEPARATION_WEIGHT * np.sum(over ** 2)
            g = (-2.0 * SEPARATION_WEIGHT * over / np.maximum(r, 1e-9))[:, None] * d
            np.add.at(grad, self.pairs[:, 0], g)
            np.add.at(grad, self.pairs[:, 1], -g)
        # open angles
        if len(self.triples):
            j, i, k = self.triples[:, 0], self.triples[:, 1], self.triples[:, 2]
            u = pos[j] - pos[i]
            v = pos[k] - pos[i]
            lu = np.maximum(np.linalg.norm(u, axis=1), 1e-9)
            lv = np.maximum(np.linalg.norm(v, axis=1), 1e-9)
            cos = np.sum(u * v, axis=1) / (lu * lv)
            c0 = math.cos(math.radians(ANGLE_MIN))
            over = np.maximum(cos - c0, 0)
            e += ANGLE_WEIGHT * np.sum(over ** 2)
            de = 2.0 * ANGLE_WEIGHT * over
            du = v / (lu * lv)[:, None] - (cos / lu ** 2)[:, None] * u
            dv = u / (lu * lv)[:, None] - (cos / lv ** 2)[:, None] * v
            np.add.at(grad, j, de[:, None] * du)
            np.add.at(grad, k, de[:, None] * dv)
            np.add.at(grad, i, -de[:, None] * (du + dv))
        return e, grad


def relax(pos, n, edges, steps=3000):
    energy = Energy(n, edges)
    e, grad = energy(pos)
    crossings = crossing_count(pos, edges)
    step = 0.05
    for _ in range(steps):
        trial = pos - step * grad
        e_trial, g_trial = energy(trial)
        if e_trial < e and crossing_count(trial, edges) <= crossings:
            pos, e, grad = trial, e_trial, g_trial
            step = min(step * 1.2, 0.5)
        else:
            step *= 0.5
            if step < 1e-7:
                break
    return pos


def quality(pos, n, edges):
    """(acceptable, badness) of a drawing."""
    if crossing_count(pos, edges) > 0:
        return False, math.inf
    lengths = [np.linalg.norm(pos[a] - pos[b]) for a, b in edges]
    bonded = set(edges)
    closest = min((np.linalg.norm(pos[i] - pos[j]) for i in range(n) for j in range(i + 1, n)
                   if (i, j) not in bonded), default=9.0)
    if min(lengths) < 0.7 or max(lengths) > 2.5 or closest < 0.8:
        return False, math.inf
    # Every atom clear of the bonds it is not on: no chain hugging a ring.
    for v in range(n):
        for a, b in edges:
            if v in (a, b):
                continue
            p, q = pos[a], pos[b]
            t = np.clip(np.dot(pos[v] - p, q - p) / max(np.dot(q - p, q - p), 1e-12), 0, 1)
            if np.linalg.norm(pos[v] - (p + t * (q - p))) < 0.6:
                return False, math.inf
    badness = sum(((l - BOND) / BOND) ** 2 for l in lengths) + max(0.0, 1.6 - closest)
    return True, badness


def same_marked_graph(n, adjacent, inner_a, inner_b):
    """Whether an automorphism of the graph maps one set of inner atoms onto
    the other (such drawings would match the same molecules)."""
    if len(inner_a) != len(inner_b):
        return False
    mapping = [-1] * n
    used = [False] * n
    order = []
    seen = [False] * n
    for root in range(n):
        if seen[root]:
            continue
        seen[root] = True
        queue = [root]
        for v in queue:
            order.append(v)
            for w in adjacent[v]:
                if not seen[w]:
                    seen[w] = True
                    queue.append(w)

    def fits(v, w):
        if used[w] or len(adjacent[v]) != len(adjacent[w]) or ((v in inner_a) != (w in inner_b)):
            return False
        for x in adjacent[v]:
            if mapping[x] >= 0 and mapping[x] not in adjacent[w]:
                return False
        return True

    def extend(depth):
        if depth == n:
            return True
        v = order[depth]
        for w in range(n):
            if fits(v, w):
                mapping[v] = w
                used[w] = True
                if extend(depth + 1):
                    return True
                mapping[v] = -1
                used[w] = False
        return False

    return extend(0)


# ---------------------------------------------------------------------------
# Templates


def draw_polycycle(n, edges, keep=6):
    """Up to `keep` drawings with distinct sets of inner atoms, best first."""
    adjacent = neighbours(n, edges)
    results = []
    seen_inner = set()
    for outer in simple_cycles(n, adjacent, limit=120):
        inner = frozenset(v for v in range(n) if v not in outer)
        if inner in seen_inner or any(same_marked_graph(n, adjacent, inner, other)
                                      for other in seen_inner):
            continue
        # The outer ring laid out at several sizes: crowded insides need a
        # wider ring. The best relaxed drawing is kept.
        best = None
        for scale in (1.0, 1.35, 1.7):
            try:
                start = tutte(n, adjacent, outer, scale)
            except np.linalg.LinAlgError:
                break
            if crossing_count(start, edges) > 0:
                break
            pos = relax(start, n, edges)
            ok, badness = quality(pos, n, edges)
            if ok and (best is None or badness < best[0]):
                best = (badness, pos)
        if best is None:
            continue
        badness, pos = best
        seen_inner.add(inner)
        # fewer inner atoms first, then the better drawing
        results.append((len(inner), badness, outer, pos, inner))
    results.sort(key=lambda r: (r[0], r[1]))
    return [(pos, inner) for _, _, _, pos, inner in results[:keep]]


def hexagon_vertices(q, r):
    cx = BOND * math.sqrt(3) * (q + r / 2.0)
    cy = BOND * 1.5 * r
    return [(round(cx + BOND * math.cos(math.pi / 6 + k * math.pi / 3), 6),
             round(cy + BOND * math.sin(math.pi / 6 + k * math.pi / 3), 6)) for k in range(6)]


def polyhex_boundary(cells):
    """The boundary cycle of a cluster of hexagons and the number of hexagons
    at each boundary vertex; None when the boundary is not one cycle."""
    edge_count = {}
    vertex_cells = {}
    for q, r in cells:
        vs = hexagon_vertices(q, r)
        for k in range(6):
            a, b = vs[k], vs[(k + 1) % 6]
            key = (min(a, b), max(a, b))
            edge_count[key] = edge_count.get(key, 0) + 1
            vertex_cells[a] = vertex_cells.get(a, 0) + 1
    boundary = [e for e, c in edge_count.items() if c == 1]
    adjacent = {}
    for a, b in boundary:
        adjacent.setdefault(a, []).append(b)
        adjacent.setdefault(b, []).append(a)
    if any(len(v) != 2 for v in adjacent.values()):
        return None
    start = min(adjacent)
    cycle = [start]
    previous, current = None, start
    while True:
        nxt = [w for w in adjacent[current] if w != previous][0] if previous is not None \
            else adjacent[current][0]
        if nxt == start:
            break
        cycle.append(nxt)
        previous, current = current, nxt
    if len(cycle) != len(adjacent):
        return None
    return cycle, [vertex_cells[v] for v in cycle]


def polyhex_shapes(seed=20240611, tries=60000, max_cells=13):
    """Cycles of hexagon clusters by boundary length: (points, inward flags)."""
    rng = random.Random(seed)
    neighbour_steps = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, -1), (-1, 1)]
    by_size = {}
    seen = set()
    for _ in range(tries):
        cells = {(0, 0)}
        target = rng.randint(2, max_cells)
        # growth biased towards compact, elongated clusters
        while len(cells) < target:
            q, r = rng.choice(sorted(cells))
            dq, dr = rng.choice(neighbour_steps[:2] if rng.random() < 0.55 else neighbour_steps)
            cells.add((q + dq, r + dr))
        key = canonical_cells(cells)
        if key in seen:
            continue
        seen.add(key)
        found = polyhex_boundary(cells)
        if found is None:
            continue
        cycle, counts = found
        n = len(cycle)
        if n < 9 or n > 50:
            continue
        xs = [p[0] for p in cycle]
        ys = [p[1] for p in cycle]
        width, height = max(xs) - min(xs), max(ys) - min(ys)
        aspect = max(width, height) / max(min(width, height), 1e-9)
        inward = [c == 2 for c in counts]
        by_size.setdefault(n, []).append((aspect, len(cells), cycle, inward))
    return by_size


def canonical_cells(cells):
    """A key of a cluster up to translation, rotation and reflection."""
    def to_cube(q, r):
        return (q, r, -q - r)

    variants = []
    cubes = [to_cube(q, r) for q, r in cells]
    for reflect in (False, True):
        pts = [(x, z, y) if reflect else (x, y, z) for x, y, z in cubes]
        for _ in range(6):
            pts = [(-z, -x, -y) for x, y, z in pts]
            qs = [(x, y) for x, y, z in pts]
            mq = min(q for q, r in qs)
            mr = min(r for q, r in qs)
            variants.append(tuple(sorted((q - mq, r - mr) for q, r in qs)))
    return min(variants)


def macrocycle_templates(per_size):
    shapes = polyhex_shapes()
    out = {}
    for n in range(9, 51):
        chosen = []
        if n % 2 == 0:
            candidates = sorted(shapes.get(n, []), key=lambda s: (abs(s[0] - 2.2), s[1]))
            for aspect, cells, cycle, inward in candidates[:per_size]:
                chosen.append((np.array(cycle), inward))
        else:
            # one convex corner of an (n+1)-cycle removed, then relaxed
            candidates = sorted(shapes.get(n + 1, []), key=lambda s: (abs(s[0] - 2.2), s[1]))
            for aspect, cells, cycle, inward in candidates[:per_size]:
                corners = [i for i, flag in enumerate(inward) if not flag]
                drop = corners[len(corners) // 2]
                points = [p for i, p in enumerate(cycle) if i != drop]
                flags = [f for i, f in enumerate(inward) if i != drop]
                edges = [(i, (i + 1) % n) for i in range(n)]
                edges = [(min(a, b), max(a, b)) for a, b in edges]
                pos = relax(np.array(points), n, edges, steps=4000)
                ok, _ = quality(pos, n, edges)
                if ok:
                    chosen.append((pos, flags))
        out[n] = chosen
    return out


# ---------------------------------------------------------------------------
# Output


def pattern_and_order(n, edges, marked_degree):
    """A SMARTS pattern of the skeleton (depth first from atom 0) and the atom
    order it lists the atoms in; ring closures use digits 1-9."""
    adjacent = neighbours(n, edges)
    order = []
    visited = [False] * n
    tree_parent = [-1] * n
    # depth-first visit order and tree
    stack = [(0, -1)]
    children = [[] for _ in range(n)]
    while stack:
        v, parent = stack.pop()
        if visited[v]:
            continue
        visited[v] = True
        tree_parent[v] = parent
        if parent >= 0:
            children[parent].append(v)
        order.append(v)
        for w in sorted(adjacent[v], reverse=True):
            if not visited[w]:
                stack.append((w, v))
    position = {v: i for i, v in enumerate(order)}
    tree = set()
    for v in range(n):
        if tree_parent[v] >= 0:
            tree.add((min(v, tree_parent[v]), max(v, tree_parent[v])))
    closures = [e for e in edges if e not in tree]
    opens = {}   # atom -> list of closure ids opened there
    closes = {}  # atom -> list of closure ids closed there
    for cid, (a, b) in enumerate(closures):
        first, second = (a, b) if position[a] < position[b] else (b, a)
        opens.setdefault(first, []).append(cid)
        closes.setdefault(second, []).append(cid)
    digits = {}
    free = list(range(1, 10))
    text = []

    def atom_text(v):
        d = marked_degree.get(v)
        return '[!#200&D%d]' % d if d else '[!#200]'

    def emit(v):
        out = atom_text(v)
        for cid in sorted(closes.get(v, []), key=lambda c: digits[c]):
            out += '~%d' % digits[cid]
            free.append(digits[cid])
            free.sort()
        for cid in opens.get(v, []):
            if not free:
                raise ValueError('more than nine ring closures open')
            digits[cid] = free.pop(0)
            out += '%d' % digits[cid]
        return out

    def walk(v):
        parts = [emit(v)]
        kids = sorted(children[v], key=lambda c: position[c])
        for i, c in enumerate(kids):
            branch = '~' + walk(c)
            parts.append(branch if i == len(kids) - 1 else '(' + branch + ')')
        return ''.join(parts)

    # Depth-first text from atom 0; the atom order of the text is the
    # pre-order of the tree walk, which is `order`.
    text = walk(0)
    return text, order


def format_number(x):
    text = '%.4f' % x
    text = text.rstrip('0').rstrip('.')
    return '0' if text in ('-0', '') else text


def template_line(n, edges, pos, marked_degree):
    text, order = pattern_and_order(n, edges, marked_degree)
    centre = pos.mean(axis=0)
    coords = ';'.join('%s,%s,' % (format_number(pos[v][0] - centre[0]),
                                   format_number(pos[v][1] - centre[1])) for v in order)
    return '%s |(%s)|' % (text, coords)


POLYCYCLES = [
    # cages
    'C1C2CC3CC1CC(C2)C3',              # adamantane
    'C12C3C4C1C5C2C3C45',              # cubane
    'C12C3C1C1C2C31',                  # prismane
    # natural-product and drug cores with bridges
    'C1CC2CC3CCCC45C(CCCC34)CC(C1)C25',
    'C1CCC2C(C1)CC1CCCC23CCCCC13',
    'C1CC2CC3CCCC45C(CC(C1)C24)C1CCC35CC1',
    'C1CC2CC34C5CCC36CCCC6CC4(CC5)C2C1',
    'C1CC2CCC3CCC4CCC4C3CC(C1)C2',
    'C1CC2CC(C1)C1CC21',
    'C1CC2CCC3CC4CCCCC4C3CCC(C1)C2',
    'C1CCC23CCCCC2CC2CCCC(C1)C23',
    'C1CCC23CC4CC(CC4C2)C3C1',
    'C1CC2CCC3CCCC4CCC(C1)C234',
    'C1CC2CCC3(C1)C2CC12CCC(CCC13)C2',
    'C1CC2CC1C1CCC34CC3CC2C14',
    'C1CCC2CCCC3(CC1)CCCC23',
    'C1CC2CCCC3CCCC(C1)C23',
    'C1CCC2C3CCC(C3)C2C1',
    'C1CCC2C(C1)CC1C3CC4CCC3C3CC21CC43',
    'C1CCC23CC4CC(CC(C4)C2C1)C3',
    # tetrapyrroles around a metal: porphyrin and corrin skeletons
    'C1CC2CC3CCC4CC5CCC6CC7CCC8CC1C2C(C87)(C34)C65',
    'C1CC2C3CCC4CC5CCC6CC7CCC8CC9CC1C2C9C(C65)(C78)C43',
]


def bicyclo_series():
    out = []
    for total in range(5, 19):
        for a in range(1, total):
            for b in range(1, a + 1):
                c = total - 2 - a - b
                if c < 1 or c > b:
                    continue
                # long single bridges only with short other bridges (cyclophane-like)
                if total > 12 and not (b <= 2 and c <= 2):
                    continue
                out.append((a, b, c))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'ring_templates.txt')
    lines = []
    skeletons = [bicyclo(*abc) for abc in bicyclo_series()]
    skeletons += [parse_skeleton(text) for text in POLYCYCLES]
    for n, edges in skeletons:
        if n > 50 or not is_ring_system(n, edges):
            raise ValueError('not a ring system of at most 50 atoms: %r' % (edges,))
        adjacent = neighbours(n, edges)
        for pos, inner in draw_polycycle(n, edges):
            marked = {v: len(adjacent[v]) for v in inner}
            lines.append(template_line(n, edges, pos, marked))
    for n, drawings in sorted(macrocycle_templates(per_size=6).items()):
        edges = [(min(i, (i + 1) % n), max(i, (i + 1) % n)) for i in range(n)]
        for pos, inward in drawings:
            marked = {v: 2 for v in range(n) if inward[v]}
            lines.append(template_line(n, edges, np.asarray(pos, float), marked))
    with open(output, 'w', newline='') as out:
        for line in lines:
            out.write(line + '\r\n')
    print('%d templates written to %s' % (len(lines), output))


if __name__ == '__main__':
    main()

"""Large fused and conjugated systems from Python: the time of
`Molecule.from_smiles` (with sanitization) and the peak memory it takes,
for linear acenes and graphene-like hexagon patches of growing size, and for
polythiophene; then the canonical SMILES written back for the 20,000-atom
patch and the 5,000-unit polythiophene, and the kekulized copy (which ranks
the atoms canonically) of the 20,000-atom patch and a 10,000-atom acene.

Each case runs in a process of its own, so that its peak resident set size
(minus the size after importing the module) is its own. The SMILES are the
ones `large_systems_bench.cpp` makes.

Usage: PYTHONPATH=<build>/python python bench/python_large_systems.py
"""

import json
import resource
import subprocess
import sys
import time


def ring_label(label):
    return str(label) if label < 10 else "%" + str(label)


def acene(rings):
    smiles, open_label = ["c1c"], 1
    for i in range(rings):
        smiles.append("cc")
        if i + 1 < rings:
            nxt = 3 - open_label
            smiles.append("(c" + ring_label(nxt) + "c" + ring_label(open_label) + ")")
            open_label = nxt
        else:
            smiles.append("cc" + ring_label(open_label))
    return "".join(smiles)


def polythiophene(units):
    return "c1ccc(s1)" * units


def aromatic_carbon_smiles(neighbours):
    n = len(neighbours)
    order, parent = [None] * n, [None] * n
    children, closures = [[] for _ in range(n)], [[] for _ in range(n)]
    order[0], visited, stack = 0, 1, [[0, 0]]
    while stack:
        frame = stack[-1]
        v = frame[0]
        if frame[1] == len(neighbours[v]):
            stack.pop()
            continue
        w = neighbours[v][frame[1]]
        frame[1] += 1
        if order[w] is None:
            order[w], parent[w] = visited, v
            visited += 1
            children[v].append(w)
            stack.append([w, 0])
        elif w != parent[v] and order[w] < order[v]:
            closures[w].append(v)
            closures[v].append(w)
    out, free, pending = [], list(range(1, 100)), [dict() for _ in range(n)]

    def emit(v):
        out.append("c")
        freed = []
        for w in closures[v]:
            if order[w] < order[v]:
                label = pending[w].pop(v)
                freed.append(label)
            else:
                free.sort()
                label = free.pop(0)
                pending[v][w] = label
            out.append(ring_label(label))
        free.extend(freed)

    emit(0)
    frames = [[0, 0, False]]
    while frames:
        frame = frames[-1]
        kids = children[frame[0]]
        if frame[1] == len(kids):
            if frame[2]:
                out.append(")")
            frames.pop()
            continue
        child = kids[frame[1]]
        frame[1] += 1
        branch = frame[1] < len(kids)
        if branch:
            out.append("(")
        emit(child)
        frames.append([child, 0, branch])
    return "".join(out)


def hexagon_patch(rows, columns):
    def cell(r, c):
        return c * (rows + 1) + r

    used, bonds = set(), set()
    for r in range(rows):
        for j in range(columns):
            c = 2 * j + r
            for k in range(3):
                used.update((cell(r, c + k), cell(r + 1, c + k)))
            for a, b in ((cell(r, c), cell(r, c + 1)), (cell(r, c + 1), cell(r, c + 2)),
                         (cell(r + 1, c), cell(r + 1, c + 1)),
                         (cell(r + 1, c + 1), cell(r + 1, c + 2)),
                         (cell(r, c), cell(r + 1, c)), (cell(r, c + 2), cell(r + 1, c + 2))):
                bonds.add((min(a, b), max(a, b)))
    label = {k: i for i, k in enumerate(sorted(used))}
    neighbours = [[] for _ in label]
    for a, b in bonds:
        neighbours[label[a]].append(label[b])
        neighbours[label[b]].append(label[a])
    for row in neighbours:
        row.sort()
    return aromatic_carbon_smiles(neighbours)


def graphene(atoms):
    rows = 2 if atoms < 200 else 10
    columns = max(1, (atoms + 2) // (2 * (rows + 1)) - 1)
    return hexagon_patch(rows, columns)


CASES = [("acene", n) for n in (25, 125, 250, 500, 2500, 25000)] + \
        [("graphene", n) for n in (100, 1000, 10000, 20000, 100000)] + \
        [("polythiophene", 5000), ("graphene write", 20000), ("polythiophene write", 5000),
         ("graphene kekulize", 20000), ("acene kekulize", 2500)]


def smiles_of(kind, size):
    if kind.startswith("acene"):
        return acene(size)
    if kind.startswith("graphene"):
        return graphene(size)
    return polythiophene(size)


def measure(kind, size):
    import tarvex
    text = smiles_of(kind, size)
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    molecule = tarvex.Molecule.from_smiles(text)
    read = time.perf_counter() - start
    written = None
    if kind.endswith("write"):
        start = time.perf_counter()
        molecule.to_smiles()
        written = time.perf_counter() - start
    elif kind.endswith("kekulize"):
        start = time.perf_counter()
        molecule.with_kekulized_bonds()
        written = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    return {"atoms": len(molecule), "read_s": read, "write_s": written,
            "peak_mb": (peak - base) / 1024.0}


def main():
    if len(sys.argv) == 3:
        print(json.dumps(measure(sys.argv[1], int(sys.argv[2]))))
        return
    print(f"{'case':22} {'atoms':>7} {'read s':>9} {'us/atom':>8} {'then s':>8} {'peak MB':>8}")
    for kind, size in CASES:
        done = subprocess.run([sys.executable, __file__, kind, str(size)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(f"{kind:22} {size:>7} failed: {done.stderr.strip().splitlines()[-1:]}")
            continue
        r = json.loads(done.stdout)
        write = f"{r['write_s']:8.3f}" if r["write_s"] is not None else " " * 8
        print(f"{kind:22} {r['atoms']:>7} {r['read_s']:9.3f} "
              f"{1e6 * r['read_s'] / r['atoms']:8.2f} {write} {r['peak_mb']:8.1f}")


if __name__ == "__main__":
    main()

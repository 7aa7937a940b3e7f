"""How many simple paths the drugs have, by length: the work the Avalon path
families face per start atom and per molecule (paths over the heavy-atom
graph, every start, lengths 1 to 7). Prints the totals per length and the
median, 99th percentile and largest count of paths of up to six bonds, per
start and per molecule. Every seventh drug by default (a few seconds).

Usage: PYTHONPATH=<build>/python python bench/avalon_path_counts.py [smi file] [stride]
"""

import sys

import tarvex

import data_files

LONGEST = 7


def path_counts(neighbours, start):
    """The simple paths from `start` of 1 to LONGEST bonds, by length."""
    counts = [0] * (LONGEST + 1)
    on_path = {start}

    def extend(atom, bonds):
        for x in neighbours[atom]:
            if x in on_path:
                continue
            counts[bonds + 1] += 1
            if bonds + 1 < LONGEST:
                on_path.add(x)
                extend(x, bonds + 1)
                on_path.discard(x)

    extend(start, 0)
    return counts


def quantiles(values):
    values = sorted(values)
    return values[len(values) // 2], values[int(0.99 * (len(values) - 1))], values[-1]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else str(data_files.DRUGS)
    stride = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    by_length = [0] * (LONGEST + 1)
    per_start, per_molecule = [], []
    with open(path) as handle:
        for row, line in enumerate(handle):
            if row % stride:
                continue
            try:
                molecule = tarvex.Molecule.from_smiles(line.split("\t")[0].strip())
            except ValueError:
                continue
            neighbours = [[] for _ in range(molecule.num_atoms())]
            for bond in molecule.bonds():
                neighbours[bond.begin()].append(bond.end())
                neighbours[bond.end()].append(bond.begin())
            total = 0
            for start in range(len(neighbours)):
                counts = path_counts(neighbours, start)
                by_length = [a + b for a, b in zip(by_length, counts)]
                per_start.append(sum(counts[1:7]))
                total += per_start[-1]
            per_molecule.append(total)
    print(f"{len(per_molecule)} molecules; paths by length:",
          ", ".join(f"{k}: {by_length[k]}" for k in range(1, LONGEST + 1)))
    print("paths of up to six bonds per start (median, p99, max): %d, %d, %d" % quantiles(per_start))
    print("paths of up to six bonds per molecule (median, p99, max): %d, %d, %d"
          % quantiles(per_molecule))


if __name__ == "__main__":
    main()

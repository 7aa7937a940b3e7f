"""The binary archive and pickling from Python over the drug set.

Reports molecules per second for Molecule.to_binary, Molecule.from_binary,
pickle.dumps and pickle.loads (protocol 5), and compares each molecule's
pickle with the size of its V2000 MOL block as Molecule.to_mol writes it.

With --budget it also splits the archive bytes of the average molecule by
where they go: the container, each field group of the atom and bond records,
each property row by key (its key text apart from the rest of the row), the
other parts of the molecule state, each table of the ring caches, the
valence cache, and what pickling adds around the archive.

Usage: python bench/python_archive.py [path to a SMILES file] [--hydrogens] [--budget]
"""

import collections
import pathlib
import pickle
import statistics
import sys
import time

import tarvex

import data_files

DEFAULT = pathlib.Path(str(data_files.DRUGS))


def best_of(runs, action):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


class Wire:
    """Just enough of a wire-codec reader to measure where bytes go."""

    def __init__(self, data, at):
        self.data = data
        self.at = at

    def tag(self):
        t = self.data[self.at]
        self.at += 1
        return t

    def leb(self):
        value, shift = 0, 0
        while True:
            b = self.tag()
            value |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return value

    def count(self, t):
        return self.leb() if t & 0x3F == 63 else t & 0x3F

    def number(self):
        return self.count(self.tag())

    def sequence(self):
        return self.count(self.tag())

    def text(self):
        return bytes(self.number() for _ in range(self.sequence())).decode("utf-8", "replace")

    def skip(self):
        pending = 1
        while pending:
            t = self.tag()
            pending -= 1
            kind = t >> 6
            if kind == 1:
                self.at += self.count(t)
            elif kind == 2:
                pending += self.count(t)
            elif kind == 3:
                self.count(t)


STATE_FIELDS = ["atoms", "bonds", "2D conformers", "3D conformers", "dimension", "conformer order",
                "substance groups", "stereo groups", "name", "molecule property rows",
                "SD data fields", "SD property lists"]
RING_FIELDS = ["initialised", "find type", "atom extent", "bond extent", "atom rings",
               "bond rings", "atom ring families", "bond ring families", "cycle count",
               "fused rings", "fused bond counts", "ring decomposition", "atom memberships",
               "bond memberships"]


def measure(budget, counts, data):
    """Adds the bytes of one archive to `budget` by part."""

    def spent(part, since):
        budget[part] += w.at - since

    def property_rows(owner):
        start = w.at
        rows = w.sequence()
        spent(f"{owner}: property list headers", start)
        for _ in range(rows):
            start = w.at
            w.sequence()
            w.number()
            key_start = w.at
            key = w.text()
            key_length = w.at - key_start
            w.number()
            w.skip()
            w.number()
            w.number()
            budget[f"{owner}: row '{key}' key text"] += key_length
            budget[f"{owner}: row '{key}' value and framing"] += w.at - start - key_length

    def record(owner, props_field):
        start = w.at
        fields = w.sequence() // 2
        spent(f"{owner}: record headers", start)
        for _ in range(fields):
            start = w.at
            key = w.number()
            if key == props_field:
                spent(f"{owner}: fields 0-{props_field - 1}, {props_field + 1}- (fixed)", start)
                property_rows(owner)
            else:
                w.skip()
                spent(f"{owner}: fields 0-{props_field - 1}, {props_field + 1}- (fixed)", start)

    at = 14
    sections = []
    while at < len(data):
        section_id = data[at] | data[at + 1] << 8
        length = int.from_bytes(data[at + 6:at + 10], "little")
        sections.append((section_id, at + 10, length))
        at += 10 + length
    budget["container and metadata"] += 14 + 10 * len(sections) + sections[0][2]
    for section_id, start, length in sections[1:]:
        w = Wire(data, start)
        begin = w.at
        fields = w.sequence() // 2
        spent("state and derived headers", begin)
        for _ in range(fields):
            begin = w.at
            key = w.number()
            spent("state and derived headers", begin)
            if section_id == 2 and key in (0, 1):
                begin = w.at
                n = w.sequence()
                spent("state and derived headers", begin)
                counts["atoms" if key == 0 else "bonds"] += n
                for _ in range(n):
                    record("atom" if key == 0 else "bond", 16 if key == 0 else 9)
            elif section_id == 2 and key == 9:
                property_rows("molecule")
            elif section_id == 3 and key in (1, 2):
                begin = w.at
                present = w.tag() == 0x81
                spent("ring caches: presence", begin)
                if present:
                    begin = w.at
                    ring_fields = w.sequence() // 2
                    spent("ring caches: record headers", begin)
                    for _ in range(ring_fields):
                        begin = w.at
                        ring_key = w.number()
                        w.skip()
                        spent(f"ring caches: {RING_FIELDS[ring_key]}", begin)
            else:
                begin = w.at
                w.skip()
                name = STATE_FIELDS[key] if section_id == 2 else (
                    "validity bits" if key == 0 else "valence cache")
                spent(name, begin)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    path = pathlib.Path(args[0]) if args else DEFAULT
    molecules = []
    for line in path.read_text().splitlines():
        try:
            molecule = tarvex.Molecule.from_smiles(line.split("\t")[0])
        except tarvex.SmilesError:
            continue
        if "--hydrogens" in sys.argv:
            molecule = molecule.with_hydrogens()
        molecules.append(molecule)
    n = len(molecules)
    archives = [m.to_binary() for m in molecules]
    pickles = [pickle.dumps(m, protocol=5) for m in molecules]

    rates = {
        "to_binary": n / best_of(3, lambda: [m.to_binary() for m in molecules]),
        "from_binary": n / best_of(3, lambda: [tarvex.Molecule.from_binary(b) for b in archives]),
        "pickle.dumps": n / best_of(3, lambda: [pickle.dumps(m, protocol=5) for m in molecules]),
        "pickle.loads": n / best_of(3, lambda: [pickle.loads(p) for p in pickles]),
    }
    blocks = [len(m.to_mol().encode()) for m in molecules]
    ratios = [len(p) / b for p, b in zip(pickles, blocks)]
    print(f"{n} molecules from {path.name}{' with hydrogens' if '--hydrogens' in sys.argv else ''}")
    for name, rate in rates.items():
        print(f"  {name:13s} {rate:10.0f} molecules/s")
    print(f"  archive bytes/molecule {statistics.mean(map(len, archives)):.0f}, "
          f"pickle bytes/molecule {statistics.mean(map(len, pickles)):.0f}, "
          f"V2000 block bytes/molecule {statistics.mean(blocks):.0f}")
    print(f"  pickle / V2000 block: median {statistics.median(ratios):.2f}, "
          f"mean {statistics.mean(ratios):.2f}; within the block: "
          f"{sum(r <= 1 for r in ratios)} of {n}")

    if "--budget" in sys.argv:
        budget = collections.Counter()
        counts = collections.Counter()
        for data in archives:
            measure(budget, counts, data)
        budget["pickle framing around the archive"] = sum(map(len, pickles)) - sum(map(len, archives))
        total = sum(budget.values())
        print(f"  byte budget of the average pickle ({counts['atoms'] / n:.1f} atoms, "
              f"{counts['bonds'] / n:.1f} bonds):")
        for part, size in sorted(budget.items(), key=lambda item: -item[1]):
            if size / n >= 0.5:
                print(f"    {size / n:8.1f}  {100 * size / total:5.1f}%  {part}")
        print(f"    {total / n:8.1f}  total")


if __name__ == "__main__":
    main()

"""Structure to molecule at growing sizes: time and peak memory.

Four kinds of structure, each at three sizes:
- ordinary: a real protein (1CRN, 327 atoms) tiled on a grid, copies 30
  angstrom apart, so every atom has the neighbours it has in the crystal;
- dense: atoms 0.001 angstrom apart along a line, more of them around one
  atom than bonding by distance looks at, which it refuses (the time is
  that of the refusal);
- crowded, crowded-1: the same line of atoms, few enough for bonding by
  distance to look at them but each within reach of over a thousand
  others, twenty atoms to a residue or all in one; refused as soon as one
  atom would get more bonds than any atom can hold.

Each measurement runs in its own process: the structure is read first
(not timed), then `to_molecule` runs `repeats` times; the row gives the
median time and the growth of the process's peak resident memory over the
conversion. Linear growth shows as a constant time and memory per atom.

Usage: PYTHONPATH=build/release/python python bench/bio_to_molecule_scaling.py
       [path to 1crn.pdb] [repeats]
"""

import json
import os
import statistics
import subprocess
import sys

SIZES = {"ordinary": (25_000, 50_000, 100_000), "dense": (25_000, 50_000, 100_000),
         "crowded": (1_024, 2_048, 4_096), "crowded-1": (1_024, 2_048, 4_096)}
# The crambin entry the examples ship (the same file as tests/data/structures/1crn.pdb).
DEFAULT_ENTRY = os.path.join(os.path.dirname(__file__), "..", "examples", "data", "1crn.pdb")

CHILD = r"""
import json, resource, statistics, sys, time
import tarvex
kind, count, entry, repeats = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])

def line(serial, name, residue, chain, number, x, y, z, element):
    return (f"ATOM  {serial % 100000:5d} {name:<4} {residue:>3} {chain}{number % 10000:4d}    "
            f"{x:8.3f}{y:8.3f}{z:8.3f}  1.00 10.00          {element:>2}\n")

lines = []
if kind == "ordinary":
    atoms = [l for l in open(entry) if l.startswith(("ATOM", "HETATM"))]
    chains = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    copy = 0
    while len(lines) < count:
        dx, dy, dz = 30.0 * (copy % 8), 30.0 * (copy // 8 % 8), 30.0 * (copy // 64)
        for a in atoms:
            if len(lines) == count:
                break
            x, y, z = float(a[30:38]) + dx, float(a[38:46]) + dy, float(a[46:54]) + dz
            lines.append(a[:6] + f"{len(lines) % 100000:5d}" + a[11:21] + chains[copy % len(chains)] + a[22:30]
                         + f"{x:8.3f}{y:8.3f}{z:8.3f}" + a[54:])
        copy += 1
else:
    per_residue = count if kind == "crowded-1" else 20
    for i in range(count):
        lines.append(line(i + 1, " C", "LIG", "A", i // per_residue, 0.001 * i, 0.0, 0.0, "C"))
structure = tarvex.BioStructure.from_pdb("".join(lines) + "END\n")
del lines
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
times, outcome = [], ""
for _ in range(repeats):
    start = time.perf_counter()
    try:
        molecule = structure.to_molecule()
        outcome = f"{molecule.num_atoms()} atoms, {molecule.num_bonds()} bonds"
        del molecule
    except tarvex.BioMoleculeError as error:
        outcome = "refused: " + str(error).removeprefix("detached PDB postprocessing does not support ")[:90]
    times.append(time.perf_counter() - start)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"atoms": structure.num_atoms(), "seconds": statistics.median(times),
                  "peak_mb": (after - before) / 1024.0, "outcome": outcome}))
"""


def measure(kind, count, entry, repeats):
    out = subprocess.run([sys.executable, "-c", CHILD, kind, str(count), entry, str(repeats)],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def main():
    entry = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_ENTRY
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    print(f"{'kind':<9} {'atoms':>7} {'median s':>9} {'us/atom':>8} {'peak MB':>8} {'B/atom':>7}  outcome")
    for kind, sizes in SIZES.items():
        for count in sizes:
            row = measure(kind, count, entry, repeats)
            n = row["atoms"]
            print(f"{kind:<9} {n:>7} {row['seconds']:>9.3f} {1e6 * row['seconds'] / n:>8.2f} "
                  f"{row['peak_mb']:>8.1f} {row['peak_mb'] * 1048576 / n:>7.0f}  {row['outcome']}")


if __name__ == "__main__":
    main()

"""UFF minimisation from rough coordinates: the angles it leaves, whether it
says it converged, and the energies it ends at.

Usage: uff_angle_sweep.py [molecules] [start]  (defaults 200 and both)

The first `molecules` drugs of the drug set that read and take hydrogens
are minimised with with_uff_optimized (defaults) when UFF has parameters
for every atom, from one of two rough starts:

  flat     laid out in 2D and each atom lifted off the plane by 0.3
           sin(index) angstrom (the start of bench/forcefield_bench.cpp);
  shaken   embedded (ETKDGv3, seed 42) and every coordinate moved by up to
           0.6 angstrom either way (a fixed random sequence).

Reported: how many were minimised; how many end with a bond angle below 45
degrees (the smallest angle and its atoms listed); how many say they
converged; how many end above 1,000 kcal/mol, and of those how many
converged; how many end above their starting energy; and for the
structures that end below 45 degrees, the same molecule minimised from its
final coordinates written with 4 decimals (the precision of an SD file),
which must score as it did.
"""

import math
import pickle
import sys

import numpy as np

import tarvex
from tarvex import Molecule

from data_files import DRUGS


def rough(smiles, start, random):
    molecule = Molecule.from_smiles(smiles).with_hydrogens()
    if start == "flat":
        molecule.add_2d_coordinates_()
        flat = np.array(molecule.coordinates_2d())
        lift = 0.3 * np.sin(np.arange(len(flat)))
        molecule.set_only_3d_conformer_(np.column_stack([flat, lift]))
        return molecule
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    molecule = molecule.with_3d_conformer_with_params(params)
    xyz = np.array(molecule.coordinates_3d(molecule.conformers_3d()[0].id()))
    molecule.set_only_3d_conformer_(xyz + random.uniform(-0.6, 0.6, xyz.shape))
    return molecule


def smallest_angle(molecule):
    xyz = np.array(molecule.coordinates_3d(molecule.conformers_3d()[0].id()))
    neighbours = [[] for _ in range(molecule.num_atoms())]
    for bond in molecule.bonds():
        neighbours[bond.begin()].append(bond.end())
        neighbours[bond.end()].append(bond.begin())
    best = (180.0, None)
    for j, around in enumerate(neighbours):
        for x in range(len(around)):
            for y in range(x + 1, len(around)):
                u = xyz[around[x]] - xyz[j]
                v = xyz[around[y]] - xyz[j]
                cosine = np.dot(u, v) / (np.linalg.norm(u) * np.linalg.norm(v))
                angle = math.degrees(math.acos(max(-1.0, min(1.0, cosine))))
                if angle < best[0]:
                    best = (angle, (around[x], j, around[y]))
    return best


def sweep(count, start):
    random = np.random.default_rng(188)
    rows = []
    read = 0
    for line in DRUGS.read_text().splitlines():
        if read == count:
            break
        parts = line.split()
        try:
            molecule = rough(parts[0], start, random)
        except (tarvex.OperationError, ValueError, IndexError):
            continue
        if molecule.num_3d_conformers() == 0:
            continue
        read += 1
        if not molecule.uff_has_all_molecule_params():
            continue
        begin = molecule.uff_energy_gradient().energy()
        result = molecule.with_uff_optimized()
        final = result.molecule()
        angle, where = smallest_angle(final)
        rows.append((parts[1], begin, result.energy(), not result.needs_more(), angle, where, final))
    below = [r for r in rows if r[4] < 45.0]
    high = [r for r in rows if r[2] > 1000.0]
    print(f"{start}: {read} drugs read, {len(rows)} minimised with UFF")
    print(f"  ending with an angle below 45 degrees: {len(below)}")
    print(f"  saying they converged: {sum(r[3] for r in rows)}")
    print(f"  ending above 1,000 kcal/mol: {len(high)} ({sum(r[3] for r in high)} of them converged)")
    print(f"  ending above their start: {sum(r[2] > r[1] for r in rows)}")
    for name, begin, energy, converged, angle, where, final in high:
        print(f"    above 1,000: {name}: start {begin:12.4g}, end {energy:12.4g}"
              f" ({'converged' if converged else 'needs more'}), smallest angle {angle:6.2f} degrees")
    for name, begin, energy, converged, angle, where, final in below:
        copy = pickle.loads(pickle.dumps(final))
        copy.set_only_3d_conformer_(np.round(np.array(final.coordinates_3d(final.conformers_3d()[0].id())), 4))
        rescored = copy.uff_energy_gradient().energy()
        print(f"    {name}: {angle:6.2f} degrees at {where}, start {begin:12.4g}, end {energy:12.4g}"
              f" ({'converged' if converged else 'needs more'}), 4-decimal copy {rescored:12.4g}")


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    starts = sys.argv[2:] or ["flat", "shaken"]
    if not DRUGS.exists():
        print("drug set not found")
        return
    for start in starts:
        sweep(count, start)


if __name__ == "__main__":
    main()

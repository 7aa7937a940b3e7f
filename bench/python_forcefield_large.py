"""Force fields of any size from Python: the energy and gradient of molecules
of 2,000 to 20,000 atoms, and the peak memory they take.

The molecules are copies of one drug (row 3 of the drug set, with hydrogens,
embedded with ETKDGv3 and seed 42), packed on a cubic grid 3 angstrom apart
(box to box) and read as one molecule of many fragments. Two settings:

  packed    MMFF94 with non_bonded_threshold 10 and UFF with vdw_threshold
            2.0, interfragment pairs counted: every atom has neighbours in
            the copies around it, so the pair list grows with the atoms times
            their neighbours;
  defaults  MMFF94 (threshold 100) and UFF (vdw_threshold 10) with the
            default ignore_interfragment_interactions: each copy's own pairs.

Per size and setting, in a process of its own: `setup+eval`, the
Molecule.mmff_energy_gradient_with_params / uff_energy_gradient_with_params
call (typing, set-up and one energy and gradient); `eval`, the median of 5
energy_gradient() calls of a persistent field built once (evaluation alone,
the pair list kept), linear in the atoms times their neighbours; `peak MB`, the peak resident set of the process minus its size once the
molecule was made.

Usage: PYTHONPATH=<build>/python python bench/python_forcefield_large.py [sizes...]
"""

import json
import resource
import statistics
import subprocess
import sys
import time

CHILD = r"""
import json, resource, statistics, sys, time
import numpy as np
import tarvex
from tarvex import (EmbedParams, MmffEvaluationParams, Molecule, SmilesParseParams,
                    UffEvaluationParams)

family, setting, atoms, drugs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
line = open(drugs).read().splitlines()[2]
smiles = Molecule.from_smiles(line.split()[0]).with_hydrogens().to_smiles()
one = Molecule.from_smiles_with_params(smiles, SmilesParseParams(remove_hs=False))
params = EmbedParams.etkdg_v3()
params.random_seed = 42
one = one.with_3d_conformer_with_params(params)
xyz = np.array(one.coordinates_3d(one.conformers_3d()[0].id()))
xyz -= xyz.min(axis=0)
n = one.num_atoms()
copies = max(1, atoms // n)
side = int(np.ceil(copies ** (1.0 / 3.0)))
step = xyz.max(axis=0) + 3.0
rows = []
for c in range(copies):
    at = np.array([c % side, (c // side) % side, c // (side * side)])
    rows.append(xyz + at * step)
many = Molecule.from_smiles_with_params(".".join([smiles] * copies), SmilesParseParams(remove_hs=False))
many.set_only_3d_conformer_(np.vstack(rows))
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
packed = setting == "packed"
if family == "mmff":
    kw = dict(non_bonded_threshold=10.0 if packed else 100.0, ignore_interfragment_interactions=not packed)
    once = lambda: many.mmff_energy_gradient_with_params(MmffEvaluationParams(**kw))
    build = lambda: many.mmff_force_field(**kw)
else:
    kw = dict(vdw_threshold=2.0 if packed else 10.0, ignore_interfragment_interactions=not packed)
    once = lambda: many.uff_energy_gradient_with_params(UffEvaluationParams(**kw))
    build = lambda: many.uff_force_field(**kw)
started = time.perf_counter()
value = once()
setup = time.perf_counter() - started
field = build()
times = []
for _ in range(5):
    started = time.perf_counter()
    field.energy_gradient()
    times.append(time.perf_counter() - started)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"atoms": many.num_atoms(), "energy": value.energy(), "setup": setup,
                  "eval": statistics.median(times), "peak_mb": (peak - base) / 1024.0}))
"""


def run(family, setting, atoms, drugs):
    out = subprocess.run([sys.executable, "-c", CHILD, family, setting, str(atoms), str(drugs)],
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        return {"error": out.stderr.strip().splitlines()[-1] if out.stderr.strip() else str(out.returncode)}
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    from data_files import DRUGS  # noqa: PLC0415
    if not DRUGS.exists():
        print("drug set not found")
        return
    sizes = [int(s) for s in sys.argv[1:]] or [2000, 5000, 10000, 20000]
    print("family setting    atoms   setup+eval ms   eval ms   eval us/atom   peak MB")
    for family in ("mmff", "uff"):
        for setting in ("packed", "defaults"):
            for atoms in sizes:
                row = run(family, setting, atoms, DRUGS)
                if "error" in row:
                    print(f"{family:6} {setting:8} {atoms:8}   {row['error']}")
                    continue
                print(f"{family:6} {setting:8} {row['atoms']:8} {1e3 * row['setup']:14.1f} "
                      f"{1e3 * row['eval']:9.2f} {1e6 * row['eval'] / row['atoms']:12.2f} "
                      f"{row['peak_mb']:9.1f}")


if __name__ == "__main__":
    main()

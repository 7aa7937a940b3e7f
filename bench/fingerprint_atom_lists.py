"""Fingerprints restricted by long atom lists: every fingerprint kind that
takes `from_atoms` or `ignore_atoms`, given a list that repeats atom 0 n
times, on four small molecules (one at a time, and for the layered kind
also as a MoleculeBatch). The time should grow linearly with n. Each case
runs in a child process with a wall limit, so a case that does not scale
is reported as not finishing rather than holding the run.

Usage: PYTHONPATH=<build>/python python bench/fingerprint_atom_lists.py [sizes] [limit seconds]
       (sizes comma-separated, default 1000,10000,100000; limit default 60)
"""

import subprocess
import sys
import time

SMILES = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCC(N)CC1"]

# name: (setup, work); `atoms` is the list, `ms` the molecules, `tx` the module.
CASES = {
    "layered from_atoms": (
        "p = tx.LayeredFingerprintParams(from_atoms=atoms)",
        "[m.fingerprint_layered_with_params(p) for m in ms]"),
    "layered from_atoms, batch": (
        "p = tx.LayeredFingerprintParams(from_atoms=atoms); b = tx.MoleculeBatch.from_smiles_list(smiles)",
        "b.fingerprint_layered_list_with_params(p, tx.BatchQueryParams(n_jobs=1))"),
    "layered linear from_atoms": (
        "p = tx.LayeredFingerprintParams(from_atoms=atoms, branched_paths=False)",
        "[m.fingerprint_layered_with_params(p) for m in ms]"),
    "topological from_atoms": (
        "p = tx.TopologicalFingerprintParams(from_atoms=atoms)",
        "[m.fingerprint_topological_with_params(p) for m in ms]"),
    "morgan from_atoms": (
        "p = tx.MorganFingerprintParams(from_atoms=atoms)",
        "[m.fingerprint_morgan_with_params(p, None) for m in ms]"),
    "atom pair from_atoms + ignore_atoms": (
        "p = tx.AtomPairFingerprintParams(from_atoms=atoms, ignore_atoms=atoms)",
        "[m.fingerprint_atom_pair_with_params(p, None) for m in ms]"),
    "torsion from_atoms + ignore_atoms": (
        "p = tx.TopologicalTorsionFingerprintParams(from_atoms=atoms, ignore_atoms=atoms)",
        "[m.fingerprint_topological_torsion_with_params(p, None) for m in ms]"),
    "legacy torsion from_atoms + ignore_atoms": (
        "p = tx.LegacyTopologicalTorsionParams(from_atoms=atoms, ignore_atoms=atoms)",
        "[m.fingerprint_topological_torsion_legacy_with_params(p) for m in ms]"),
}

CHILD = """
import sys, time
import tarvex as tx
smiles = {smiles!r}
ms = [tx.Molecule.from_smiles(s) for s in smiles]
atoms = [0] * {n}
{setup}
best = None
for _ in range(3):
    start = time.perf_counter()
    {work}
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
    if took > 5:
        break
print(best)
"""


def run(name, n, limit):
    setup, work = CASES[name]
    code = CHILD.format(smiles=SMILES, n=n, setup=setup, work=work)
    try:
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return f"did not finish in {limit:g} s"
    if done.returncode != 0:
        return "failed: " + done.stderr.strip().splitlines()[-1]
    return f"{float(done.stdout) * 1000:.2f} ms"


def main():
    sizes = [int(x) for x in sys.argv[1].split(",")] if len(sys.argv) > 1 else [1000, 10000, 100000]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    for name in CASES:
        for n in sizes:
            print(f"{name}, n = {n:,}: {run(name, n, limit)}", flush=True)


if __name__ == "__main__":
    main()

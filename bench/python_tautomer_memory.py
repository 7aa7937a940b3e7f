"""Tautomer enumeration of large rings of alternating keto groups, the case
whose tautomers multiply fastest: the time and peak memory of one
`enumerate_tautomers` call against the number of tautomers it keeps.

A ring of n groups, O=C1 + CC(=O) * (n - 1) + C1, has many tautomers (every
keto group may turn enol where no neighbour did) and each is reached by many
routes, so the matches tried far outnumber the tautomers kept; the limits are
raised so that every run completes. Each size runs in a fresh child process
(peak memory is a process's high-water mark): the peak resident memory it
gains over the call, the wall time of the call, and the peak per tautomer
kept and per tautomer atom. Memory that follows the tautomers kept shows as a
steady figure per tautomer and atom.

Usage: PYTHONPATH=<build>/python python bench/python_tautomer_memory.py [sizes] [repeats]
(sizes comma-separated, default 9,10,11,12,13; medians of `repeats` runs,
default 3)
"""

import json
import statistics
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
import tarvex
groups = int(sys.argv[1])
molecule = tarvex.Molecule.from_smiles("O=C1" + "CC(=O)" * (groups - 1) + "C1")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
found = molecule.enumerate_tautomers(max_tautomers=10**6, max_transforms=10**6)
seconds = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"kept": len(found), "status": str(found.status()).rsplit(".", 1)[-1],
                  "atoms": molecule.num_atoms(), "seconds": seconds,
                  "peak_kib": peak - before}))
"""


def run(groups):
    done = subprocess.run([sys.executable, "-c", CHILD, str(groups)], capture_output=True,
                          text=True, check=True)
    return json.loads(done.stdout)


def main():
    sizes = [int(s) for s in (sys.argv[1] if len(sys.argv) > 1 else "9,10,11,12,13").split(",")]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"{'C=O':>4} {'atoms':>5} {'kept':>7} {'status':>10} {'time s':>8} {'peak MB':>8} "
          f"{'KB/kept':>8} {'B/kept/atom':>11}")
    for groups in sizes:
        runs = [run(groups) for _ in range(repeats)]
        first = runs[0]
        seconds = statistics.median(r["seconds"] for r in runs)
        peak = statistics.median(r["peak_kib"] for r in runs) * 1024
        per_kept = peak / first["kept"]
        print(f"{groups:>4} {first['atoms']:>5} {first['kept']:>7} {first['status']:>10} "
              f"{seconds:>8.2f} {peak / 2**20:>8.1f} {per_kept / 1024:>8.1f} "
              f"{per_kept / first['atoms']:>11.0f}", flush=True)


if __name__ == "__main__":
    main()

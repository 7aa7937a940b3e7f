"""MoleculeBatch from Python: molecules per second of wall time.

1. A batch at n_jobs 1 against a plain Python loop over the same Molecule
   methods (parsing, with_hydrogens, SMILES, Morgan fingerprints): the batch
   should never be the slower.
2. Scaling of fingerprint lists and with_hydrogens over the drug set at
   n_jobs 1, 2, 4, 8 and 15: rate, speed-up, efficiency (speed-up / n_jobs)
   and the CPU time per molecule over all threads in that run (its growth
   with n_jobs is contention, whatever else shares the cores) and on the
   calling thread alone (the serial part, which bounds the speed-up).
   Run it on at least 15 free cores for the 15-job row to mean anything.
3. The progress bar on against off at n_jobs 1 (standard error is a
   terminal only when the script runs in one; elsewhere the bar counts but
   draws nothing).

Best of the repeats for every row.

Usage: PYTHONPATH=<build>/python python bench/python_batch.py [smi file] [repeats]
"""

import pathlib
import sys
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"


def best_seconds(run, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def best_with_cpu(run, repeats):
    """The best wall seconds, and the CPU seconds of that run over all
    threads and on the calling thread alone."""
    best, cpu, calling = float("inf"), 0.0, 0.0
    for _ in range(repeats):
        start, start_cpu, start_thread = time.perf_counter(), time.process_time(), time.thread_time()
        run()
        seconds = time.perf_counter() - start
        if seconds < best:
            best, cpu, calling = seconds, time.process_time() - start_cpu, time.thread_time() - start_thread
    return best, cpu, calling


def parseable(path):
    texts = []
    for line in path.read_text().splitlines():
        if not line.strip():
            continue
        text = line.split()[0]
        try:
            tarvex.Molecule.from_smiles(text)
        except Exception:
            continue
        texts.append(text)
    return texts


def main():
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    texts = parseable(path)
    n = len(texts)
    batch = tarvex.MoleculeBatch.from_smiles_list(texts)
    molecules = batch.to_list()
    morgan = tarvex.MorganFingerprintParams()
    print(f"{n} molecules, best of {repeats} (wall time, molecules per second)")

    print("\nbatch at n_jobs 1 against a Python loop")
    rows = {
        "parse SMILES": (lambda: tarvex.MoleculeBatch.from_smiles_list(texts),
                         lambda: [tarvex.Molecule.from_smiles(t) for t in texts]),
        "with_hydrogens": (lambda: batch.with_hydrogens(),
                           lambda: [m.with_hydrogens() for m in molecules]),
        "to_smiles": (lambda: batch.to_smiles_list(), lambda: [m.to_smiles() for m in molecules]),
        "Morgan fingerprints": (lambda: batch.fingerprint_morgan_list(),
                                lambda: [m.fingerprint_morgan_with_params(morgan, None) for m in molecules]),
    }
    for name, (batched, loop) in rows.items():
        b = n / best_seconds(batched, repeats)
        p = n / best_seconds(loop, repeats)
        print(f"  {name:22s} batch {b:10.0f}  loop {p:10.0f}  batch/loop {b / p:5.2f}")

    print("\nscaling (rate, speed-up, efficiency, CPU us per molecule)")
    jobs_counts = (1, 2, 4, 8, 15)
    query = {jobs: tarvex.BatchQueryParams(n_jobs=jobs) for jobs in jobs_counts}
    scaled = {
        "Morgan list": lambda jobs: batch.fingerprint_morgan_list_with_params(morgan, query[jobs]),
        "atom-pair list": lambda jobs: batch.fingerprint_atom_pair_list_with_params(
            tarvex.AtomPairFingerprintParams(), query[jobs]),
        "with_hydrogens": lambda jobs: batch.with_hydrogens(n_jobs=jobs),
    }
    for name, run in scaled.items():
        base = None
        for jobs in jobs_counts:
            seconds, cpu, calling = best_with_cpu(lambda: run(jobs), repeats)
            rate = n / seconds
            base = base or rate
            print(f"  {name:16s} n_jobs={jobs:<3} {rate:9.0f}/s x{rate / base:5.2f} "
                  f"eff {rate / base / jobs:4.2f}  cpu {1e6 * cpu / n:6.1f} us, "
                  f"calling thread {1e6 * calling / n:5.1f} us")

    print("\nprogress bar at n_jobs 1 (with_hydrogens)")
    off = best_seconds(lambda: batch.with_hydrogens(progress_bar=False), repeats)
    on = best_seconds(lambda: batch.with_hydrogens(progress_bar=True), repeats)
    shown = "drawn" if sys.stderr.isatty() else "hidden: standard error is no terminal"
    print(f"  off {n / off:9.0f}  on {n / on:9.0f}  cost {100 * (on - off) / off:+5.1f}% ({shown})")


if __name__ == "__main__":
    main()

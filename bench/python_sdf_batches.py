"""SD batches on the worker pool, from Python: records per second of wall time.

Writes the drug set (laid out in 2D) to a temporary SD file, then reads it
through `SdfReader.batches` and `SdfDataset.batches` in batches of 1024 with
n_jobs 1, 2, 4, 8 and 15, and prints each rate and its ratio to n_jobs 1
(best of the repeats), with the process's CPU time per record over all
threads and on the calling thread alone in the same run: on a shared
machine the growth of the first with n_jobs is the cost of contention, which
the wall-clock rate cannot separate from the sharing, and the second bounds
the rate from above whatever the pool does (its serial part). Run it on as many free cores as the largest n_jobs.

Each row also gives the page faults per thousand records and the system
CPU time per record of its best run: a process's first passes at a new
worker count fault in the heaps its threads grow, and the passes that fault
most are the slow ones.

Last, the host ceiling at 8: the 1-job rate of 8 separate processes reading
the file at once, one per core, over that of one process alone. It is what
the host gives 8 independent copies of the serial read, before any
coordination; a shared virtual machine's memory system and its other
tenants decide it, and it changes from minute to minute.

Usage: PYTHONPATH=<build>/python python bench/python_sdf_batches.py [smi file] [repeats]
"""

import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import tarvex

import data_files

DEFAULT = data_files.FOLDER / "drugbank_7236.smi"
JOBS = (1, 2, 4, 8, 15)


def write_file(smiles_path, out):
    count = 0
    with open(out, "w") as sdf:
        for line in smiles_path.read_text().splitlines():
            if not line.strip():
                continue
            try:
                molecule = tarvex.Molecule.from_smiles(line.split()[0]).with_2d_coordinates()
            except tarvex.TarvexError if hasattr(tarvex, "TarvexError") else Exception:
                continue
            sdf.write(molecule.to_sdf())
            count += 1
    return count


def best_rate(read, repeats):
    """The best wall-clock rate, and of that run the CPU microseconds per
    record over all threads and on the calling thread alone, the page faults
    per thousand records and the system CPU microseconds per record."""
    best, cpu, calling, faults, system = 0.0, 0.0, 0.0, 0.0, 0.0
    for _ in range(repeats):
        usage = resource.getrusage(resource.RUSAGE_SELF)
        start, start_cpu, start_thread = time.perf_counter(), time.process_time(), time.thread_time()
        count = read()
        rate = count / (time.perf_counter() - start)
        if rate > best:
            after = resource.getrusage(resource.RUSAGE_SELF)
            best = rate
            cpu = 1e6 * (time.process_time() - start_cpu) / count
            calling = 1e6 * (time.thread_time() - start_thread) / count
            faults = 1e3 * (after.ru_minflt - usage.ru_minflt) / count
            system = 1e6 * (after.ru_stime - usage.ru_stime) / count
    return best, cpu, calling, faults, system


def read_alone(sdf, repeats, core):
    """The best 1-job rate of `SdfReader.batches` in this process, on `core`."""
    os.sched_setaffinity(0, {core})
    return best_rate(lambda: sum(
        len(batch) for batch in tarvex.SdfReader.open(str(sdf)).batches(size=1024, n_jobs=1)), repeats)[0]


def host_ceiling(sdf, repeats, copies):
    """The mean 1-job rate of `copies` processes reading at once, one per
    core, over the rate of one process alone."""
    command = lambda core: [sys.executable, __file__, "--alone", str(sdf), str(repeats), str(core)]
    rate = lambda out: float(out.strip().splitlines()[-1])
    alone = rate(subprocess.run(command(0), capture_output=True, text=True, check=True).stdout)
    running = [subprocess.Popen(command(core), stdout=subprocess.PIPE, text=True) for core in range(copies)]
    rates = [rate(process.communicate()[0]) for process in running]
    return statistics.mean(rates) / alone


def main():
    if sys.argv[1:2] == ["--alone"]:
        print(read_alone(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
        return
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        sdf = pathlib.Path(folder) / "drugs.sdf"
        count = write_file(path, sdf)
        print(f"{count} records, batches of 1024, best of {repeats} (wall time)")
        dataset = tarvex.SdfDataset.open(str(sdf))
        routes = {
            "SdfReader.batches": lambda jobs: sum(
                len(batch) for batch in tarvex.SdfReader.open(str(sdf)).batches(size=1024, n_jobs=jobs)),
            "SdfDataset.batches": lambda jobs: sum(
                len(batch) for batch in dataset.batches(size=1024, n_jobs=jobs)),
        }
        for name, read in routes.items():
            single = None
            for jobs in JOBS:
                rate, cpu, calling, faults, system = best_rate(lambda: read(jobs), repeats)
                single = single or rate
                print(f"{name:20} n_jobs={jobs:<3} {rate:10,.0f} records/s  x{rate / single:5.2f}"
                      f"  cpu {cpu:6.1f} us/record, calling thread {calling:5.1f}"
                      f"  faults {faults:5.0f}/1000 records, system {system:4.1f} us/record")
        if (os.cpu_count() or 1) >= 8:
            print(f"host ceiling at 8 (8 separate 1-job readers over one alone): "
                  f"{host_ceiling(sdf, repeats, 8):.2f}")


if __name__ == "__main__":
    main()

"""Batch scaling on a shared host: efficiency in interleaved rounds, next to
what the host itself allows.

On a virtual machine the speed of one core swings with what the rest of the
host does, so one reading of "rate at n over n times the rate at 1" says as
much about the minute it was taken in as about the code. This runs the
scaling rows of `batch_bench` in rounds (1, 8 and 15 threads, one after the
other in each round) and prints each round's efficiency and the medians over
the rounds. It then runs the one-thread row as N separate processes at once,
one per core, in every round: their mean time against one process alone is
the efficiency the host gives N independent copies of the same serial work,
the ceiling for N threads of one process.

Usage: python bench/batch_scaling.py <build>/bench/batch_bench [rounds] [row ...]
(rows default to BM_BatchWithHydrogens BM_BatchMorganList).
"""

import os
import statistics
import subprocess
import sys

THREADS = (1, 8, 15)


def median_ms(bench, row, threads, cores=None):
    command = [bench, f"--benchmark_filter={row}/{threads}/real_time",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
    if cores is not None:
        command = ["taskset", "-c", cores] + command
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if "_median" in line:
            return float(line.split()[1])
    raise RuntimeError(f"no median for {row}/{threads}")


def ceiling(bench, row, copies):
    """The mean one-thread time of `copies` processes run at once, one per
    core, over the time of one process alone."""
    alone = median_ms(bench, row, 1, "0")
    command = lambda core: ["taskset", "-c", str(core), bench, f"--benchmark_filter={row}/1/real_time",
                            "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
    running = [subprocess.Popen(command(core), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
               for core in range(copies)]
    times = []
    for process in running:
        out, _ = process.communicate()
        times += [float(line.split()[1]) for line in out.splitlines() if "_median" in line]
    return alone / statistics.mean(times)


def main():
    bench = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    rows = sys.argv[3:] or ["BM_BatchWithHydrogens", "BM_BatchMorganList"]
    cores = f"0-{max(THREADS) - 1}"
    if (os.cpu_count() or 1) < max(THREADS):
        sys.exit(f"needs {max(THREADS)} cores")
    for row in rows:
        efficiency = {n: [] for n in THREADS[1:]}
        allowed = {n: [] for n in THREADS[1:]}
        print(row)
        for round_ in range(rounds):
            times = {n: median_ms(bench, row, n, cores) for n in THREADS}
            for n in THREADS[1:]:
                efficiency[n].append(times[1] / (n * times[n]))
                allowed[n].append(ceiling(bench, row, n))
            print(f"  round {round_ + 1}: " + "  ".join(f"{n} threads {times[n]:.2f} ms" for n in THREADS) +
                  "  efficiency (host ceiling) " +
                  "  ".join(f"{n}: {efficiency[n][-1]:.2f} ({allowed[n][-1]:.2f})" for n in THREADS[1:]))
        print("  medians: " + "  ".join(
            f"{n} threads {statistics.median(efficiency[n]):.2f} (host ceiling {statistics.median(allowed[n]):.2f})"
            for n in THREADS[1:]))

if __name__ == "__main__":
    main()

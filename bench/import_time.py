"""Time of `import tarvex` in a fresh interpreter, best and median of N runs.

Usage: PYTHONPATH=<build>/python python bench/import_time.py [runs]
"""

import os
import statistics
import subprocess
import sys

CODE = "import time; t = time.perf_counter(); import tarvex; print(time.perf_counter() - t)"


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    times = []
    for _ in range(runs):
        out = subprocess.run([sys.executable, "-c", CODE], capture_output=True, text=True,
                             env=dict(os.environ), check=True)
        times.append(float(out.stdout) * 1000.0)
    print(f"import tarvex: best {min(times):.1f} ms, median {statistics.median(times):.1f} ms "
          f"over {runs} runs")


if __name__ == "__main__":
    main()

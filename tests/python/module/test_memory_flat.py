"""Reading, fingerprinting, searching and pickling the drug set over and
over leaves the resident memory of the process flat after the first pass:
what a pass allocates is released, and the caches it fills stop at their
bounds. Measured in a child process, so that nothing else of the test run
shares its heap. The default run takes a sample of the set;
TARVEX_HOSTILE_LONG=1 takes the whole set."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

from data_files import DRUGS

PASSES = 10
# Growth allowed per pass after the first, in KiB.
PER_PASS_KIB = 2048
SAMPLE_STRIDE = 1 if os.environ.get("TARVEX_HOSTILE_LONG") == "1" else 10

SCRIPT = textwrap.dedent("""
    import gc, json, os, pickle, sys
    import tarvex

    path, stride, passes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path) as handle:
        lines = [line.split("\\t")[0].split(" ")[0] for number, line in enumerate(handle)
                 if number % stride == 0 and line.strip()]
    queries = [tarvex.parse_smarts(text) for text in ("c1ccccc1", "[#7;!H0]", "C(=O)[O;H1,-1]")]
    morgan = tarvex.MorganFingerprintGenerator()

    def resident_kib():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024

    def one_pass():
        molecules, refused = [], 0
        for text in lines:
            try:
                molecules.append(tarvex.Molecule.from_smiles(text))
            except ValueError:
                refused += 1
        bits = 0
        for molecule in molecules:
            bits += len(molecule.fingerprint_morgan().on_bits())
            bits += len(molecule.fingerprint_maccs().on_bits())
        bits += len(morgan.fingerprints(molecules, num_threads=2))
        hits = 0
        for molecule in molecules:
            for query in queries:
                hits += len(molecule.substruct_matches(query))
        for molecule in molecules:
            again = pickle.loads(pickle.dumps(molecule))
            assert again.num_atoms() == molecule.num_atoms()
        return len(molecules), refused, bits, hits

    figures, outcome = [], None
    for _ in range(passes):
        now = one_pass()
        assert outcome in (None, now), (outcome, now)
        outcome = now
        gc.collect()
        figures.append(resident_kib())
    print(json.dumps({"resident_kib": figures, "molecules": outcome[0], "refused": outcome[1]}))
""")


# AddressSanitizer keeps freed memory in quarantine, so resident memory grows
# by design there.
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's quarantine holds freed memory")
def test_resident_memory_stays_flat_over_repeated_passes():
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(DRUGS), str(SAMPLE_STRIDE),
                           str(PASSES)], capture_output=True, text=True, env=dict(os.environ),
                          timeout=900)
    assert done.returncode == 0, done.stderr[-3000:]
    found = json.loads(done.stdout.strip().splitlines()[-1])
    figures = found["resident_kib"]
    assert found["molecules"] > 0.9 * (found["molecules"] + found["refused"])
    growth = figures[-1] - figures[0]
    assert growth <= PER_PASS_KIB * (PASSES - 1), figures
    # No pass grows it much on its own either (a leak that starts late).
    steps = [after - before for before, after in zip(figures, figures[1:])]
    assert max(steps) <= 4 * PER_PASS_KIB, figures

"""Multi-conformer minimisation when threads cannot be had: thread counts far
past the machine's, and a process that may start no thread at all, give the
results of one thread instead of ending the interpreter."""

import json
import os
import subprocess
import sys

import pytest

CHILD = r"""
import json, os, resource, sys, threading
import numpy as np
import tarvex
from tarvex import (EmbedParams, MmffConformerOptimizationParams, Molecule,
                    UffConformerOptimizationParams)

params = EmbedParams.etkdg_v3()
params.random_seed = 42
molecule = Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1").with_hydrogens()
molecule = molecule.with_3d_conformers_with_params(5, params)

def energies(threads):
    mmff = molecule.with_mmff_optimized_conformers_with_params(
        MmffConformerOptimizationParams(num_threads=threads))
    uff = molecule.with_uff_optimized_conformers_with_params(
        UffConformerOptimizationParams(num_threads=threads))
    return ([r.energy() for r in mmff.conformer_results()],
            [r.energy() for r in uff.conformer_results()])

one = energies(1)
if sys.argv[1] == "no-threads":
    # No new thread may start: as root, first become an ordinary user (the
    # limit binds only those).
    if os.getuid() == 0:
        os.setgid(65534)
        os.setuid(65534)
    resource.setrlimit(resource.RLIMIT_NPROC, (0, 0))
    try:
        probe = threading.Thread(target=lambda: None)
        probe.start()
        probe.join()
        print(json.dumps({"skip": "the process limit is not enforced here"}))
        sys.exit(0)
    except RuntimeError:
        pass
print(json.dumps({"one": one, "many": [energies(t) for t in (4, 100000, 2147483647)]}))
"""


@pytest.mark.parametrize("limit", ["none", "no-threads"])
def test_thread_counts_beyond_what_can_start_give_the_one_thread_results(limit):
    env = dict(os.environ)
    out = subprocess.run([sys.executable, "-c", CHILD, limit], capture_output=True, text=True,
                         timeout=300, env=env, check=False)
    assert out.returncode == 0, out.stderr[-2000:]
    report = json.loads(out.stdout.strip().splitlines()[-1])
    if "skip" in report:
        pytest.skip(report["skip"])
    for many in report["many"]:
        assert many == report["one"]

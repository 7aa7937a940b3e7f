"""Memory running out inside a batch run is MemoryError, on one thread or
several, whatever the error mode, and the interpreter goes on: never the
RuntimeError of a failed worker, never the end of the process. Each worker
count runs in a child that makes its inputs and its pool first, then limits
its address space to what it holds and a little more, and calls every entry
on inputs whose results need more than that."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent("""
    import json, os, pickle, resource, sys, tempfile
    import tarvex as tx

    jobs = int(sys.argv[1])
    smiles = ["CC(=O)Nc1ccc(O)cc1", "c1ccccc1O", "CN1CCC[C@H]1c1cccnc1", "OC(=O)C(N)C"]
    many = smiles * 50000
    batch = tx.MoleculeBatch.from_smiles_list(many[:40000])
    molecules = batch.to_list()
    # The same molecules several times over, as a batch and as distinct
    # objects (which pickling writes out one by one).
    thrice = tx.MoleculeBatch.from_records(molecules * 3, "keep")
    copies = [m for _ in range(4) for m in batch.to_list()]
    sdf_text = "".join(m.to_sdf() for m in molecules[:4000]) * 20
    sdf = os.path.join(tempfile.mkdtemp(), "in.sdf")
    with open(sdf, "w") as out:
        out.write(sdf_text)
    wide = tx.MorganFingerprintGenerator.new(params=tx.MorganParams(fp_size=1 << 20))
    keep = tx.BatchParams(n_jobs=jobs, errors="keep")
    rows = {
        "from_smiles_list": lambda: tx.MoleculeBatch.from_smiles_list(many, n_jobs=jobs),
        "from_smiles_list, errors kept": lambda: tx.MoleculeBatch.from_smiles_list_with_params(
            many, tx.SmilesParseParams(), keep),
        "from_sdf_records": lambda: tx.MoleculeBatch.from_sdf_records(sdf_text, n_jobs=jobs),
        "read_sdf": lambda: tx.MoleculeBatch.read_sdf(sdf, n_jobs=jobs),
        "with_hydrogens, errors kept": lambda: thrice.with_hydrogens_with_params(tx.AddHsParams(), keep),
        "to_svg_list": lambda: batch.to_svg_list(300, 300, n_jobs=jobs),
        "fingerprint_morgan_list": lambda: batch.fingerprint_morgan_list(fp_size=1 << 20, n_jobs=jobs),
        "Morgan bulk fingerprints": lambda: wide.fingerprints(molecules, num_threads=jobs),
        "pickling the molecules": lambda: pickle.dumps(copies),
    }
    # The pool of the worker count is made, and every row runs once on a few
    # records, before the limit: what is tried under it is the run itself.
    small = tx.MoleculeBatch.from_smiles_list(smiles)
    small.with_hydrogens(n_jobs=jobs).to_svg_list(120, 120, n_jobs=jobs)

    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            held = int(line.split()[1]) * 1024
    room = held + (160 << 20)
    resource.setrlimit(resource.RLIMIT_AS, (room, room))
    outcomes = {}
    for name, call in rows.items():
        try:
            call()
            outcome = "nothing raised"
        except Exception as error:
            outcome = type(error).__name__
        after = tx.Molecule.from_smiles("CCO").with_hydrogens().num_atoms()
        outcomes[name] = f"{outcome}, then {after} atoms"
    print(json.dumps(outcomes))
""")

ROWS = ["from_smiles_list", "from_smiles_list, errors kept", "from_sdf_records", "read_sdf",
        "with_hydrogens, errors kept", "to_svg_list", "fingerprint_morgan_list",
        "Morgan bulk fingerprints", "pickling the molecules"]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc and RLIMIT_AS")
@pytest.mark.parametrize("jobs", [1, 2, 3])
def test_memory_running_out_in_a_batch_raises_memory_error(jobs):
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the address sanitizer reserves more address space than any limit allows")
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", CHILD, str(jobs)], capture_output=True,
                          text=True, timeout=600, env=environment)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    outcomes = json.loads(done.stdout.strip().splitlines()[-1])
    assert outcomes == {name: "MemoryError, then 9 atoms" for name in ROWS}

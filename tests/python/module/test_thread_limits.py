"""A worker count the process cannot run is a typed error of the call that
asked for it, never an abort: each entry into the worker pool, and each
call that starts threads of its own, runs in a child process whose address
space or thread count is limited, with a worker count far above what fits."""

import os
import subprocess
import sys
import textwrap

import pytest

# The child makes what each call needs, then limits itself and makes the
# call: it prints "ok" or the class of the error and its message.
SCRIPT = textwrap.dedent("""
    import os, resource, sys, tempfile
    import tarvex as tx

    entry, limit, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    folder = tempfile.mkdtemp()
    os.chmod(folder, 0o755)
    sdf = os.path.join(folder, "drugs.sdf")
    smiles = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "OC(=O)C(N)C"] * 300
    with open(sdf, "w") as out:
        out.write("".join(tx.Molecule.from_smiles(s).to_sdf() for s in smiles))
    os.chmod(sdf, 0o644)
    batch = tx.MoleculeBatch.from_smiles_list(smiles)
    molecules = batch.to_list()
    conformers = tx.Molecule.from_smiles("CCCCO").with_hydrogens()
    conformers.embed_3d_conformers_(4, tx.EmbedParams(random_seed=7))

    calls = {
        "batch from SMILES": lambda: tx.MoleculeBatch.from_smiles_list(smiles, n_jobs=jobs),
        "batch transform": lambda: batch.with_hydrogens(n_jobs=jobs),
        "batch fingerprints": lambda: batch.fingerprint_morgan_list(n_jobs=jobs),
        "batch SD export": lambda: batch.write_sdf(os.devnull, n_jobs=jobs),
        "batch from SD text": lambda: tx.MoleculeBatch.from_sdf_records(open(sdf).read(), n_jobs=jobs),
        "batch from indexed SD file": lambda: tx.MoleculeBatch.read_sdf(sdf, n_jobs=jobs,
                                                                         progress_bar=True),
        "SD reader batches": lambda: [len(b) for b in tx.SdfReader.open(sdf).batches(n_jobs=jobs)],
        "SD stream batches": lambda: list(tx.SdfRecordStream.open(sdf).batches(100, "raise", jobs)),
        "SD dataset batches": lambda: list(tx.SdfDataset.open(sdf).batches(n_jobs=jobs)),
        "bulk fingerprints": lambda: tx.MorganFingerprintGenerator().fingerprints(
            molecules, num_threads=jobs),
        "alignment of all conformer pairs": lambda: conformers.all_conformer_best_rmsds_with_params(
            tx.AllConformerRmsdParameters(num_threads=jobs)),
        "embedding": lambda: tx.Molecule.from_smiles("CCCCO").embed_3d_conformers_(
            8, tx.EmbedParams(num_threads=jobs, random_seed=3)),
    }
    call = calls[entry]

    if limit == "address space":
        for line in open("/proc/self/status"):
            if line.startswith("VmSize:"):
                size = int(line.split()[1]) * 1024
        room = size + 256 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (room, room))
    else:
        # Threads count against the user's processes, which root's do not:
        # the child gives up root first (it needs nothing of it any more).
        os.setgid(65534)
        os.setuid(65534)
        resource.setrlimit(resource.RLIMIT_NPROC, (8, 8))
    try:
        call()
        print("ok")
    except Exception as error:
        print(type(error).__name__, error)
""")

# The calls that go through the worker pool, with the start of the error
# that refuses a pool that cannot start: the batch error of a bad worker
# count, or the domain's own worker error.
REFUSED = "cannot start 255 worker threads: "
POOLED = {
    "batch from SMILES": "BatchValidationError batch validation failed with 1 errors; first error at "
                         "n_jobs: " + REFUSED,
    "bulk fingerprints": "MorganReadError Morgan generation failed: fingerprint worker creation "
                         "failed: " + REFUSED,
}
for name in ("batch transform", "batch fingerprints", "batch SD export", "batch from SD text",
             "batch from indexed SD file", "SD reader batches", "SD stream batches",
             "SD dataset batches"):
    POOLED[name] = POOLED["batch from SMILES"]
# The calls that start a thread per task, and no more threads than tasks:
# they run, or fail with their domain's error.
OWN_THREADS = {"alignment of all conformer pairs": ("ok", "AlignmentError"),
               "embedding": ("ok", "EmbeddingError", "OperationError")}
# The largest worker count each call takes (the bulk fingerprints' count is
# a signed 32-bit value).
LARGEST = {"bulk fingerprints": 2**31 - 1}
LIMITS = ["address space", "thread count"]


def run_limited(entry, limit, jobs):
    if limit == "address space" and "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the address sanitizer reserves more address space than any limit allows")
    if limit == "thread count" and os.geteuid() != 0:
        pytest.skip("the child needs root to give it up for a user whose threads are counted")
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", SCRIPT, entry, limit, str(jobs)],
                          capture_output=True, text=True, timeout=300, env=environment)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    return done.stdout.strip().splitlines()[-1]


@pytest.mark.parametrize("limit", LIMITS)
@pytest.mark.parametrize("entry", sorted(POOLED))
def test_pool_entries_refuse_a_pool_that_cannot_start(entry, limit):
    for jobs in (65536, LARGEST.get(entry, 2**63 - 1)):
        outcome = run_limited(entry, limit, jobs)
        assert outcome.startswith(POOLED[entry]), outcome


@pytest.mark.parametrize("limit", LIMITS)
@pytest.mark.parametrize("entry", sorted(OWN_THREADS))
def test_calls_with_threads_of_their_own_end_normally(entry, limit):
    outcome = run_limited(entry, limit, 65536)
    assert outcome.split()[0] in OWN_THREADS[entry], outcome

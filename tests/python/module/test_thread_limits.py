"""A worker count the process cannot run is a typed error of the call that
asked for it, never an abort: each entry into the worker pool, and each
call that starts threads of its own, runs in a child process whose address
space or thread count is limited, with a worker count far above what fits."""

import json
import os
import re
import subprocess
import sys
import textwrap

import pytest

# Shared by both children: what the calls are given, made before the child
# limits itself (a folder that the child can still write into once it gave up
# root, an SD file of the batch of its SMILES, and four conformers of
# butanol), and the two limits.
PRELUDE = textwrap.dedent("""
    import os, resource, sys, tempfile
    import tarvex as tx


    def given(smiles):
        # A folder, an SD file and the batch of smiles, and four conformers of butanol.
        folder = tempfile.mkdtemp()
        os.chmod(folder, 0o777)
        batch = tx.MoleculeBatch.from_smiles_list(smiles)
        sdf = os.path.join(folder, "in.sdf")
        with open(sdf, "w") as out:
            out.write("".join(m.to_sdf() for m in batch.to_list()))
        os.chmod(sdf, 0o644)
        conformers = tx.Molecule.from_smiles("CCCCO").with_hydrogens()
        conformers.embed_3d_conformers_(4, tx.EmbedParams(random_seed=7))
        return folder, sdf, batch, conformers


    def limit_address_space(room):
        resource.setrlimit(resource.RLIMIT_AS, (room, room))


    def limit_thread_count(count):
        # Threads count against the user's processes, which root's do not:
        # the child gives up root first (it needs nothing of it any more).
        os.setgid(65534)
        os.setuid(65534)
        resource.setrlimit(resource.RLIMIT_NPROC, (count, count))
""")

# The child makes what each call needs, then limits itself and makes the
# call: it prints "ok" or the class of the error and its message.
SCRIPT = PRELUDE + textwrap.dedent("""
    entry, limit, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    smiles = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "OC(=O)C(N)C"] * 300
    _, sdf, batch, conformers = given(smiles)
    molecules = batch.to_list()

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
        limit_address_space(size + 256 * 2**20)
    else:
        limit_thread_count(8)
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
                         "failed: " + os.strerror(11),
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


# Every entry into the worker pool, in one child per limit: each call at
# each thread count, five times over, either gives what it gives on one
# thread or fails with its own error for a pool that cannot start; between
# calls, an unrelated call (a molecule from its archive bytes, a pickle round
# trip) starts no thread. The child prints its outcomes as JSON.
TABLE_SCRIPT = PRELUDE + textwrap.dedent("""
    import json, pickle, re
    import numpy

    limit = sys.argv[1]
    smiles = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "OC(=O)C(N)C", "C1CCC2CCCCC2C1",
              "CN1CCC[C@H]1c1cccnc1", "O=C(O)c1ccccc1OC(C)=O", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"] * 2
    folder, sdf, batch, conformers = given(smiles)
    molecules = batch.to_list()
    sdf_text = open(sdf).read()
    morgan = tx.MorganFingerprintGenerator.new()
    torsion = tx.TopologicalTorsionFingerprintGenerator.new()

    def attribute(x, name):
        got = getattr(x, name)
        return got() if callable(got) else got

    def value(x):
        if x is None or isinstance(x, (str, int, float, bool, bytes)):
            return x
        if isinstance(x, tx.Molecule):
            return x.to_binary()
        if isinstance(x, (list, tuple, tx.MoleculeBatch)):
            return [value(e) for e in x]
        if isinstance(x, numpy.ndarray):
            return x.tobytes()
        for name in ("to_numpy", "on_bits", "nonzero_elements"):
            if hasattr(x, name):
                return value(numpy.asarray(attribute(x, name)) if name == "to_numpy" else
                             repr(attribute(x, name)))
        if hasattr(x, "fingerprint"):
            return [value(attribute(x, "fingerprint"))] + [
                repr(attribute(x, n)) for n in ("atom_counts", "additional_output") if hasattr(x, n)]
        if hasattr(x, "conformer_results"):
            return [repr(attribute(x, "conformer_results")), value(attribute(x, "molecule"))]
        return repr(x)

    def files(folder):
        return [(name, open(os.path.join(folder, name), "rb").read()) for name in sorted(os.listdir(folder))]

    def written(write):
        target = tempfile.mkdtemp(dir=folder)
        report = write(target)
        return [repr(report), files(target)]

    def embedded(jobs):
        copy = tx.Molecule.from_smiles("CCCCO").with_hydrogens()
        copy.embed_3d_conformers_(6, tx.EmbedParams(num_threads=jobs, random_seed=3))
        return copy

    calls = {
        "MoleculeBatch.from_smiles_list": lambda j: tx.MoleculeBatch.from_smiles_list(smiles, n_jobs=j),
        "MoleculeBatch.from_sdf_records": lambda j: tx.MoleculeBatch.from_sdf_records(sdf_text, n_jobs=j),
        "MoleculeBatch.read_sdf": lambda j: tx.MoleculeBatch.read_sdf(sdf, n_jobs=j),
        "sanitize": lambda j: batch.sanitize(n_jobs=j),
        "to_smiles_list": lambda j: batch.to_smiles_list(n_jobs=j),
        "to_svg_list": lambda j: batch.to_svg_list(120, 120, n_jobs=j),
        "write_images": lambda j: written(lambda d: batch.write_images(d, format="svg", n_jobs=j)),
        "write_sdf": lambda j: written(lambda d: batch.write_sdf(os.path.join(d, "out.sdf"), n_jobs=j)),
        "write_sdf_files": lambda j: written(lambda d: batch.write_sdf_files(d, n_jobs=j)),
        "with_2d_coordinates": lambda j: batch.with_2d_coordinates(n_jobs=j),
        "with_hydrogens": lambda j: batch.with_hydrogens(n_jobs=j),
        "without_hydrogens": lambda j: batch.without_hydrogens(n_jobs=j),
        "with_kekulized_bonds": lambda j: batch.with_kekulized_bonds(n_jobs=j),
        "dg_bounds_matrix_list": lambda j: batch.dg_bounds_matrix_list(n_jobs=j),
        "fingerprint_layered_list": lambda j: batch.fingerprint_layered_list(n_jobs=j),
        "fingerprint_layered_with_output_list": lambda j: batch.fingerprint_layered_with_output_list(n_jobs=j),
        "fingerprint_pattern_list": lambda j: batch.fingerprint_pattern_list(n_jobs=j),
        "fingerprint_morgan_list": lambda j: batch.fingerprint_morgan_list(n_jobs=j),
        "fingerprint_morgan_with_output_list": lambda j: batch.fingerprint_morgan_with_output_list(n_jobs=j),
        "fingerprint_atom_pair_list": lambda j: batch.fingerprint_atom_pair_list(n_jobs=j),
        "fingerprint_atom_pair_count_list": lambda j: batch.fingerprint_atom_pair_count_list(n_jobs=j),
        "fingerprint_atom_pair_sparse_bits_list":
            lambda j: batch.fingerprint_atom_pair_sparse_bits_list(n_jobs=j),
        "fingerprint_atom_pair_sparse_count_list":
            lambda j: batch.fingerprint_atom_pair_sparse_count_list(n_jobs=j),
        "fingerprint_atom_pair_with_output_list":
            lambda j: batch.fingerprint_atom_pair_with_output_list(n_jobs=j),
        "fingerprint_topological_torsion_list": lambda j: batch.fingerprint_topological_torsion_list(n_jobs=j),
        "SdfRecordStream.batches": lambda j: list(tx.SdfRecordStream.open(sdf).batches(5, "raise", j)),
        "SdfReader.batches": lambda j: list(tx.SdfReader.open(sdf).batches(size=5, n_jobs=j)),
        "SdfDataset.batches": lambda j: list(tx.SdfDataset.open(sdf).batches(size=5, n_jobs=j)),
        "Morgan bulk fingerprints": lambda j: morgan.fingerprints(molecules, num_threads=j),
        "Morgan bulk counts": lambda j: morgan.counts(molecules, num_threads=j),
        "torsion bulk fingerprints": lambda j: torsion.fingerprints(molecules, num_threads=j),
        "MMFF conformers": lambda j: conformers.with_mmff_optimized_conformers(num_threads=j),
        "UFF conformers": lambda j: conformers.with_uff_optimized_conformers(num_threads=j),
        "embedding": embedded,
        "all conformer RMSDs": lambda j: conformers.all_conformer_best_rmsds(num_threads=j),
        "best RMSD": lambda j: conformers.best_rmsd_to(conformers, num_threads=j),
    }
    expected = {name: value(call(1)) for name, call in calls.items()}

    def threads():
        for line in open("/proc/self/status"):
            if line.startswith("Threads:"):
                return int(line.split()[1])

    kind, amount = limit.split(":")
    if kind == "address space":
        limit_address_space(int(float(amount) * 2**30))
    else:
        limit_thread_count(int(amount))
    outcomes = {name: {} for name in calls}
    for _ in range(5):
        for jobs in (2, 64, 256, 600):
            for name, call in calls.items():
                try:
                    got = value(call(jobs))
                    outcome = "ok" if got == expected[name] else "wrong"
                except Exception as error:
                    outcome = type(error).__name__ + ": " + str(error)
                outcomes[name].setdefault(str(jobs), []).append(outcome)
                before = threads()
                again = tx._molecule_from_binary(molecules[2].to_binary())
                pickled = pickle.loads(pickle.dumps(molecules[3]))
                if again.to_smiles() != smiles[2] or pickled.to_smiles() != molecules[3].to_smiles():
                    outcomes[name][str(jobs)].append("unrelated call wrong")
                if threads() != before:
                    outcomes[name][str(jobs)].append("threads started by an unrelated call")
    print(json.dumps(outcomes))
""")

# A pool that cannot start, as each kind of entry reports it ("{reason}" is
# the system's reason), or the alignment's one worker failure.
REASON = "(Resource temporarily unavailable|Cannot allocate memory)"
REFUSALS = {
    "batch": "BatchValidationError: batch validation failed with 1 errors; first error at n_jobs: "
             "cannot start \\d+ worker threads: {reason}",
    "Morgan": "MorganReadError: Morgan generation failed: fingerprint worker creation failed: {reason}",
    "torsion": "TopologicalTorsionReadError: Topological Torsion generation failed: "
               "Topological Torsion bulk worker creation failed: {reason}",
    "embedding": "OperationError: conformer operation failed: embedding worker launch failed: {reason}",
    "alignment": "AlignmentError: alignment worker terminated unexpectedly",
}
REFUSAL_OF = {"Morgan bulk fingerprints": "Morgan", "Morgan bulk counts": "Morgan",
              "torsion bulk fingerprints": "torsion", "embedding": "embedding",
              "all conformer RMSDs": "alignment", "best RMSD": "alignment",
              # The conformer lanes run on the calling thread when the pool
              # cannot start: they never fail for it.
              "MMFF conformers": None, "UFF conformers": None}
TABLE_LIMITS = ["address space:1", "address space:2", "address space:4", "address space:6",
                "thread count:24"]


@pytest.mark.parametrize("limit", TABLE_LIMITS)
def test_every_pool_entry_lives_under_limits_at_every_thread_count(limit):
    if limit.startswith("address space") and "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the address sanitizer reserves more address space than any limit allows")
    if limit.startswith("thread count") and os.geteuid() != 0:
        pytest.skip("the child needs root to give it up for a user whose threads are counted")
    environment = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", TABLE_SCRIPT, limit], capture_output=True, text=True,
                          timeout=600, env=environment)
    assert done.returncode == 0, (done.returncode, done.stderr[-2000:])
    outcomes = json.loads(done.stdout.strip().splitlines()[-1])
    for entry, by_jobs in outcomes.items():
        kind = REFUSAL_OF.get(entry, "batch")
        allowed = "ok" if kind is None else "ok|" + REFUSALS[kind].format(reason=REASON)
        for jobs, seen in by_jobs.items():
            assert len(seen) == 5, (entry, jobs, seen)
            for outcome in seen:
                assert re.fullmatch(allowed, outcome), (entry, jobs, outcome)
        # Two threads fit under every limit.
        assert by_jobs["2"] == ["ok"] * 5, (entry, by_jobs["2"])

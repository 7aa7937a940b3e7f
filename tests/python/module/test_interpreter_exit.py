"""The interpreter's exit while a daemon thread is inside the module: the
process ends with the script's own status, whatever the thread is doing
there (a batch run or a bulk computation without the interpreter lock, on
the calling thread alone or with the pool's threads, its workers calling a
Python progress callback). Each case runs in a child whose daemon thread
calls an entry over and over while the main thread ends."""

import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

CHILD = textwrap.dedent("""
    import os, pickle, sys, tempfile, threading, time
    import tarvex as tx

    entry, jobs, ending = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    smiles = ["CC(=O)Nc1ccc(O)cc1", "c1ccccc1O", "CN1CCC[C@H]1c1cccnc1", "OC(=O)C(N)C"] * 100
    batch = tx.MoleculeBatch.from_smiles_list(smiles)
    molecules = batch.to_list()
    folder = tempfile.mkdtemp()
    sdf = os.path.join(folder, "in.sdf")
    with open(sdf, "w") as out:
        out.write("".join(m.to_sdf() for m in molecules))
    sdf_text = open(sdf).read()
    butanol = tx.Molecule.from_smiles("CCCCO").with_hydrogens()
    butanol.embed_3d_conformers_(4, tx.EmbedParams(random_seed=7))
    morgan = tx.MorganFingerprintGenerator.new()

    def busy():
        # A callback that lets go of the interpreter lock and asks for it
        # again, as Python code does now and then.
        time.sleep(0.0001)

    calls = {
        "from_smiles_list": lambda: tx.MoleculeBatch.from_smiles_list(smiles, n_jobs=jobs),
        "from_sdf_records": lambda: tx.MoleculeBatch.from_sdf_records(sdf_text, n_jobs=jobs),
        "read_sdf": lambda: tx.MoleculeBatch.read_sdf(sdf, n_jobs=jobs),
        "SdfReader.batches": lambda: list(tx.SdfReader.open(sdf).batches(size=50, n_jobs=jobs)),
        "with_hydrogens": lambda: batch.with_hydrogens(n_jobs=jobs),
        "to_smiles_list": lambda: batch.to_smiles_list(n_jobs=jobs),
        "to_svg_list": lambda: batch.to_svg_list(120, 120, n_jobs=jobs),
        "to_smiles_list with progress callback":
            lambda: batch.to_smiles_list(n_jobs=jobs, progress_callback=busy),
        "fingerprint_morgan_list": lambda: batch.fingerprint_morgan_list(n_jobs=jobs),
        "fingerprint_morgan_list with progress callback":
            lambda: batch.fingerprint_morgan_list(n_jobs=jobs, progress_callback=busy),
        "write_sdf": lambda: batch.write_sdf(os.path.join(folder, "out.sdf"), n_jobs=jobs),
        "pickling": lambda: pickle.loads(pickle.dumps(molecules)),
        "Morgan bulk fingerprints": lambda: morgan.fingerprints(molecules, num_threads=jobs),
        "embedding": lambda: tx.Molecule.from_smiles("CCCCO").with_hydrogens().embed_3d_conformers_(
            4, tx.EmbedParams(num_threads=jobs, random_seed=3)),
        "MMFF conformers": lambda: butanol.with_mmff_optimized_conformers(num_threads=jobs),
        "MMFF minimisation": lambda: butanol.mmff_force_field().minimize_(),
    }
    call = calls[entry]
    call()
    inside = threading.Event()

    def over_and_over():
        while True:
            inside.set()
            call()

    threading.Thread(target=over_and_over, daemon=True).start()
    inside.wait()
    time.sleep(0.2)
    print("ending", flush=True)
    if ending == "exit 3":
        sys.exit(3)
""")

ENTRIES = ["from_smiles_list", "from_sdf_records", "read_sdf", "SdfReader.batches",
           "with_hydrogens", "to_smiles_list", "to_svg_list", "to_smiles_list with progress callback",
           "fingerprint_morgan_list", "fingerprint_morgan_list with progress callback", "write_sdf",
           "pickling", "Morgan bulk fingerprints", "embedding", "MMFF conformers", "MMFF minimisation"]
# Each way the main thread ends, and the status it gives the process.
ENDINGS = {"exit 3": 3, "end of script": 0}


def ended(case):
    entry, jobs, ending = case
    done = subprocess.run([sys.executable, "-c", CHILD, entry, str(jobs), ending],
                          capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


@pytest.mark.parametrize("jobs", [1, 2])
def test_the_process_exits_with_the_scripts_status_while_a_daemon_thread_is_inside_an_entry(jobs):
    cases = [(entry, jobs, ending) for entry in ENTRIES for ending in ENDINGS]
    with ThreadPoolExecutor(max_workers=6) as children:
        outcomes = list(children.map(ended, cases))
    for (entry, _, ending), (status, out, err) in zip(cases, outcomes):
        assert out == "ending\n", (entry, ending, status, err[-2000:])
        assert status == ENDINGS[ending], (entry, ending, status, err[-2000:])


# A finaliser that runs a batch while the interpreter shuts down: the thread
# that finalises keeps the lock, the pool's threads are refused it, and the
# run (whose progress callback they would call) still ends.
FINALISER = textwrap.dedent("""
    import sys
    import tarvex as tx

    entry, jobs = sys.argv[1], int(sys.argv[2])
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1"] * 200)
    calls = {
        "to_smiles_list": lambda: batch.to_smiles_list(n_jobs=jobs, progress_callback=lambda: None),
        "fingerprint_morgan_list":
            lambda: batch.fingerprint_morgan_list(n_jobs=jobs, progress_callback=lambda: None),
    }

    class Late:
        def __del__(self):
            print("finalised", len(calls[entry]()), flush=True)

    late = Late()
    late.cycle = late  # collected only as the interpreter shuts down
    del late
    sys.exit(3)
""")


@pytest.mark.parametrize("entry", ["to_smiles_list", "fingerprint_morgan_list"])
def test_a_batch_run_by_a_finaliser_at_shutdown_ends(entry):
    for jobs in (1, 2):
        done = subprocess.run([sys.executable, "-c", FINALISER, entry, str(jobs)], capture_output=True,
                              text=True, timeout=120)
        assert (done.returncode, done.stdout) == (3, "finalised 600\n"), (jobs, done.stderr[-2000:])

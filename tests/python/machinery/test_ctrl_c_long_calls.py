"""Ctrl-C during the calls that can run for seconds: a child starts one on
an input that keeps it busy for a minute and more, gets SIGINT a second in,
and must raise KeyboardInterrupt and end within a few seconds, its input
unchanged and the interpreter usable after it.

The bound on the child's run after the signal is the property (the fault is
a missed deadline): it is generous for a loaded two-core machine, and every
uninterrupted run takes at least ten times as long."""

import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import tarvex
from ctrl_c import interrupted_run

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs POSIX signals and RLIMIT_AS")

# Seconds from the signal to the child's end.
BOUND = 6

# The child: Python's own Ctrl-C handler (a shell that starts the tests in
# the background ignores SIGINT), 4 GiB of address space at most (a run the
# interrupt did not stop fails there rather than filling the machine), and
# alkanes with hydrogens on a jittered zigzag, made in moments.
PRELUDE = textwrap.dedent("""
    import resource, signal, sys
    import numpy as np
    import tarvex
    signal.signal(signal.SIGINT, signal.default_int_handler)
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))

    def alkane(n, conformers=1, seed=1):
        m = tarvex.Molecule.from_smiles("C" * n).with_hydrogens()
        rows = np.zeros((m.num_atoms(), 3))
        rows[:n, 0] = 1.257 * np.arange(n)
        rows[:n, 1] = 0.889 * (np.arange(n) % 2)
        hydrogens = {}
        for b in range(m.num_bonds()):
            carbon, other = sorted((m.bond(b).begin(), m.bond(b).end()))
            if other >= n:
                hydrogens.setdefault(carbon, []).append(other)
        for carbon, atoms in hydrogens.items():
            side = 1 if carbon % 2 else -1
            spots = [(0, side * 0.63, 0.89), (0, side * 0.63, -0.89), (-1.03 if carbon == 0 else 1.03, 0, 0)]
            for h, spot in zip(atoms, spots):
                rows[h] = rows[carbon] + spot
        jitter = np.random.default_rng(seed)
        for _ in range(conformers):
            m.add_3d_conformer_(rows + jitter.uniform(-0.15, 0.15, rows.shape))
        return m

    def coordinates(m):
        return [np.asarray(c.coordinates()).copy() for c in m.conformers_3d()]

    def same(before, after):
        return len(before) == len(after) and all(np.array_equal(a, b) for a, b in zip(before, after))
""")

CALL = textwrap.dedent("""
{setup}
print("running", flush=True)
try:
    {call}
    print("returned")
except KeyboardInterrupt:
    print("KeyboardInterrupt")
print({check})
print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)
print(tarvex.Molecule.from_smiles("OCC").to_smiles())
""")

RINGS = "'C1CC(CC)CC1' * 6000"

# (name, setup, call, check after the interrupt: the input unchanged)
CASES = [
    ("mmff_one_conformer", "m = alkane(500)\nbefore = coordinates(m)",
     "m.with_mmff_optimized(max_iterations=10**6)", "same(before, coordinates(m))"),
    ("mmff_every_conformer", "m = alkane(60, conformers=1200)\nbefore = coordinates(m)",
     "m.with_mmff_optimized_conformers(num_threads=2)", "same(before, coordinates(m))"),
    ("uff_one_conformer", "m = alkane(500)\nbefore = coordinates(m)",
     "m.with_uff_optimized(max_iterations=10**6)", "same(before, coordinates(m))"),
    ("uff_every_conformer", "m = alkane(60, conformers=800)\nbefore = coordinates(m)",
     "m.with_uff_optimized_conformers(num_threads=2)", "same(before, coordinates(m))"),
    ("mmff_field_minimize", "f = alkane(500).mmff_force_field()\nbefore = f.positions().copy()",
     "f.minimize_(max_iterations=10**6)", "np.array_equal(f.positions(), before)"),
    ("uff_field_minimize", "f = alkane(500).uff_force_field()\nbefore = f.positions().copy()",
     "f.minimize_(max_iterations=10**6)", "np.array_equal(f.positions(), before)"),
    ("bounds_matrix", "m = tarvex.Molecule.from_smiles('C' * 3500)", "m.dg_bounds_matrix()", "True"),
    ("batch_bounds_matrices", "batch = tarvex.MoleculeBatch.from_smiles_list(['C' * 3500] * 4)",
     "batch.dg_bounds_matrix_list(n_jobs=2)", "batch.len() == 4"),
    ("batch_fingerprints",
     "batch = tarvex.MoleculeBatch.from_smiles_list(['C' * 4000] * 256)\n"
     "p = tarvex.AtomPairFingerprintParams(generator=tarvex.AtomPairParams(max_distance=100000))",
     "batch.fingerprint_atom_pair_list_with_params(p, tarvex.BatchQueryParams(n_jobs=2))", "batch.len() == 256"),
    ("bulk_fingerprints",
     "g = tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=1024, "
     "include_redundant_environments=True))\nm = tarvex.Molecule.from_smiles('C' * 1500)",
     "g.fingerprints([m] * 720, num_threads=2)", "True"),
    ("all_conformer_rmsds", "m = alkane(10, conformers=100)\nbefore = coordinates(m)",
     "m.all_conformer_best_rmsds(ignore_hydrogens=False)", "same(before, coordinates(m))"),
    ("best_alignment", "m = alkane(22)\nr = alkane(22, seed=2)",
     "m.best_alignment_to(r, ignore_hydrogens=False, max_matches=10**9)", "True"),
    ("coordinates_2d", f"m = tarvex.Molecule.from_smiles({RINGS})", "m.with_2d_coordinates()",
     "not m.has_2d_coordinates()"),
    ("coordinates_2d_in_place", f"m = tarvex.Molecule.from_smiles({RINGS})", "m.add_2d_coordinates_()",
     "not m.has_2d_coordinates()"),
    ("drawing", f"m = tarvex.Molecule.from_smiles({RINGS})", "m.to_svg(600, 600)", "not m.has_2d_coordinates()"),
    # An iterator drained in C, where no bytecode runs between two steps.
    ("stereoisomer_list", "m = tarvex.Molecule.from_smiles('CC(F)' * 40)",
     "list(m.enumerate_stereoisomers(max_isomers=10**9))", "True"),
]


@pytest.mark.parametrize("name, setup, call, check", CASES, ids=[case[0] for case in CASES])
def test_ctrl_c_ends_a_long_call_within_seconds(name, setup, call, check):
    script = PRELUDE + CALL.format(setup=setup, call=call, check=check)
    code, out, err = interrupted_run(script, after=1, timeout=BOUND)
    assert code == 0, err[-2000:]
    assert out.split() == ["KeyboardInterrupt", "True", "True", "CCO"], err[-2000:]


# The SD readers read from a FIFO that a writer fills without end, as a
# program reading a pipe would: only the interrupt ends the reading.
SD_CALLS = [
    "tarvex.MoleculeBatch.read_sdf(sys.argv[1])",
    "list(tarvex.SdfRecordStream.open(sys.argv[1]))",
    "next(iter(tarvex.SdfReader.open(sys.argv[1]).batches(size=10**9)))",
    "next(iter(tarvex.SdfReader.open(sys.argv[1]).batches(size=10**9, n_jobs=2)))",
]


@pytest.mark.parametrize("call", SD_CALLS, ids=["read_sdf", "record_stream", "reader_batches",
                                                 "reader_batches_on_threads"])
def test_ctrl_c_ends_an_endless_sd_read(tmp_path, call):
    records = tmp_path / "records.sdf"
    records.write_text(tarvex.Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1").with_2d_coordinates().to_sdf() * 2000)
    fifo = tmp_path / "records.fifo"
    os.mkfifo(fifo)
    # Held open for writing from the start, so that the reader never meets
    # an end of the input between two writes.
    held = os.open(fifo, os.O_RDWR)
    writer = subprocess.Popen([sys.executable, "-c", textwrap.dedent(f"""
        data = open({str(records)!r}, "rb").read()
        with open({str(fifo)!r}, "wb") as out:
            while True:
                out.write(data)
    """)], stderr=subprocess.DEVNULL)
    try:
        script = PRELUDE + CALL.format(setup="", call=call, check="True")
        code, out, err = interrupted_run(script, str(fifo), after=1, timeout=BOUND)
    finally:
        writer.kill()
        writer.wait()
        os.close(held)
    assert code == 0, err[-2000:]
    assert out.split() == ["KeyboardInterrupt", "True", "True", "CCO"], err[-2000:]


# A writer that sends part of its records and then nothing, as a program
# still at work would: the reader waits in the system for more, and Ctrl-C
# must end the wait. The child then asks for the rest (it touches the file
# of its second argument), which comes whole; the iterators have lost no
# record to the interrupt.
SILENT_WRITER_CALLS = [
    ("read_sdf", "", "tarvex.MoleculeBatch.read_sdf(sys.argv[1])", "rest(lambda: 0) == 0"),
    ("record_stream", "s = tarvex.SdfRecordStream.open(sys.argv[1])\ngot = []", "got.extend(s)",
     "rest(lambda: [r.index() for r in got + list(s)] == list(range(6)))"),
    ("reader_batches", "b = iter(tarvex.SdfReader.open(sys.argv[1]).batches(size=2))\ngot = []",
     "got.extend(b)", "rest(lambda: sum(x.len() for x in got + list(b)) == 6)"),
    ("reader_batches_on_threads",
     "b = iter(tarvex.SdfReader.open(sys.argv[1]).batches(size=10**9, n_jobs=2))\ngot = []",
     "got.extend(b)", "rest(lambda: sum(x.len() for x in got + list(b)) == 6)"),
] + [(call.split("(")[0], "", call, "rest(lambda: True)") for call in (
    # The readers of a whole file, which wait for its end.
    "tarvex.Molecule.read_mol(sys.argv[1])",
    "tarvex.Molecule.read_sdf(sys.argv[1])",
    "tarvex.Molecule.read_mol2(sys.argv[1])",
    "tarvex.Molecule.read_xyz(sys.argv[1])",
    "tarvex.BioStructure.read_with_format(sys.argv[1], 'pdb')",
    "tarvex.Protein.read_with_format(sys.argv[1], 'pdb')",
    "tarvex.TautomerParams.from_transform_file(sys.argv[1])",
)]


@pytest.mark.parametrize("name, setup, call, check", SILENT_WRITER_CALLS,
                         ids=[case[0] for case in SILENT_WRITER_CALLS])
def test_ctrl_c_ends_a_wait_for_a_silent_writer(tmp_path, name, setup, call, check):
    record = tarvex.Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1").with_2d_coordinates().to_sdf().encode()
    # Three records and half of the fourth now, the rest when asked.
    now, later = record * 3 + record[: len(record) // 2], record[len(record) // 2:] + record * 2
    fifo, asked = tmp_path / "records.fifo", tmp_path / "asked"
    os.mkfifo(fifo)
    held = os.open(fifo, os.O_RDWR)
    os.write(held, now)

    def send_the_rest():
        deadline = time.monotonic() + 60
        while not asked.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        os.write(held, later)
        os.close(held)

    sender = threading.Thread(target=send_the_rest)
    sender.start()
    helpers = "import pathlib\ndef rest(then):\n    pathlib.Path(sys.argv[2]).touch()\n    return then()\n"
    try:
        script = PRELUDE + CALL.format(setup=helpers + setup, call=call, check=check)
        code, out, err = interrupted_run(script, str(fifo), str(asked), after=1, timeout=BOUND)
    finally:
        asked.touch()
        sender.join()
    assert code == 0, err[-2000:]
    assert out.split() == ["KeyboardInterrupt", "True", "True", "CCO"], err[-2000:]

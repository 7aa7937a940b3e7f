"""Conformer embedding from Python: the sixteen embedding methods of Molecule,
EmbedMoleculeResult and EmbedMultipleConfsResult, the interpreter lock
released during a run, Ctrl-C, hostile arguments, and the end-to-end road
embed -> MMFF -> SD file -> read back, and embed -> align -> RMSD."""

import json
import math
import pathlib
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import tarvex
from ctrl_c import interrupted_run
from tarvex import (EmbedMoleculeResult, EmbedMultipleConfsResult, EmbedParams, Molecule,
                    OperationError)

DRUGS = pathlib.Path(__file__).resolve().parents[3] / "examples" / "data" / "drugs.smi"
SAM = "C[S+](CC[C@H](N)C(=O)O)C[C@H]1O[C@@H](n2cnc3c(N)ncnc32)[C@H](O)[C@@H]1O"


def with_hs(smiles):
    return Molecule.from_smiles(smiles).with_hydrogens()


def seeded(seed=42, **fields):
    params = EmbedParams.etkdg_v3()
    params.random_seed = seed
    for name, value in fields.items():
        setattr(params, name, value)
    return params


def rows(molecule):
    """Every stored 3D conformer: (id, coordinates) in stored order."""
    return [(c.id(), np.asarray(c.coordinates())) for c in molecule.conformers_3d()]


def fields(params):
    return json.loads(params.to_json())


# ---- the family ---------------------------------------------------------------------------

# (method, takes num_confs, in place, returns a report, needs params)
FAMILY = [
    (name, "conformers" in name, name.startswith("embed_"), "result" in name, "_with_params" in name)
    for name in [
        "with_3d_conformer_with_params", "embed_3d_conformer_with_params_",
        "with_3d_conformer_result_with_params", "embed_3d_conformer_result_with_params_",
        "with_3d_conformers_with_params", "embed_3d_conformers_with_params_",
        "with_3d_conformers_result_with_params", "embed_3d_conformers_result_with_params_",
        "with_3d_conformer", "embed_3d_conformer_", "with_3d_conformer_result",
        "embed_3d_conformer_result_", "with_3d_conformers", "embed_3d_conformers_",
        "with_3d_conformers_result", "embed_3d_conformers_result_"]
]


@pytest.mark.parametrize("name,many,in_place,report,needs_params", FAMILY)
def test_every_form_embeds_the_same_seeded_conformers(name, many, in_place, report, needs_params):
    # One seed gives one set of coordinates whichever form runs it; new forms
    # leave self alone, in-place forms commit to self and report a copy.
    reference = with_hs("OCC(N)C(=O)O").with_3d_conformers_with_params(3 if many else 1, seeded())
    molecule = with_hs("OCC(N)C(=O)O")
    arguments = ([3] if many else []) + [seeded()]
    returned = getattr(molecule, name)(*arguments)
    if report:
        assert type(returned) is (EmbedMultipleConfsResult if many else EmbedMoleculeResult)
        produced = returned.molecule()
        assert produced is not returned.molecule()
        if many:
            assert returned.conf_ids() == [0, 1, 2] and returned.generated_count() == 3
            assert returned.requested_num_confs() == 3
        else:
            assert (returned.conf_id(), returned.ok()) == (0, True)
    elif in_place:
        assert returned is None
        produced = molecule
    else:
        assert type(returned) is Molecule and returned is not molecule
        produced = returned
    if in_place:
        # self holds what the report's copy holds.
        assert [i for i, _ in rows(molecule)] == [i for i, _ in rows(produced)]
        assert all(np.array_equal(a[1], b[1]) for a, b in zip(rows(molecule), rows(produced)))
    else:
        assert molecule.num_3d_conformers() == 0
    got, want = rows(produced), rows(reference)
    assert [i for i, _ in got] == [i for i, _ in want]
    assert all(np.array_equal(a, b) for (_, a), (_, b) in zip(got, want))
    assert all(np.isfinite(a).all() and a.shape == (produced.num_atoms(), 3) for _, a in got)


def test_optional_forms_default_to_etkdg_v3_and_reports_hold_the_run_copy():
    m = with_hs("CCO")
    by_default = fields(m.with_3d_conformer_result().params())
    by_none = fields(m.with_3d_conformer_result(None).params())
    explicit = fields(m.with_3d_conformer_result_with_params(EmbedParams()).params())
    # The run writes the iteration limit it resolved back into its copy.
    for name in ("maxIterations",):
        by_default.pop(name), by_none.pop(name), explicit.pop(name)
    assert by_default == by_none == {k: v for k, v in fields(EmbedParams.etkdg_v3()).items()
                                     if k != "maxIterations"}
    assert explicit == {k: v for k, v in fields(EmbedParams()).items() if k != "maxIterations"}
    # track_failures: the caller's object keeps its empty list, the copy counts.
    caller = EmbedParams(track_failures=True, random_seed=3)
    report = m.with_3d_conformer_result(caller)
    assert caller.failures == [] and len(report.params().failures) == 15
    assert report.params() is not report.params()
    caller.random_seed = 99
    assert report.params().random_seed == 3


def test_zero_counts_clearing_and_appending():
    m = with_hs("CCO").with_3d_conformers_with_params(2, seeded(1))
    kept = m.with_3d_conformers_result(0, EmbedParams(clear_conformers=False))
    assert (kept.generated_count(), kept.requested_num_confs(), kept.conf_ids()) == (0, 0, [])
    assert kept.molecule().num_3d_conformers() == 2
    cleared = m.with_3d_conformers_result(0)
    assert cleared.molecule().num_3d_conformers() == 0
    assert repr(cleared) == "EmbedMultipleConfsResult(requested_num_confs=0, generated_count=0)"
    # Appending keeps the first run's conformers first and numbers the new ones after.
    appended = m.with_3d_conformers_result(3, seeded(2, clear_conformers=False))
    assert appended.conf_ids() == [2, 3, 4]
    assert [i for i, _ in rows(appended.molecule())] == [0, 1, 2, 3, 4]
    assert all(np.array_equal(a[1], b[1]) for a, b in zip(rows(m), rows(appended.molecule())))
    five = with_hs("CCO").with_3d_conformers_result(5)
    assert repr(five) == "EmbedMultipleConfsResult(requested_num_confs=5, generated_count=5)"
    single = m.embed_3d_conformer_result_(seeded(4, clear_conformers=False))
    assert repr(single) == f"EmbedMoleculeResult(conf_id={single.conf_id()}, ok=true)"
    assert single.conf_id() == 2 and m.num_3d_conformers() == 3
    # 2D conformers are never touched by an embedding.
    flat = Molecule.from_smiles("CCO").with_2d_coordinates().with_hydrogens()
    assert flat.with_3d_conformer().coordinates_2d().shape == flat.coordinates_2d().shape


def test_a_run_that_stores_nothing_is_no_error():
    # A deadline that passes before the first conformer ends the run early:
    # the driver reports the single id -1 and stores nothing.
    m = with_hs(SAM)
    report = m.with_3d_conformers_result(20_000, seeded(timeout=1))
    assert report.molecule().num_3d_conformers() == 0
    assert report.conf_ids() in ([], [-1])
    for cls in (EmbedMoleculeResult, EmbedMultipleConfsResult):
        with pytest.raises(TypeError):
            cls()


def test_the_deadline_holds_while_a_large_molecule_is_prepared():
    # The bounds of a 3,000-atom chain take time cubic in the atom count to
    # smooth, half a minute and more; a one-second deadline ends the run
    # there, in a child given a generous bound.
    code = textwrap.dedent("""
        import tarvex
        chain = tarvex.Molecule.from_smiles("C" * 3000)
        result = chain.with_3d_conformer_result_with_params(tarvex.EmbedParams(timeout=1))
        print(result.ok(), result.molecule().num_3d_conformers())
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=20)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["False", "0"]


# ---- hostile arguments ----------------------------------------------------------------

@pytest.mark.parametrize("num_confs,error", [
    (-1, OverflowError), (2 ** 32, OverflowError), (2 ** 70, OverflowError),
    (1.5, TypeError), ("3", TypeError), (None, TypeError), (math.nan, TypeError),
])
def test_bad_counts_name_num_confs_and_change_nothing(num_confs, error):
    m = with_hs("CCO").with_3d_conformer()
    before = rows(m)
    for call in (lambda: m.with_3d_conformers(num_confs), lambda: m.embed_3d_conformers_(num_confs),
                 lambda: m.embed_3d_conformers_result_with_params_(num_confs, EmbedParams())):
        with pytest.raises(error) as info:
            call()
        assert "while processing 'num_confs'" in getattr(info.value, "__notes__", [])
    assert all(np.array_equal(a[1], b[1]) for a, b in zip(before, rows(m)))


def test_counts_no_memory_could_hold_are_refused_before_the_run():
    # 2**32 - 1 conformers of 50 atoms need about 5 TB of coordinates.
    m = with_hs(SAM).with_3d_conformer()
    for call in (lambda: m.with_3d_conformers(2 ** 32 - 1),
                 lambda: m.embed_3d_conformers_result_with_params_(2 ** 32 - 1, EmbedParams()),
                 lambda: m.embed_3d_conformers_(2 ** 31)):
        with pytest.raises(MemoryError, match="conformers of 50 atoms need more memory"):
            call()
    assert m.num_3d_conformers() == 1
    assert m.with_3d_conformers(0).num_3d_conformers() == 0


@pytest.mark.parametrize("params", [None, 3, "etkdg", {}, tarvex.MmffOptimizationParams()])
def test_params_of_another_class_are_refused(params):
    m = with_hs("CCO")
    for call in (lambda: m.with_3d_conformer_with_params(params),
                 lambda: m.embed_3d_conformers_with_params_(1, params)):
        with pytest.raises(TypeError) as info:
            call()
        assert "while processing 'params'" in getattr(info.value, "__notes__", [])
    if params is not None:
        with pytest.raises(TypeError):
            m.with_3d_conformer(params)
    with pytest.raises(TypeError):
        m.with_3d_conformer_with_params()
    with pytest.raises(TypeError):
        m.with_3d_conformers()
    with pytest.raises(TypeError):
        m.with_3d_conformer(EmbedParams(), EmbedParams())
    assert m.num_3d_conformers() == 0


@pytest.mark.parametrize("params,message", [
    (EmbedParams(random_seed=-2), "random seed must either be positive, zero, or negative one"),
    (EmbedParams(et_version=3), "Only version 1 and 2 of the experimental torsion-angle preferences"),
    (EmbedParams(coord_map={0: [math.nan, 0.0, 0.0]}), "coordMap contains non-finite coordinates"),
    (EmbedParams(coord_map={1: [0.0, math.inf, 0.0]}), "coordMap contains non-finite coordinates"),
    (EmbedParams(coord_map={-1: [0.0, 0.0, 0.0]}), "coordMap atom index is out of range"),
    (EmbedParams(coord_map={10 ** 6: [0.0, 0.0, 0.0]}), "coordMap atom index is out of range"),
])
def test_failed_runs_raise_operation_error_and_commit_nothing(params, message):
    m = with_hs("CCO").with_3d_conformers_with_params(2, seeded(5))
    before = rows(m)
    for call in (lambda: m.with_3d_conformer_result_with_params(params),
                 lambda: m.embed_3d_conformer_with_params_(params),
                 lambda: m.embed_3d_conformers_result_(2, params)):
        with pytest.raises(OperationError) as info:
            call()
        assert str(info.value).startswith("conformer operation failed: ")
        assert message in str(info.value)
        assert info.value.kind == "Conformer" and info.value.__cause__ is not None
    after = rows(m)
    assert [i for i, _ in after] == [0, 1]
    assert all(np.array_equal(a[1], b[1]) for a, b in zip(before, after))
    with pytest.raises(OperationError, match="molecule has no atoms"):
        Molecule.from_smiles("").with_3d_conformer()


# ---- the interpreter lock and interrupts ---------------------------------------------------

def test_runs_hold_the_interpreter_lock():
    m = with_hs(SAM)
    counter = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1

    worker = threading.Thread(target=count)
    worker.start()
    try:
        time.sleep(0.05)
        start, before = time.monotonic(), counter[0]
        m.embed_3d_conformers_result_(20_000, seeded(timeout=1))
        during, run_time = counter[0] - before, time.monotonic() - start
        before = counter[0]
        time.sleep(0.3)
        rate = (counter[0] - before) / 0.3
    finally:
        stop.set()
        worker.join()
    # The counting thread gets at most a thread switch or two of the run.
    assert run_time > 0.5 and during < 0.2 * rate * run_time


def test_runs_on_two_threads_agree_with_runs_one_after_the_other():
    smiles = ["OCC(N)C(=O)O", "c1ccccc1CCN"]
    alone = [rows(with_hs(s).with_3d_conformers(4, seeded(11))) for s in smiles]
    together = [None, None]

    def run(k):
        together[k] = rows(with_hs(smiles[k]).with_3d_conformers(4, seeded(11)))

    threads = [threading.Thread(target=run, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert all(np.array_equal(x[1], y[1]) for x, y in zip(a, b))


INTERRUPT_SCRIPT = textwrap.dedent("""
    import os, signal, time, tarvex
    # The interpreter's own Ctrl-C, as a terminal session has it: a shell
    # that starts the tests in the background ignores SIGINT.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    m = tarvex.Molecule.from_smiles({smiles!r}).with_hydrogens()
    params = tarvex.EmbedParams.etkdg_v3()
    params.random_seed = 42
    # The run holds the interpreter lock: the test presses Ctrl-C from outside
    # once this line is out.
    print("running", flush=True)
    report = m.embed_3d_conformers_result_(20000, params)
    print("returned", report.generated_count(), m.num_3d_conformers(), flush=True)
    try:
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)
        print("no KeyboardInterrupt", flush=True)
    except KeyboardInterrupt:
        print("KeyboardInterrupt after the run", flush=True)
""")


def test_ctrl_c_stops_a_long_run_without_raising():
    # The Ctrl-C comes once the run has had time to reach its conformer attempts.
    code, out, err = interrupted_run(INTERRUPT_SCRIPT.format(smiles=SAM), after=1.5, timeout=120)
    assert code == 0, err
    lines = out.splitlines()
    returned = lines[0].split()
    assert returned[0] == "returned"
    # The run reports what it stored, and the molecule holds the same.
    assert returned[1] == returned[2]
    assert "Interrupted, cancelling conformer generation" in err
    # Python's own handler is back once the run is over.
    assert lines[1] == "KeyboardInterrupt after the run"


def test_ctrl_c_stops_the_bounds_of_a_large_molecule():
    # Smoothing the bounds of a 3,000-atom chain takes a minute and more; a
    # Ctrl-C in it ends the run there, with no conformer.
    script = textwrap.dedent("""
        import signal, tarvex
        signal.signal(signal.SIGINT, signal.default_int_handler)
        chain = tarvex.Molecule.from_smiles("C" * 3000)
        print("running", flush=True)
        made = chain.with_3d_conformers(1)
        print("returned", made.num_3d_conformers(), flush=True)
    """)
    code, out, err = interrupted_run(script, after=1, timeout=40)
    assert code == 0, err
    returned = out.split()
    assert returned[0] == "returned" and returned[1] == "0", out
    assert "Interrupted, cancelling conformer generation" in err


KEEP_SCRIPT = textwrap.dedent("""
    import json, os, signal, subprocess, sys, tarvex
    import numpy as np

    # The interpreter's own Ctrl-C, as a terminal session has it: a shell
    # that starts the tests in the background ignores SIGINT.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    def seeded(threads):
        params = tarvex.EmbedParams.etkdg_v3()
        params.random_seed = 42
        params.num_threads = threads
        return params

    for k, name in enumerate({names!r}):
        threads = 1 if k % 2 == 0 else 4
        m = tarvex.Molecule.from_smiles({smiles!r}).with_hydrogens()
        # Ctrl-C a second into a run far longer than that: a shell pressing it
        # for us, since the run holds the interpreter lock.
        killer = subprocess.Popen(["/bin/sh", "-c", f"sleep 1; kill -INT {{os.getpid()}}"])
        got = getattr(m, name)(20000, seeded(threads))
        killer.wait()
        stored = m if name.startswith("embed_") else got
        if hasattr(got, "molecule"):
            reported = got.conf_ids()
            if not name.startswith("embed_"):
                stored = got.molecule()
        else:
            reported = None
        conformers = stored.conformers_3d()
        # Every conformer one that an uninterrupted run gives some slot, in
        # slot order (slots do not depend on the thread count).
        whole = tarvex.Molecule.from_smiles({smiles!r}).with_hydrogens().with_3d_conformers_with_params(
            len(conformers) + 2 * threads + 8, seeded(1)).conformers_3d()
        slot, in_order = 0, True
        for conformer in conformers:
            rows = np.asarray(conformer.coordinates())
            while slot < len(whole) and not np.array_equal(np.asarray(whole[slot].coordinates()), rows):
                slot += 1
            in_order = in_order and slot < len(whole)
            slot += 1
        print(json.dumps({{"name": name, "threads": threads, "stored": len(conformers),
                          "ids": [c.id() for c in conformers], "reported": reported,
                          "in_order": in_order}}), flush=True)
""")

MANY_FORMS = [name for name, many, _, _, _ in FAMILY if many]


def test_ctrl_c_keeps_the_conformers_finished_so_far():
    child = subprocess.run([sys.executable, "-c", KEEP_SCRIPT.format(names=MANY_FORMS, smiles=SAM)],
                           capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, child.stderr
    runs = [json.loads(line) for line in child.stdout.splitlines()]
    assert [r["name"] for r in runs] == MANY_FORMS
    for run in runs:
        # Something was finished within the second, each conformer whole and
        # the run's own; the ids are dense and the report names them all.
        assert run["stored"] > 0, run
        assert run["in_order"], run
        assert run["ids"] == list(range(run["stored"])), run
        if run["reported"] is not None:
            assert run["reported"] == run["ids"], run
    assert child.stderr.count("Interrupted, cancelling conformer generation") == len(MANY_FORMS)


# ---- end to end ---------------------------------------------------------------------------

def drug_smiles(count):
    return [line.split()[0] for line in DRUGS.read_text().splitlines()[:count]]


def test_embed_optimise_write_and_read_back_a_drug():
    smiles = drug_smiles(3)[2]  # phenylalanine
    embedded = with_hs(smiles).with_3d_conformer_with_params(seeded())
    optimised = embedded.with_mmff_optimized()
    assert optimised.status_code() in (0, 1)
    molecule = optimised.molecule()
    before = molecule.mmff_energy_gradient_with_params(tarvex.MmffEvaluationParams())
    start = embedded.mmff_energy_gradient().energy()
    assert before.energy() < start
    block = molecule.to_sdf()
    again = Molecule.from_sdf_with_params(block, tarvex.SdfReadParams(remove_hs=False))
    written = molecule.coordinates_3d(0)
    read = again.coordinates_3d(0)
    assert read.shape == written.shape
    # The file holds four decimals: every coordinate comes back within half a unit of the last.
    assert np.max(np.abs(read - written)) <= 0.5e-4 + 1e-12
    assert again.to_smiles() == molecule.to_smiles()


def test_embedded_conformers_align_and_give_consistent_rmsds():
    m = with_hs(drug_smiles(3)[2]).with_3d_conformers_with_params(3, seeded(7))
    pairs = m.all_conformer_best_rmsds()
    assert [(p.probe_conformer_id(), p.reference_conformer_id()) for p in pairs] == [(1, 0), (2, 0), (2, 1)]
    assert all(0.0 < p.rmsd() < 10.0 for p in pairs)
    # The same pair measured between two one-conformer molecules agrees.
    one = m.with_only_3d_conformer(m.coordinates_3d(1))
    zero = m.with_only_3d_conformer(m.coordinates_3d(0))
    assert one.best_rmsd_to(zero) == pytest.approx(pairs[0].rmsd(), abs=1e-9)
    # After the fit onto conformer 0, the plain RMSD in the shared frame is
    # the fitted one, and no fit (over one atom map) beats the best over all.
    aligned, report = m.with_aligned_conformers()
    first = aligned.coordinates_3d(0)
    for conformer_id, fitted in zip((1, 2), report.rmsds()):
        moved = aligned.coordinates_3d(conformer_id)
        assert math.sqrt(((moved - first) ** 2).sum(axis=1).mean()) == pytest.approx(fitted, abs=1e-6)
        assert fitted >= pairs[conformer_id - 1].rmsd() - 1e-9
    assert np.array_equal(first, m.coordinates_3d(0))

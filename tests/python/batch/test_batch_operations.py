"""Operations over every record of a batch on the worker pool: results
independent of the worker count and in input order, failed inputs passing
through, new failures kept or raised, the progress callback, Ctrl-C, and the
progress bar as a terminal shows it."""

import os
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import tarvex as tx
from data_files import DRUGS

ROOT = Path(__file__).resolve().parents[3]
# The folder of the module under test, for the child processes.
MODULE_PATH = str(Path(tx.__file__).resolve().parent)


def drug_smiles(limit=None):
    lines = DRUGS.read_text().splitlines()[:limit]
    return [line.split()[0] for line in lines if line.strip()]


@pytest.fixture(scope="module")
def drugs():
    # Every fiftieth text is spoiled, so failures sit among the molecules.
    smiles = drug_smiles(1500)
    return [text + "(" if i % 50 == 7 else text for i, text in enumerate(smiles)]


def outcome(batch):
    return [record.to_smiles() if isinstance(record, tx.Molecule) else (record.index(), record.operation())
            for record in batch.records()]


def single(index, text):
    try:
        return tx.Molecule.from_smiles(text).to_smiles()
    except tx.SmilesError:
        return (index, "batch.from_smiles_list")


def test_results_do_not_depend_on_the_worker_count(drugs):
    reference = None
    for n_jobs in (1, 2, 4, 8, 15):
        batch = tx.MoleculeBatch.from_smiles_list(drugs, errors="keep", n_jobs=n_jobs)
        with_h = batch.with_hydrogens(n_jobs=n_jobs)
        results = (outcome(batch), outcome(with_h), with_h.to_smiles_list(n_jobs=n_jobs),
                   batch.with_kekulized_bonds(n_jobs=n_jobs).to_smiles_list(kekule=True),
                   outcome(batch.with_parallel_jobs(n_jobs).sanitize()))
        if reference is None:
            reference = results
            # Input order: slot i is text i, each failure at its own index.
            assert reference[0] == [single(i, text) for i, text in enumerate(drugs)]
        assert results == reference, f"n_jobs={n_jobs}"


def test_records_outlive_a_batch_released_on_threads(drugs):
    # A batch made on several workers is released on as many: the molecules
    # and failures handed out of it share its blocks and must stay whole.
    batch = tx.MoleculeBatch.from_smiles_list(drugs, errors="keep", n_jobs=4)
    with_h = batch.with_hydrogens(n_jobs=4)
    expected = (outcome(batch), outcome(with_h))
    kept = (batch.records(), with_h.to_list())
    del batch, with_h
    assert [record.to_smiles() if isinstance(record, tx.Molecule) else (record.index(), record.operation())
            for record in kept[0]] == expected[0]
    assert [None if m is None else m.to_smiles() for m in kept[1]] == [
        item if isinstance(item, str) else None for item in expected[1]]


def test_batch_agrees_with_the_molecule_methods(drugs):
    batch = tx.MoleculeBatch.from_smiles_list(drugs, errors="keep").with_valid_records()
    molecules = batch.to_list()
    assert batch.with_hydrogens().to_smiles_list() == [m.with_hydrogens().to_smiles() for m in molecules]
    assert batch.to_smiles_list(canonical=False) == [
        m.to_smiles_with_params(tx.SmilesWriteParams(canonical=False)) for m in molecules]
    removed = batch.with_hydrogens().without_hydrogens()
    assert removed.to_smiles_list() == batch.to_smiles_list()
    assert all(m.has_2d_coordinates() for m in batch[:20].with_2d_coordinates())


def test_transforms_pass_failed_inputs_through_under_the_resolved_mode():
    keep = tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "N"], errors="keep")
    raised_batch = keep.with_parallel_jobs(3)
    result = raised_batch.with_hydrogens()
    assert result.error_mode() is tx.BatchErrorMode.KEEP
    assert result.get(1).as_dict() == keep.get(1).as_dict()
    assert result.parallel_jobs() == 3
    # A call's own mode wins over the batch's; RAISE lists the old failure.
    with pytest.raises(tx.BatchValidationError) as raised:
        keep.sanitize(errors="raise")
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(1, "batch.from_smiles_list")]
    # The call's n_jobs does not stick to the new batch.
    assert keep.with_hydrogens(n_jobs=2).parallel_jobs() is None
    strict = tx.MoleculeBatch.from_smiles_list(["CCO"])
    again = strict.with_hydrogens_with_params(tx.AddHsParams(), tx.BatchParams(errors="keep"))
    assert again.error_mode() is tx.BatchErrorMode.KEEP
    empty = tx.MoleculeBatch.from_smiles_list([]).with_progress_bar(True).with_hydrogens()
    assert (empty.len(), empty.progress_bar()) == (0, True)


def test_new_failures_of_a_transform_carry_index_operation_and_cause():
    # Kekulization refuses an aromatic ring that cannot be kekulized.
    batch = tx.MoleculeBatch.from_smiles_list(
        ["c1ccccc1", "c1cccc1"], tx.SmilesParseParams(sanitize=False), tx.BatchParams(errors="keep"))
    kept = batch.with_kekulized_bonds()
    failure = kept.get(1)
    assert (failure.index(), failure.operation()) == (1, "batch.with_kekulized_bonds")
    with pytest.raises(tx.BatchValidationError) as raised:
        batch.with_kekulized_bonds(errors="raise")
    assert raised.value.__cause__.operation == "batch.with_kekulized_bonds"
    assert raised.value.__cause__.__cause__ is not None


def test_smiles_lists():
    batch = tx.MoleculeBatch.from_smiles_list(["OCC", "C1CC", "c1ccccc1"], errors="keep")
    assert batch.to_smiles_list() == ["CCO", None, "c1ccccc1"]
    assert batch.to_smiles_list(canonical=False) == ["OCC", None, "c1ccccc1"]
    assert batch.to_smiles_list_with_params(tx.SmilesWriteParams(), tx.BatchQueryParams(n_jobs=2)) == [
        "CCO", None, "c1ccccc1"]
    with pytest.raises(TypeError):
        batch.to_smiles_list_with_params(tx.SmilesWriteParams(), tx.BatchParams())
    with pytest.raises(TypeError):
        batch.with_hydrogens_with_params(tx.RemoveHsParams(), tx.BatchParams())


def test_progress_callback_runs_once_per_record_and_its_first_error_wins():
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "N", "O"], errors="keep")
    calls = []
    result = batch.to_smiles_list(progress_callback=lambda: calls.append(1), n_jobs=3)
    assert len(calls) == 4 and result[1] is None

    raised = []

    def failing():
        raised.append(1)
        raise KeyError(len(raised))

    with pytest.raises(KeyError) as error:
        batch.to_smiles_list(progress_callback=failing, n_jobs=2)
    assert len(raised) == 4 and error.value.args[0] in (1, 2)


def test_zero_workers_are_refused_before_any_work():
    batch = tx.MoleculeBatch.from_smiles_list(["CCO"])
    with pytest.raises(ValueError, match="^n_jobs must be >= 1$"):
        batch.with_hydrogens(n_jobs=0)


def run_child(script, **kwargs):
    env = dict(os.environ, PYTHONPATH=MODULE_PATH)
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)


def test_ctrl_c_stops_a_run_and_the_pool_serves_the_next(tmp_path):
    smiles = drug_smiles(2000)
    (tmp_path / "in.smi").write_text("\n".join(smiles))
    child = run_child(f"""
        import signal, sys, tarvex as tx
        # The interpreter's own Ctrl-C, as a terminal session has it: a shell
        # that starts the tests in the background ignores SIGINT.
        signal.signal(signal.SIGINT, signal.default_int_handler)
        smiles = open({str(tmp_path / "in.smi")!r}).read().split()
        batch = tx.MoleculeBatch.from_smiles_list(smiles, errors="keep", n_jobs=2)
        print("ready", flush=True)
        try:
            while True:
                batch.with_2d_coordinates(n_jobs=2)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        # Again in a run that gives up the interpreter lock.
        params = tx.BatchQueryParams(n_jobs=2)
        try:
            while True:
                batch.to_svg_list_with_params(300, 300, params)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        print(tx.MoleculeBatch.from_smiles_list(["OCC"] * 50, n_jobs=2).to_smiles_list(n_jobs=2)[-1])
    """)
    assert child.stdout.readline().strip() == "ready"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    assert child.stdout.readline().strip() == "interrupted"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    assert out.split() == ["interrupted", "CCO"]


@pytest.mark.skipif(shutil.which("tmux") is None, reason="tmux is not installed")
def test_progress_bar_is_seen_advancing_and_finishing(tmp_path):
    smiles = drug_smiles(800)
    (tmp_path / "in.smi").write_text("\n".join(smiles))
    done = tmp_path / "done"
    script = tmp_path / "bar.py"
    script.write_text(textwrap.dedent(f"""
        import tarvex as tx
        smiles = open({str(tmp_path / "in.smi")!r}).read().split() * 3
        batch = tx.MoleculeBatch.from_smiles_list(smiles, errors="keep")
        batch.with_hydrogens(progress_bar=False)  # off: nothing on the terminal
        batch.with_2d_coordinates(progress_bar=True)
        open({str(done)!r}, "w").close()
    """))
    session = f"tarvex-bar-{os.getpid()}"
    command = f"PYTHONPATH={MODULE_PATH} {sys.executable} {script}; sleep 30"
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "120", "-y", "10", command],
                   check=True)
    total = 3 * len(smiles)
    seen = []
    try:
        deadline = time.time() + 60
        while time.time() < deadline:
            pane = subprocess.run(["tmux", "capture-pane", "-p", "-t", session],
                                  capture_output=True, text=True).stdout
            seen.append(pane)
            if done.exists():
                break
            time.sleep(0.05)
        final = subprocess.run(["tmux", "capture-pane", "-p", "-t", session],
                               capture_output=True, text=True).stdout
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)
    assert done.exists(), "the batch did not finish"
    assert not any("Adding hydrogens" in pane for pane in seen + [final])
    lines = [line for pane in seen for line in pane.splitlines() if "Computing 2D coordinates" in line]
    positions = {int(line.rsplit(" ", 1)[1].split("/")[0]) for line in lines}
    assert any(0 < p < total for p in positions), "the bar was not seen part way"
    bar = [line for line in final.splitlines() if "Computing 2D coordinates" in line]
    assert len(bar) == 1
    shown = re.search(r"Computing 2D coordinates \[(\d\d:\d\d:\d\d)\] \[(.+)\] (\d+)/(\d+)\s*$", bar[0])
    assert shown, bar[0]
    assert shown.group(3) == shown.group(4) == str(total)
    assert len(set(shown.group(2))) == 1  # the bar is full: one fill character throughout


def test_nothing_is_drawn_off_a_terminal_or_with_the_bar_off():
    child = run_child("""
        import tarvex as tx
        batch = tx.MoleculeBatch.from_smiles_list(["CCO"] * 200, tx.SmilesParseParams(),
                                                  tx.BatchParams(progress_bar=True))
        batch.with_hydrogens(progress_bar=True)
        batch.with_progress_bar(True).to_smiles_list()
        batch.with_hydrogens(progress_bar=False)
    """)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0 and err == "" and out == ""


def test_bounds_matrices_are_square_float_arrays_in_input_order():
    # Upper bounds above the diagonal, lower bounds below it; a failed input
    # stays None and a molecule without atoms fails the call.
    import numpy as np
    smiles = ["CCO", "C1CC", "c1ccccc1C(=O)N", "[NH4+]"]
    batch = tx.MoleculeBatch.from_smiles_list(smiles, errors="keep")
    matrices = batch.dg_bounds_matrix_list()
    assert matrices[1] is None
    for text, matrix in zip(smiles, matrices):
        if matrix is None:
            continue
        n = len(tx.Molecule.from_smiles(text).atoms())
        assert matrix.dtype == np.float64 and matrix.shape == (n, n)
        assert np.all(np.diag(matrix) == 0.0)
        upper, lower = np.triu(matrix, 1), np.tril(matrix, -1).T
        assert np.all(upper[np.triu_indices(n, 1)] >= lower[np.triu_indices(n, 1)])
        assert np.all(lower[np.triu_indices(n, 1)] > 0.0)
    # The C-C and C-O bonds of ethanol, in angstroms.
    assert 1.4 < matrices[0][0, 1] < 1.6 and 1.3 < matrices[0][1, 2] < 1.5
    again = batch.dg_bounds_matrix_list_with_params(tx.BatchQueryParams(n_jobs=3))
    assert all((a is None and b is None) or np.array_equal(a, b) for a, b in zip(matrices, again))
    assert tx.MoleculeBatch.from_smiles_list([]).dg_bounds_matrix_list(n_jobs=2) == []
    with pytest.raises(tx.BatchValidationError) as raised:
        tx.MoleculeBatch.from_smiles_list(["", "C1CC", "", "CCO"], errors="keep").dg_bounds_matrix_list()
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [
        (0, "batch.dg_bounds_matrix"), (2, "batch.dg_bounds_matrix")]

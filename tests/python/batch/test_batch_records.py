"""MoleculeBatch as a value: construction under the error modes, failures
with their input indices, the raised BatchValidationError and reading a
batch back (indexing, masks, settings)."""

import pytest

import tarvex as tx

THREE = ["CCO", "C1CC", "c1ccccc1"]


def kept(smiles=THREE):
    return tx.MoleculeBatch.from_smiles_list(smiles, errors="keep")


def test_raise_lists_every_failure_in_input_order_with_the_first_as_cause():
    with pytest.raises(tx.BatchValidationError) as raised:
        tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "N", "CC("])
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.error_count == 2 and error.reason is None
    assert [(e.index(), e.operation()) for e in error.errors()] == [
        (1, "batch.from_smiles_list"), (3, "batch.from_smiles_list")]
    first = error.errors()[0]
    assert str(error) == ("batch validation failed with 2 errors; first error at "
                          f"batch.from_smiles_list: {first.message()}")
    cause = error.__cause__
    assert type(cause) is ValueError
    assert str(cause) == f"batch.from_smiles_list at 1: {first.message()}"
    assert (cause.domain, cause.kind, cause.index, cause.operation, cause.message) == (
        "batch", "Record", 1, "batch.from_smiles_list", first.message())
    # The parser's own error ends the chain.
    assert isinstance(cause.__cause__, tx.SmilesError)
    assert error.errors() is not error.errors()


def test_one_failure_still_reads_errors_and_errors_holds_it():
    with pytest.raises(tx.BatchValidationError, match=r"^batch validation failed with 1 errors; ") as raised:
        tx.MoleculeBatch.from_smiles_list(THREE)
    assert raised.value.error_count == 1
    assert [e.index() for e in raised.value.errors()] == [1]


def test_library_raised_batch_failures_list_their_records(tmp_path):
    # SD batches raise through the library's own batch error: errors() must
    # hold the failure the count announces.
    text = tx.Molecule.from_smiles("CCO").to_sdf() + "garbage\n$$$$\n"
    path = tmp_path / "one_bad.sdf"
    path.write_text(text)
    with pytest.raises(tx.BatchValidationError) as raised:
        for _ in tx.SdfReader.open(str(path)).batches(size=8):
            pass
    assert raised.value.error_count == 1
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(1, "read_sdf")]


def test_batch_error_value():
    error = kept().get(1)
    assert type(error) is tx.BatchError
    as_dict = error.as_dict()
    assert list(as_dict) == ["index", "operation", "message"]
    assert as_dict == {"index": 1, "operation": "batch.from_smiles_list", "message": error.message()}
    as_dict["index"] = 9
    assert error.index() == 1 and error.as_dict() is not as_dict
    assert repr(error) == (f"BatchError(index=1, operation='batch.from_smiles_list', "
                           f"message='{error.message()}')")
    with pytest.raises(TypeError):
        tx.BatchError()
    with pytest.raises(TypeError):
        tx.MoleculeBatch()


@pytest.mark.parametrize("errors, mode", [
    ("KEEP", tx.BatchErrorMode.KEEP), ("Keep", tx.BatchErrorMode.KEEP), (2, tx.BatchErrorMode.KEEP),
    (tx.BatchErrorMode.KEEP, tx.BatchErrorMode.KEEP), (None, tx.BatchErrorMode.RAISE),
    (True, tx.BatchErrorMode.RAISE), ("raise", tx.BatchErrorMode.RAISE)])
def test_error_mode_spellings(errors, mode):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO"], errors=errors)
    assert batch.error_mode() is mode


@pytest.mark.parametrize("errors, kind, message", [
    (0, ValueError, "unsupported errors mode code 0, expected BatchErrorMode.RAISE or KEEP"),
    ("kept", ValueError, "unsupported errors mode 'kept', expected one of: raise, keep"),
    ("keep ", ValueError, "unsupported errors mode 'keep ', expected one of: raise, keep"),
    (1.5, TypeError, None)])
def test_error_mode_refusals(errors, kind, message):
    with pytest.raises(kind) as raised:
        tx.MoleculeBatch.from_records([], errors)
    if message:
        assert str(raised.value) == message


def test_from_records_keeps_failures_where_they_are_given():
    molecule = tx.Molecule.from_smiles("CCO")
    error = tx.MoleculeBatch.from_records([tx.Molecule.from_smiles("N")], "keep").get(0)
    foreign = kept(["C1CC"] * 8).get(7)
    batch = tx.MoleculeBatch.from_records([molecule, foreign], "keep")
    assert batch.invalid_mask() == [False, True] and batch.get(1).index() == 7
    with pytest.raises(tx.BatchValidationError) as raised:
        tx.MoleculeBatch.from_records([molecule, foreign], tx.BatchErrorMode.RAISE)
    assert raised.value.error_count == 1
    # The source travels with a failure put back into a batch.
    assert isinstance(raised.value.__cause__.__cause__, tx.SmilesError)
    assert tx.MoleculeBatch.from_records((), "keep").error_mode() is tx.BatchErrorMode.KEEP
    assert isinstance(error, tx.Molecule)
    with pytest.raises(TypeError, match="^records must contain Molecule or BatchError values$"):
        tx.MoleculeBatch.from_records([molecule, 3], None)  # the item before the mode
    with pytest.raises(TypeError):
        tx.MoleculeBatch.from_records([molecule], None)


def test_molecules_enter_and_leave_a_batch_as_snapshots():
    molecule = tx.Molecule.from_smiles("CCO")
    batch = tx.MoleculeBatch.from_records([molecule], "raise")
    molecule.add_hydrogens_()
    assert batch[0].num_atoms() == 3
    taken = batch[0]
    taken.add_hydrogens_()
    assert batch[0].num_atoms() == 3


def test_empty_batch():
    batch = tx.MoleculeBatch.from_smiles_list([])
    assert len(batch) == 0 and batch.len() == 0 and batch.is_empty() and not batch
    assert batch.valid_mask() == [] and batch.errors() == [] and list(batch) == []
    assert repr(batch) == "MoleculeBatch(n=0, valid=0, invalid=0, parallel_jobs=None, progress_bar=None)"
    assert batch[[]].len() == 0 and batch.to_smiles_list() == []


def test_reading_slots():
    batch = kept()
    assert batch[1] is None and batch.to_list()[1] is None
    assert isinstance(batch.get(1), tx.BatchError) and isinstance(batch.records()[1], tx.BatchError)
    assert batch.valid_mask() == [True, False, True] and batch.invalid_mask() == [False, True, False]
    assert (batch.valid_count(), batch.invalid_count()) == (2, 1)
    assert [e.index() for e in batch.errors()] == [1]
    assert batch[-1].to_smiles() == "c1ccccc1" and batch.get(3) is None
    assert [m.to_smiles() if m else None for m in batch] == ["CCO", None, "c1ccccc1"]


@pytest.mark.parametrize("key, kind, message", [
    (3, IndexError, "MoleculeBatch index out of range"),
    (-4, IndexError, "MoleculeBatch index out of range"),
    ([0, 3], IndexError, "MoleculeBatch index out of range"),
    (True, TypeError, "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks"),
    ("0", TypeError, "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks"),
    (1.0, TypeError, "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks"),
    (None, TypeError, "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks"),
    (2 ** 70, TypeError, "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks"),
    ([True, False], IndexError, "boolean mask length 2 does not match MoleculeBatch length 3"),
    ([0, True], TypeError, "MoleculeBatch index lists must not mix bool and int values"),
])
def test_index_refusals(key, kind, message):
    with pytest.raises(kind) as raised:
        kept()[key]
    assert str(raised.value) == message


def test_selections_keep_order_repeats_settings_and_failure_indices():
    batch = kept().with_parallel_jobs(4).with_progress_bar(False)
    reversed_ = batch[::-1]
    assert reversed_.invalid_mask() == [False, True, False]
    assert reversed_[0].to_smiles() == "c1ccccc1"
    twice = batch[[2, -1]]
    assert [m.to_smiles() for m in twice] == ["c1ccccc1", "c1ccccc1"]
    masked = batch[[False, True, False]]
    assert masked.get(0).index() == 1  # the failure keeps its input index
    for selected in (reversed_, twice, masked, batch[1:]):
        assert (selected.parallel_jobs(), selected.progress_bar()) == (4, False)
    with pytest.raises(ValueError):
        batch[::0]


def test_settings_and_compaction():
    batch = kept()
    configured = batch.with_parallel_jobs(4).with_progress_bar(True)
    assert repr(configured) == ("MoleculeBatch(n=3, valid=2, invalid=1, parallel_jobs=Some(4), "
                                "progress_bar=Some(true))")
    assert (configured.parallel_jobs(), configured.progress_bar()) == (4, True)
    assert (batch.parallel_jobs(), batch.progress_bar()) == (None, None)
    assert configured.with_parallel_jobs(None).parallel_jobs() is None
    assert "progress_bar=Some(false)" in repr(batch.with_progress_bar(False))
    with pytest.raises(ValueError, match="^n_jobs must be >= 1$"):
        batch.with_parallel_jobs(0)
    for bad in (1, "yes"):
        with pytest.raises(TypeError):
            batch.with_progress_bar(bad)
    with pytest.raises(OverflowError):
        batch.get(-1)
    compact = configured.with_valid_records()
    assert (compact.len(), compact.invalid_count(), compact.parallel_jobs()) == (2, 0, 4)
    assert compact.error_mode() is tx.BatchErrorMode.KEEP
    assert [e.index() for e in configured.errors()] == [1]


def test_constructors_leave_the_execution_settings_unset():
    batch = tx.MoleculeBatch.from_smiles_list(["CCO"], n_jobs=4, progress_bar=False)
    assert (batch.parallel_jobs(), batch.progress_bar()) == (None, None)

"""The execution settings of batch calls: every field checked on
construction and on assignment alike, a refused assignment changing
nothing."""

import numpy
import pytest

import tarvex as tx

RAISE, KEEP = tx.BatchErrorMode.RAISE, tx.BatchErrorMode.KEEP
NOTED = object()  # the refusal carries the note "while processing '<field>'"

# class, field, value given, value read back
GOOD = [
    (tx.BatchParams, "errors", None, None),
    (tx.BatchParams, "errors", "KeEp", KEEP),
    (tx.BatchParams, "errors", 1, RAISE),
    (tx.BatchParams, "errors", KEEP, KEEP),
    (tx.BatchParams, "n_jobs", 15, 15),
    (tx.BatchParams, "n_jobs", 2 ** 64 - 1, 2 ** 64 - 1),
    (tx.BatchParams, "n_jobs", None, None),
    (tx.BatchParams, "progress_bar", False, False),
    (tx.BatchParams, "progress_bar", numpy.bool_(True), True),
    (tx.BatchQueryParams, "n_jobs", 3, 3),
    (tx.BatchQueryParams, "progress_bar", True, True),
    (tx.BatchQueryParams, "progress_callback", print, print),
    (tx.BatchImageParams, "format", "svg", "svg"),
    (tx.BatchImageParams, "format", "jpeg", "jpeg"),  # checked when images are written
    (tx.BatchImageParams, "width", 0, 0),
    (tx.BatchImageParams, "height", 2 ** 32 - 1, 2 ** 32 - 1),
    (tx.BatchImageParams, "filenames", ("a.png", None), ["a.png", None]),
    (tx.BatchImageParams, "filenames", [], []),
    (tx.BatchImageParams, "report_path", "~/r.csv", "~/r.csv"),
    (tx.BatchExportParams, "format", "V3K", "v3000"),
    (tx.BatchExportParams, "format", "v2000", "v2000"),
    (tx.BatchExportParams, "format", None, "v2000"),
    (tx.BatchExportParams, "errors", "raise", RAISE),
    (tx.BatchExportParams, "n_jobs", 1, 1),
]

# class, field, value, exception, message (None: not checked), noted
BAD = [
    (tx.BatchParams, "errors", "kept", ValueError,
     "unsupported errors mode 'kept', expected one of: raise, keep", False),
    (tx.BatchParams, "errors", 3, ValueError,
     "unsupported errors mode code 3, expected BatchErrorMode.RAISE or KEEP", False),
    (tx.BatchParams, "errors", 1.0, TypeError, None, False),
    (tx.BatchParams, "n_jobs", 0, ValueError, "n_jobs must be >= 1", False),
    (tx.BatchParams, "n_jobs", -1, OverflowError, None, True),
    (tx.BatchParams, "n_jobs", 2 ** 64, OverflowError, None, True),
    (tx.BatchParams, "n_jobs", "4", TypeError, None, True),
    (tx.BatchParams, "progress_bar", 1, TypeError, None, True),
    (tx.BatchQueryParams, "n_jobs", 0, ValueError, "n_jobs must be >= 1", False),
    (tx.BatchQueryParams, "progress_callback", 3, TypeError, "progress_callback must be callable", False),
    (tx.BatchImageParams, "format", None, TypeError, None, True),
    (tx.BatchImageParams, "width", -1, OverflowError, None, True),
    (tx.BatchImageParams, "height", 2 ** 32, OverflowError, None, True),
    (tx.BatchImageParams, "width", None, TypeError, None, True),
    (tx.BatchImageParams, "execution", tx.BatchQueryParams(), TypeError,
     "'BatchQueryParams' object is not an instance of 'BatchParams'", True),
    (tx.BatchImageParams, "filenames", "a.png", TypeError, None, True),
    (tx.BatchImageParams, "filenames", ["a.png", 3], TypeError, None, True),
    (tx.BatchImageParams, "filenames", 3, TypeError, None, True),
    (tx.BatchImageParams, "report_path", b"r.json", TypeError, None, True),
    (tx.BatchExportParams, "format", "sdf", ValueError,
     "unsupported SDF format 'sdf', expected one of: v2000, v3000", False),
    (tx.BatchExportParams, "format", 3000, TypeError, None, True),
    (tx.BatchExportParams, "n_jobs", 0, ValueError, "n_jobs must be >= 1", False),
    (tx.BatchExportParams, "errors", "", ValueError, None, False),
]


@pytest.mark.parametrize("cls, field, value, read", GOOD)
def test_good_values_construct_and_assign(cls, field, value, read):
    made = cls(**{field: value})
    assert getattr(made, field) == read
    assigned = cls()
    setattr(assigned, field, value)
    assert getattr(assigned, field) == read
    if field == "progress_callback":
        assert made.progress_callback is value


@pytest.mark.parametrize("cls, field, value, kind, message, noted", BAD)
def test_bad_values_are_refused_and_leave_the_old_value(cls, field, value, kind, message, noted):
    with pytest.raises(kind) as raised:
        cls(**{field: value})
    if message is not None:
        assert str(raised.value) == message
    notes = getattr(raised.value, "__notes__", [])
    assert (f"while processing '{field}'" in notes) == noted
    made = cls()
    before = repr(made)
    with pytest.raises(kind):
        setattr(made, field, value)
    assert repr(made) == before


def test_defaults_and_reprs():
    assert repr(tx.BatchParams()) == "BatchParams(errors=None, n_jobs=None, progress_bar=None)"
    assert repr(tx.BatchQueryParams()) == "BatchQueryParams(n_jobs=None, progress_bar=None, progress_callback=None)"
    assert repr(tx.BatchImageParams()) == (
        "BatchImageParams(format='png', width=300, height=300, execution=BatchParams(errors=None, "
        "n_jobs=None, progress_bar=None), filenames=None, report_path=None)")
    assert repr(tx.BatchExportParams()) == "BatchExportParams(format='v2000', errors=None, n_jobs=None, progress_bar=None)"
    assert repr(tx.BatchParams(errors="keep", n_jobs=2)) == (
        "BatchParams(errors=<BatchErrorMode.KEEP: 2>, n_jobs=2, progress_bar=None)")


def test_keyword_only_constructors():
    for cls in (tx.BatchParams, tx.BatchQueryParams, tx.BatchImageParams, tx.BatchExportParams):
        with pytest.raises(TypeError):
            cls(None)


def test_execution_is_held_by_value():
    execution = tx.BatchParams(n_jobs=4)
    image = tx.BatchImageParams(execution=execution)
    execution.n_jobs = 8
    assert image.execution.n_jobs == 4
    # The nested object is a live view: editing it commits to its owner,
    # through the owner's checks.
    image.execution.n_jobs = 6
    assert image.execution.n_jobs == 6
    with pytest.raises(ValueError):
        image.execution.n_jobs = 0
    assert image.execution.n_jobs == 6


def test_batch_params_compare_by_value_only():
    assert tx.BatchParams(errors="keep") == tx.BatchParams(errors=2)
    assert tx.BatchParams(progress_bar=False) != tx.BatchParams()
    assert tx.BatchParams() != object() and not (tx.BatchParams() == 1)
    with pytest.raises(TypeError):
        hash(tx.BatchParams())
    with pytest.raises(TypeError):
        tx.BatchParams() < tx.BatchParams()
    query = tx.BatchQueryParams()
    assert query != tx.BatchQueryParams() and hash(query) == hash(query)


def test_configuration_replace_exchanges_all_settings():
    a, b = tx.BatchParams(n_jobs=2), tx.BatchParams(errors="keep", progress_bar=True)
    a._configuration_replace(b)
    assert (a.n_jobs, a.errors, a.progress_bar) == (None, KEEP, True)
    assert (b.n_jobs, b.errors, b.progress_bar) == (2, None, None)
    a._configuration_replace(a)
    with pytest.raises(TypeError) as raised:
        a._configuration_replace(tx.BatchQueryParams())
    assert "while processing 'value'" in raised.value.__notes__


def test_unknown_fields_and_deletion():
    params = tx.BatchParams()
    with pytest.raises(AttributeError):
        params.workers = 2
    with pytest.raises(AttributeError):
        del params.n_jobs

"""Fingerprint values: bit fingerprints, sparse bit fingerprints and the two
sparse count fingerprints with their checked arithmetic."""

import random
import threading

import numpy as np
import pytest

import tarvex

I32_MIN = -(2**31)
I32_MAX = 2**31 - 1


def fp(n_bits, bits):
    return tarvex.Fingerprint.from_on_bits(n_bits, bits)


def fingerprint_error(excinfo, kind, **attributes):
    error = excinfo.value
    assert isinstance(error, tarvex.FingerprintError)
    assert isinstance(error, ValueError)
    assert error.domain == "fingerprints"
    assert error.kind == kind
    for name, value in attributes.items():
        assert getattr(error, name) == value
    assert error.__cause__ is None


# ---- Fingerprint ---------------------------------------------------------------


def test_from_on_bits_keeps_distinct_indices_in_order():
    value = fp(8, [3, 1, 3])
    assert value.on_bits() == [1, 3]
    assert value.n_bits() == 8 and len(value) == 8
    assert value.tanimoto(value) == 1.0
    assert repr(value) == "Fingerprint(n_bits=8)"


@pytest.mark.parametrize(
    "n_bits, bits, array",
    [
        (64, [63], [0] * 63 + [1]),
        (65, [64], [0] * 64 + [1]),
        (10, [0, 9], [1, 0, 0, 0, 0, 0, 0, 0, 0, 1]),
        (0, [], []),
    ],
)
def test_word_boundaries_and_numpy(n_bits, bits, array):
    value = fp(n_bits, bits)
    assert value.on_bits() == bits
    out = value.to_numpy()
    assert out.dtype == np.uint8 and out.shape == (n_bits,)
    assert out.flags.c_contiguous and out.flags.writeable and out.flags.owndata
    assert out.tolist() == array
    if n_bits:
        out[0] = 7
        assert value.to_numpy().tolist() == array
        assert value.to_numpy() is not out


def test_random_on_bits_round_trip_through_numpy():
    rng = random.Random(26)
    for _ in range(50):
        n_bits = rng.randrange(0, 300)
        bits = [rng.randrange(n_bits) for _ in range(rng.randrange(20))] if n_bits else []
        value = fp(n_bits, bits)
        assert value.on_bits() == sorted(set(bits))
        assert np.flatnonzero(value.to_numpy()).tolist() == sorted(set(bits))


@pytest.mark.parametrize(
    "n_bits, bits, index",
    [(64, [5, 64, 70], 64), (0, [0], 0), (8, [2, 9, 100], 9)],
)
def test_from_on_bits_refuses_the_first_index_out_of_range(n_bits, bits, index):
    with pytest.raises(tarvex.FingerprintError) as excinfo:
        fp(n_bits, bits)
    fingerprint_error(excinfo, "SparseIndexOutOfRange", index=index, size=n_bits)
    assert str(excinfo.value).startswith(
        f"fingerprint index {index} is outside vector length {n_bits}"
    )


@pytest.mark.parametrize(
    "args, exception, argument",
    [
        ((8, [-1]), OverflowError, "on_bits"),
        ((8, "13"), TypeError, "on_bits"),
        ((8, 5), TypeError, "on_bits"),
        ((8, [1.5]), TypeError, "on_bits"),
        ((2**32, []), OverflowError, "n_bits"),
        ((-1, []), OverflowError, "n_bits"),
        (("8", []), TypeError, "n_bits"),
    ],
)
def test_from_on_bits_conversion_errors_name_the_argument(args, exception, argument):
    with pytest.raises(exception) as excinfo:
        fp(*args)
    assert not isinstance(excinfo.value, tarvex.FingerprintError)
    assert f"while processing '{argument}'" in getattr(excinfo.value, "__notes__", [])


def test_from_on_bits_binding():
    assert tarvex.Fingerprint.from_on_bits(n_bits=4, on_bits=(1, 2)).on_bits() == [1, 2]
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'on_bits'"):
        tarvex.Fingerprint.from_on_bits(4)
    with pytest.raises(TypeError, match="unexpected keyword argument 'bits'"):
        tarvex.Fingerprint.from_on_bits(4, bits=[])


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ((16, []), (16, []), 0.0),
        ((0, []), (0, []), 0.0),
        ((16, [0, 1]), (16, [1, 2]), 1 / 3),
        ((16, [0, 1]), (16, [2, 3]), 0.0),
        ((200, [0, 70, 150]), (200, [0, 70, 150]), 1.0),
        ((200, [0, 70, 150, 199]), (200, [70, 199]), 0.5),
    ],
)
def test_tanimoto(a, b, expected):
    assert fp(*a).tanimoto(fp(*b)) == pytest.approx(expected, abs=0, rel=1e-15)
    assert fp(*b).tanimoto(other=fp(*a)) == pytest.approx(expected, abs=0, rel=1e-15)


def test_tanimoto_matches_set_arithmetic():
    rng = random.Random(3)
    for _ in range(100):
        a = {rng.randrange(300) for _ in range(rng.randrange(30))}
        b = {rng.randrange(300) for _ in range(rng.randrange(30))}
        union = len(a | b)
        expected = len(a & b) / union if union else 0.0
        assert fp(300, list(a)).tanimoto(fp(300, list(b))) == expected


def test_tanimoto_errors():
    with pytest.raises(tarvex.FingerprintError) as excinfo:
        fp(1024, []).tanimoto(fp(2048, []))
    fingerprint_error(excinfo, "BitLengthMismatch", left=1024, right=2048)
    assert str(excinfo.value).startswith("fingerprint bit length mismatch: 1024 != 2048")
    with pytest.raises(TypeError) as excinfo:
        fp(8, []).tanimoto(None)
    assert str(excinfo.value) == "'None' is not an instance of 'Fingerprint'"
    assert excinfo.value.__notes__ == ["while processing 'other'"]
    with pytest.raises(TypeError, match="'list' object is not an instance of 'Fingerprint'"):
        fp(8, []).tanimoto([1])


@pytest.mark.parametrize(
    "cls",
    [
        tarvex.Fingerprint,
        tarvex.SparseBitFingerprint,
        tarvex.SparseCountFingerprint,
        tarvex.SparseCountFingerprint32,
    ],
)
def test_value_classes_have_no_constructor_and_no_subclasses(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):

        class Derived(cls):  # noqa: F841
            pass

    assert cls.__module__ == "tarvex"


def test_fingerprints_compare_by_identity():
    a, b = fp(8, [1]), fp(8, [1])
    assert a != b and a == a
    assert hash(a) != hash(b)


def test_docstrings():
    assert tarvex.Fingerprint.from_on_bits.__doc__.startswith("Construct a bit fingerprint")
    assert tarvex.Fingerprint.tanimoto.__text_signature__ == "($self, other)"
    assert "n_bits" in tarvex.Fingerprint.__doc__
    assert tarvex.SparseCountFingerprint.total_value.__text_signature__ == (
        "($self, use_abs=False)"
    )
    assert tarvex.SparseCountFingerprint32.new.__doc__ == (
        "Construct a SparseCountFingerprint32 value from the supplied inputs."
    )


# ---- sparse count fingerprints ---------------------------------------------------

COUNT_CLASSES = [tarvex.SparseCountFingerprint, tarvex.SparseCountFingerprint32]


def counts(cls, entries, length=100):
    value = cls.new(length)
    for index, count in entries.items():
        value.set_value(index, count)
    return value


@pytest.mark.parametrize("cls", COUNT_CLASSES)
def test_new_empty(cls):
    value = cls.new(10)
    assert value.length() == 10
    assert value.value(3) == 0
    assert value.nonzero_elements() == {}
    assert value.total_value() == 0
    assert repr(value) == f"{cls.__name__}(length=10)"


def test_only_the_64_bit_class_has_a_length():
    assert len(tarvex.SparseCountFingerprint.new(10)) == 10
    with pytest.raises(TypeError):
        len(tarvex.SparseCountFingerprint32.new(10))
    huge = tarvex.SparseCountFingerprint.new(2**64 - 1)
    assert huge.length() == 18446744073709551615
    with pytest.raises(OverflowError):
        len(huge)


@pytest.mark.parametrize("cls, largest", [(COUNT_CLASSES[0], 2**64 - 1), (COUNT_CLASSES[1], 2**32 - 1)])
def test_index_rule(cls, largest):
    for length, index in [(10, 10), (0, 0), (0, 5)]:
        value = cls.new(length)
        for call in (lambda: value.value(index), lambda: value.set_value(index, 1)):
            with pytest.raises(tarvex.FingerprintError) as excinfo:
                call()
            fingerprint_error(excinfo, "SparseIndexOutOfRange", index=index, size=length)
        assert value.nonzero_elements() == {}
    widest = cls.new(largest)
    assert widest.value(largest) == 0
    widest.set_value(largest, 3)
    assert widest.nonzero_elements() == {largest: 3}


@pytest.mark.parametrize("cls", COUNT_CLASSES)
def test_set_value(cls):
    value = cls.new(10)
    value.set_value(3, 5)
    assert value.value(3) == 5
    value.set_value(index=3, value=0)
    assert value.nonzero_elements() == {}
    value.set_value(7, -1)
    value.set_value(2, I32_MIN)
    assert value.nonzero_elements() == {2: I32_MIN, 7: -1}
    assert list(value.nonzero_elements()) == [2, 7]
    for bad, exception, argument in [
        ((-1, 1), OverflowError, "index"),
        ((1, 2**31), OverflowError, "value"),
        ((1, "2"), TypeError, "value"),
    ]:
        with pytest.raises(exception) as excinfo:
            value.set_value(*bad)
        assert excinfo.value.__notes__ == [f"while processing '{argument}'"]
    assert value.nonzero_elements() == {2: I32_MIN, 7: -1}


@pytest.mark.parametrize("cls", COUNT_CLASSES)
def test_total_value(cls):
    assert counts(cls, {1: -3, 2: 4}).total_value() == 1
    assert counts(cls, {1: -3, 2: 4}).total_value(use_abs=True) == 7
    assert counts(cls, {1: I32_MIN}).total_value() == I32_MIN
    for entries, use_abs, site in [
        ({1: I32_MAX, 2: 1}, False, "SparseIntVect::getTotalVal accumulation"),
        ({1: I32_MIN}, True, "SparseIntVect::getTotalVal abs"),
        # The running sum is judged at every step.
        ({1: I32_MAX, 2: 1, 3: -5}, False, "SparseIntVect::getTotalVal accumulation"),
    ]:
        with pytest.raises(tarvex.FingerprintError) as excinfo:
            counts(cls, entries).total_value(use_abs)
        fingerprint_error(excinfo, "UndefinedArithmetic", site=site)
        assert str(excinfo.value).startswith(f"undefined signed arithmetic at {site}")
    with pytest.raises(TypeError):
        counts(cls, {}).total_value(1)


@pytest.mark.parametrize("cls", COUNT_CLASSES)
@pytest.mark.parametrize(
    "method, left, right, expected",
    [
        ("with_added", {1: 3}, {1: -3, 2: 4}, {2: 4}),
        ("with_subtracted", {1: 3}, {1: 3}, {}),
        ("with_subtracted", {1: 3}, {2: 5}, {1: 3, 2: -5}),
        ("fuzzy_and", {1: 5, 2: 7}, {2: 3, 3: 9}, {2: 3}),
        ("fuzzy_or", {1: 5, 2: 7}, {2: 3, 3: 9}, {1: 5, 2: 7, 3: 9}),
        ("fuzzy_and", {1: -3}, {}, {}),
        ("fuzzy_or", {1: -3}, {}, {1: -3}),
        ("fuzzy_or", {}, {4: -2, 9: 1}, {4: -2, 9: 1}),
    ],
)
def test_combinations(cls, method, left, right, expected):
    a, b = counts(cls, left), counts(cls, right)
    result = getattr(a, method)(b)
    assert type(result) is cls
    assert result.nonzero_elements() == expected
    assert result.length() == 100
    assert a.nonzero_elements() == left and b.nonzero_elements() == right


@pytest.mark.parametrize("cls", COUNT_CLASSES)
def test_combining_with_itself(cls):
    value = counts(cls, {1: 2, 5: -4})
    assert value.with_added(value).nonzero_elements() == {1: 4, 5: -8}
    assert value.with_subtracted(value).nonzero_elements() == {}
    assert value.fuzzy_and(value).nonzero_elements() == {1: 2, 5: -4}
    assert value.fuzzy_or(value).nonzero_elements() == {1: 2, 5: -4}


@pytest.mark.parametrize("cls", COUNT_CLASSES)
@pytest.mark.parametrize(
    "method, left, right, site",
    [
        ("with_subtracted", {}, {5: I32_MIN}, "SparseIntVect::operator-= negation"),
        ("with_added", {1: I32_MAX}, {1: 1}, "SparseIntVect::operator+= accumulation"),
        ("with_subtracted", {1: I32_MIN}, {1: 1}, "SparseIntVect::operator-= accumulation"),
    ],
)
def test_combination_overflow(cls, method, left, right, site):
    a, b = counts(cls, left), counts(cls, right)
    with pytest.raises(tarvex.FingerprintError) as excinfo:
        getattr(a, method)(b)
    fingerprint_error(excinfo, "UndefinedArithmetic", site=site)
    assert a.nonzero_elements() == left and b.nonzero_elements() == right


@pytest.mark.parametrize("cls", COUNT_CLASSES)
@pytest.mark.parametrize("method", ["fuzzy_and", "fuzzy_or", "with_added", "with_subtracted"])
def test_combination_errors(cls, method):
    with pytest.raises(tarvex.FingerprintError) as excinfo:
        getattr(cls.new(2048), method)(cls.new(1024))
    fingerprint_error(excinfo, "BitLengthMismatch", left=2048, right=1024)
    twin = [c for c in COUNT_CLASSES if c is not cls][0]
    with pytest.raises(TypeError) as excinfo:
        getattr(cls.new(10), method)(twin.new(10))
    assert excinfo.value.__notes__ == ["while processing 'other'"]


@pytest.mark.parametrize("cls", COUNT_CLASSES)
@pytest.mark.parametrize(
    "method, entries, scalar, expected",
    [
        ("with_multiplied_scalar", {1: 3, 2: 4}, 0, {1: 0, 2: 0}),
        ("with_added_scalar", {1: 3}, -3, {1: 0}),
        ("with_subtracted_scalar", {1: 3, 4: -1}, 2, {1: 1, 4: -3}),
        ("with_divided_scalar", {}, 0, {}),
        ("with_divided_scalar", {1: 3, 2: -3}, 2, {1: 1, 2: -1}),
        ("with_divided_scalar", {1: 3, 2: -3}, -2, {1: -1, 2: 1}),
        ("with_divided_scalar", {1: 3}, 4, {1: 0}),
        ("with_divided_scalar", {1: 7}, -1, {1: -7}),
    ],
)
def test_scalars(cls, method, entries, scalar, expected):
    value = counts(cls, entries)
    result = getattr(value, method)(scalar)
    assert result.nonzero_elements() == expected
    assert value.nonzero_elements() == entries
    for index in expected:
        assert result.value(index) == 0 or result.value(index) == expected[index]


@pytest.mark.parametrize("cls", COUNT_CLASSES)
@pytest.mark.parametrize(
    "method, entries, scalar, site",
    [
        ("with_added_scalar", {1: I32_MAX}, 1, "SparseIntVect::operator+=(int)"),
        ("with_multiplied_scalar", {1: I32_MIN}, -1, "SparseIntVect::operator*=(int)"),
        ("with_subtracted_scalar", {1: I32_MIN}, 1, "SparseIntVect::operator-=(int)"),
        ("with_divided_scalar", {1: 3}, 0, "SparseIntVect::operator/=(int)"),
        ("with_divided_scalar", {1: I32_MIN}, -1, "SparseIntVect::operator/=(int)"),
    ],
)
def test_scalar_overflow(cls, method, entries, scalar, site):
    value = counts(cls, entries)
    with pytest.raises(tarvex.FingerprintError) as excinfo:
        getattr(value, method)(scalar)
    fingerprint_error(excinfo, "UndefinedArithmetic", site=site)
    assert value.nonzero_elements() == entries
    with pytest.raises(OverflowError):
        getattr(value, method)(2**31)


def test_objects_are_shared_across_threads_without_damage():
    value = tarvex.SparseCountFingerprint.new(1000)
    errors = []

    def work(offset):
        try:
            for i in range(200):
                value.set_value(offset + i, i + 1)
                value.with_added(value).total_value()
        except RuntimeError as error:  # a borrow conflict is a clean refusal
            errors.append(str(error))

    threads = [threading.Thread(target=work, args=(k * 250,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert set(errors) <= {"Already borrowed", "Already mutably borrowed"}


# ---- FingerprintBatch --------------------------------------------------------------


def test_empty_batch():
    batch = tarvex.FingerprintBatch([])
    assert len(batch) == 0
    assert repr(batch) == "FingerprintBatch(rows=0, n_bits=0)"
    assert batch.to_numpy().shape == (0, 0)
    assert list(batch) == []


def test_batch_entries_are_the_objects_given():
    fp2048, fp1024 = fp(2048, [1]), fp(1024, [2])
    batch = tarvex.FingerprintBatch(fingerprints=[None, fp2048, fp1024])
    assert repr(batch) == "FingerprintBatch(rows=3, n_bits=2048)"
    assert batch[0] is None and batch[1] is fp2048 and batch[-1] is fp1024
    assert batch[True] is fp2048
    with pytest.raises(ValueError, match=r"^fingerprint row 0 is None$"):
        batch.to_numpy()
    with pytest.raises(ValueError, match=r"^fingerprint row 1 has 1024 bits; expected 2048$"):
        batch[1:].to_numpy()
    assert list(batch[::-1]) == [fp1024, fp2048, None]
    assert repr(batch[::-1]) == "FingerprintBatch(rows=3, n_bits=2048)"
    assert batch[5:5].to_numpy().shape == (0, 2048)
    failed = tarvex.FingerprintBatch((None, None))
    assert repr(failed) == "FingerprintBatch(rows=2, n_bits=0)"
    with pytest.raises(ValueError, match=r"^fingerprint row 0 is None$"):
        failed.to_numpy()


@pytest.mark.parametrize("key", [3, -4, 2**62, -(2**62)])
def test_batch_index_out_of_range(key):
    batch = tarvex.FingerprintBatch([fp(8, []), None, fp(8, [1])])
    with pytest.raises(IndexError, match="^FingerprintBatch index out of range$"):
        batch[key]


@pytest.mark.parametrize("key", [1.0, "0", None, (0,), 2**70, -(2**70)])
def test_batch_index_type(key):
    batch = tarvex.FingerprintBatch([fp(8, [])])
    with pytest.raises(TypeError, match="^FingerprintBatch indices must be integers or slices$"):
        batch[key]


def test_batch_slices_follow_python():
    items = [fp(16, [i]) if i % 3 else None for i in range(10)]
    batch = tarvex.FingerprintBatch(items)
    for s in [slice(None), slice(2, 8, 2), slice(-3, None), slice(None, None, -2), slice(8, 2, -3)]:
        assert list(batch[s]) == items[s]
    with pytest.raises(ValueError):
        batch[::0]


@pytest.mark.parametrize(
    "argument, exception, message",
    [
        ("abc", TypeError, None),
        (5, TypeError, None),
        ([fp(8, []), 3], TypeError, "'int' object is not an instance of 'Fingerprint'"),
        ([tarvex.SparseCountFingerprint.new(3)], TypeError, None),
    ],
)
def test_batch_construction_errors(argument, exception, message):
    with pytest.raises(exception) as excinfo:
        tarvex.FingerprintBatch(argument)
    if message:
        assert str(excinfo.value) == message
    assert excinfo.value.__notes__ == ["while processing 'fingerprints'"]


def test_batch_iteration():
    a, b = fp(8, [1]), fp(8, [2])
    batch = tarvex.FingerprintBatch([a, None, b])
    it = iter(batch)
    assert iter(it) is it
    assert type(it).__name__ == "FingerprintBatchIterator"
    assert not hasattr(tarvex, "FingerprintBatchIterator")
    assert [next(it), next(it), next(it)] == [a, None, b]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
    assert list(iter(batch)) == [a, None, b]
    with pytest.raises(TypeError):
        type(it)()


def test_batch_matrix_matches_each_row():
    rng = random.Random(11)
    items = [fp(128, [rng.randrange(128) for _ in range(rng.randrange(40))]) for _ in range(30)]
    items.append(fp(128, [0, 65]))
    matrix = tarvex.FingerprintBatch(items).to_numpy()
    assert matrix.dtype == np.uint8 and matrix.shape == (31, 128)
    assert matrix.flags.c_contiguous and matrix.flags.writeable
    assert np.flatnonzero(matrix[-1]).tolist() == [0, 65]
    for row, value in zip(matrix, items):
        assert row.tolist() == value.to_numpy().tolist()
    matrix[-1, 0] = 0
    assert items[-1].on_bits() == [0, 65]
    assert tarvex.FingerprintBatch(items).to_numpy()[-1, 0] == 1


def test_batch_of_zero_width_rows():
    assert tarvex.FingerprintBatch([fp(0, []), fp(0, [])]).to_numpy().shape == (2, 0)

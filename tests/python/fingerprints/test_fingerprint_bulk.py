"""The bulk methods of the Morgan and topological-torsion generators: results
in input order for
any thread count, None positions, the refusals, the error of a bad molecule,
and the interpreter lock released while the work runs."""

import threading
import time

import pytest

import tarvex
from data_files import DRUGS

SMILES = ["CC(=O)Oc1ccccc1C(=O)O", "c1ccc2ccccc2c1", "OCC(=O)N1CCCC1", "C[C@H](N)C(=O)O",
          "CCN(CC)CC", "O=C1CCCCC1"]
METHODS = ["fingerprints", "sparse_fingerprints", "counts", "sparse_counts"]
SINGLE = {
    "fingerprints": "fingerprint_morgan_with_generator",
    "sparse_fingerprints": "fingerprint_morgan_sparse_with_generator",
    "counts": "fingerprint_morgan_count_with_generator",
    "sparse_counts": "fingerprint_morgan_sparse_count_with_generator",
}
# The one-molecule method each bulk method repeats, per generator kind.
GENERATORS = {
    "morgan": (lambda: tarvex.MorganFingerprintGenerator(params=tarvex.MorganParams(radius=2)),
               SINGLE),
    "torsion": (tarvex.TopologicalTorsionFingerprintGenerator,
                {method: single.replace("morgan", "topological_torsion")
                 for method, single in SINGLE.items()}),
}


def value(result):
    """A comparable form of any fingerprint result."""
    if result is None:
        return None
    if hasattr(result, "nonzero_elements"):
        return (type(result).__name__, result.length(), result.nonzero_elements())
    return (type(result).__name__, result.n_bits(), tuple(result.on_bits()))


def drugs(limit):
    molecules = []
    with open(DRUGS) as handle:
        for line in handle:
            if len(molecules) == limit:
                break
            try:
                molecules.append(tarvex.Molecule.from_smiles(line.split("\t")[0]))
            except ValueError:
                pass
    return molecules


@pytest.mark.parametrize("kind", GENERATORS)
@pytest.mark.parametrize("method", METHODS)
def test_order_and_thread_count_independence(kind, method):
    make, single = GENERATORS[kind]
    generator = make()
    molecules = [tarvex.Molecule.from_smiles(s) for s in SMILES]
    molecules.insert(2, None)
    molecules.append(molecules[0])  # the same object twice
    expected = [None if m is None else value(getattr(m, single[method])(generator))
                for m in molecules]
    for threads in (1, 2, 3, 7, 100, 2**31 - 1):
        results = getattr(generator, method)(molecules, num_threads=threads)
        assert [value(r) for r in results] == expected
    assert expected[-1] == expected[0]
    as_tuple = getattr(generator, method)(tuple(molecules))
    assert [value(r) for r in as_tuple] == expected


def test_drug_set_in_input_order():
    molecules = drugs(1500)
    generator = tarvex.MorganFingerprintGenerator()
    expected = [value(m.fingerprint_morgan()) for m in molecules]
    for threads in (1, 4):
        batch = generator.fingerprints(molecules, num_threads=threads)
        assert type(batch) is tarvex.FingerprintBatch and len(batch) == len(molecules)
        assert [value(f) for f in batch] == expected


@pytest.mark.parametrize("threads", [1, 4])
def test_empty_and_absent_inputs(threads):
    generator = tarvex.MorganFingerprintGenerator()
    batch = generator.fingerprints([], num_threads=threads)
    assert repr(batch) == "FingerprintBatch(rows=0, n_bits=0)"
    for method in METHODS[1:]:
        assert getattr(generator, method)([], num_threads=threads) == []
    batch = generator.fingerprints([None, None], num_threads=threads)
    assert list(batch) == [None, None]
    assert repr(batch) == "FingerprintBatch(rows=2, n_bits=0)"
    assert generator.counts([None], num_threads=threads) == [None]


@pytest.mark.parametrize("threads, text", [
    (0, "source-backed automatic hardware count unavailable on linux; use an explicit positive "
        "thread count"),
    (-1, "source-backed automatic hardware count unavailable on linux; use an explicit positive "
         "thread count"),
    (-(2**31), "a requested thread count of -2147483648 cannot be negated"),
])
def test_thread_count_refusals(threads, text):
    generator = tarvex.MorganFingerprintGenerator()
    for molecules in ([], [tarvex.Molecule.from_smiles("CC")]):
        with pytest.raises(tarvex.MorganReadError) as excinfo:
            generator.fingerprints(molecules, num_threads=threads)
        error = excinfo.value
        assert error.kind == "Generator" and error.domain == "fingerprints"
        assert str(error).startswith("Morgan generation failed: " + text)


def test_bad_molecule_fails_the_call_for_any_thread_count():
    generator = tarvex.MorganFingerprintGenerator()
    good = tarvex.Molecule.from_smiles("CCO")
    unprepared = good.to_builder().build()
    for threads in (1, 3, 0):
        for method in METHODS:
            with pytest.raises(tarvex.MorganReadError) as excinfo:
                getattr(generator, method)([good, None, unprepared, good], num_threads=threads)
            assert excinfo.value.kind == "Preparation"
            assert str(excinfo.value) == (
                "Morgan preparation failed: Fingerprint preparation requires a valid prepared "
                "valence assignment"
            )
    # Nothing stays borrowed: the molecules are usable afterwards.
    assert good.fingerprint_morgan().n_bits() == 2048


def test_generation_failure_is_raised():
    generator = tarvex.MorganFingerprintGenerator()
    generator.settings().count_simulation = True
    generator.settings().fp_size = 2
    for threads in (1, 2):
        with pytest.raises(tarvex.MorganReadError,
                           match="Count bounds size is >= fingerprint size") as excinfo:
            generator.fingerprints([tarvex.Molecule.from_smiles("CC")] * 3, num_threads=threads)
        assert excinfo.value.kind == "Generator"


@pytest.mark.parametrize("molecules, note_class", [
    ("CCO", TypeError),
    ((m for m in []), TypeError),
    ([1], TypeError),
    ([tarvex.Molecule.from_smiles("C"), "C"], TypeError),
])
def test_argument_refusals(molecules, note_class):
    generator = tarvex.MorganFingerprintGenerator()
    with pytest.raises(note_class) as excinfo:
        generator.fingerprints(molecules)
    assert excinfo.value.__notes__ == ["while processing 'molecules'"]


def test_num_threads_conversion():
    generator = tarvex.MorganFingerprintGenerator()
    for bad, exception in [(None, TypeError), (1.0, TypeError), (2**31, OverflowError)]:
        with pytest.raises(exception) as excinfo:
            generator.counts([], num_threads=bad)
        assert excinfo.value.__notes__ == ["while processing 'num_threads'"]
    with pytest.raises(TypeError):
        generator.counts([], 2)
    with pytest.raises(TypeError):
        generator.counts()


def test_interpreter_lock_is_released():
    """A Python thread keeps running while a bulk call works: it records
    moments of progress, and some fall well inside the call."""
    molecules = drugs(4000)
    generator = tarvex.MorganFingerprintGenerator()
    stop = threading.Event()
    moments = []

    def count():
        n = 0
        while not stop.is_set():
            n += 1
            if n % 200 == 0:
                moments.append(time.perf_counter())

    counter = threading.Thread(target=count)
    counter.start()
    try:
        while True:
            start = time.perf_counter()
            generator.fingerprints(molecules, num_threads=1)
            end = time.perf_counter()
            if end - start > 0.1:
                break
            molecules = molecules * 2
    finally:
        stop.set()
        counter.join()
    margin = (end - start) / 5
    inside = [t for t in moments if start + margin < t < end - margin]
    assert len(inside) > 10

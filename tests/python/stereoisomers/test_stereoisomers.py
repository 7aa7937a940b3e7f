"""Stereoisomers from Python: StereoisomerOptions, StereoisomerRandomSource,
the iterator and the counts, against hand counts, the drug set and the ways a
Python random source can fail."""

import random
import subprocess
import sys
import textwrap

import pytest

import tarvex
from data_files import DRUGS

Molecule = tarvex.Molecule
Options = tarvex.StereoisomerOptions
Source = tarvex.StereoisomerRandomSource


def chain(centres):
    return "O" + "C(F)" * centres + "N"


def smiles_of(iterator):
    return [m.to_smiles() for m in iterator]


def test_options_construction_fields_and_repr():
    assert repr(Options()) == (
        "StereoisomerOptions(try_embedding=false, only_unassigned=true, max_isomers=1024, "
        "random_source=None, unique=true, only_stereo_groups=false)")
    options = Options(False, True, 0)
    assert options.max_isomers == 0 and repr(Options.default()) == repr(Options())
    with pytest.raises(TypeError):
        Options(1)
    with pytest.raises(OverflowError):
        options.max_isomers = -1
    with pytest.raises(OverflowError):
        options.max_isomers = 2**64
    assert options.max_isomers == 0
    marker = object()
    options.random_source = marker
    assert options.random_source is marker and "random_source=..." in repr(options)
    options.random_source = None
    assert options.random_source is None


@pytest.mark.parametrize("seed, shown", [
    (0, "IntegerSeed(0)"),
    (-42, "IntegerSeed(-42)"),
    (2**130 + 5, f"IntegerSeed({2**130 + 5})"),
    (True, "IntegerSeed(1)"),
])
def test_integer_seeds_of_any_size_and_sign(seed, shown):
    assert repr(Source.from_integer_seed(seed)) == f"StereoisomerRandomSource({shown})"


def test_random_source_constructors():
    with pytest.raises(TypeError):
        Source()
    with pytest.raises(TypeError):
        Source.from_integer_seed(1.5)
    assert repr(Source.from_random_bits(3)) == "StereoisomerRandomSource(RandomBits(..))"


@pytest.mark.parametrize("smiles, count, distinct", [
    ("CCO", 1, 1),
    ("CC(Cl)Br", 2, 2),
    ("CC(O)C(O)C", 4, 3),             # meso 2,3-butanediol once
    ("CC=CC=CC", 4, 3),               # EZ and ZE are one molecule
    ("CC1CCC(C)CC1", 4, 2),           # cis and trans
    ("C[C@H](O)[C@@H](C)O", 1, 1),    # nothing left unassigned
    ("CN=[N+]=[N-]", 1, 1),           # an azide is linear at its middle nitrogen
    ("CC=CC=C=C", 2, 2),              # only the double bond outside the allene
])
def test_counts_and_isomers_agree_with_hand_counts(smiles, count, distinct):
    molecule = Molecule.from_smiles(smiles)
    assert molecule.stereoisomer_count() == count
    isomers = smiles_of(molecule.enumerate_stereoisomers())
    assert len(isomers) == len(set(isomers)) == distinct
    for text in isomers:
        assert Molecule.from_smiles(text).stereoisomer_count() == 1
    every = Options(unique=False, max_isomers=0)
    assert len(smiles_of(molecule.enumerate_stereoisomers_with_options(every))) == count


def test_counts_read_only_the_scope_flags():
    molecule = Molecule.from_smiles(chain(70))
    assert molecule.stereoisomer_count() == 2**70
    for options in (Options(max_isomers=1), Options(unique=False), Options(try_embedding=True),
                    Options(random_source=Source.from_integer_seed(3))):
        assert molecule.stereoisomer_count_with_options(options) == 2**70
    specified = Molecule.from_smiles("C[C@H](O)[C@@H](C)CC")
    assert specified.stereoisomer_count() == 1
    assert specified.stereoisomer_count_with_options(Options(only_unassigned=False)) == 4
    assert specified.stereoisomer_count(only_unassigned=False) == 4
    assert specified.stereoisomer_count_with_options(
        Options(only_unassigned=False, only_stereo_groups=True)) == 1


def test_iterator_protocol_and_counting():
    iterator = Molecule.from_smiles("OC(F)C(F)C(F)N").enumerate_stereoisomers()
    assert iter(iterator) is iterator
    first = [next(iterator) for _ in range(3)]
    assert all(isinstance(m, Molecule) for m in first)
    assert repr(iterator) == "StereoisomerIterator(yielded_count=3)"
    assert len(list(iterator)) == 5 and iterator.yielded_count == 8
    assert iterator.next() is None and list(iterator) == [] and iterator.yielded_count == 8
    plain = Molecule.from_smiles("CCO").enumerate_stereoisomers()
    assert len(list(plain)) == 1 and plain.next() is None and plain.yielded_count == 1
    with pytest.raises(TypeError):
        Molecule.from_smiles("CCO").enumerate_stereoisomers_with_options(3)


def test_sampling_is_reproducible_and_without_repetition():
    molecule = Molecule.from_smiles(chain(2))
    three = Options(max_isomers=3)
    first = smiles_of(molecule.enumerate_stereoisomers_with_options(three))
    assert len(first) == len(set(first)) == 3
    assert smiles_of(molecule.enumerate_stereoisomers_with_options(three)) == first
    long_chain = Molecule.from_smiles(chain(12))
    seeded = Options(max_isomers=4, random_source=Source.from_integer_seed(42))
    negative = Options(max_isomers=4, random_source=Source.from_integer_seed(-42))
    assert (smiles_of(long_chain.enumerate_stereoisomers_with_options(seeded))
            == smiles_of(long_chain.enumerate_stereoisomers_with_options(negative)))
    # An int seeds Python's own generator afresh; one Random instance advances.
    # So does any other seed Python's generator takes: a float, bytes, a long str.
    for seed in (7, 1.5, b"seed", "x" * (1 << 20)):
        by_seed = Options(max_isomers=4, random_source=seed)
        assert (smiles_of(long_chain.enumerate_stereoisomers_with_options(by_seed))
                == smiles_of(long_chain.enumerate_stereoisomers_with_options(by_seed)))
    shared = Options(max_isomers=4, random_source=random.Random(7))
    assert (smiles_of(long_chain.enumerate_stereoisomers_with_options(shared))
            != smiles_of(long_chain.enumerate_stereoisomers_with_options(shared)))
    with pytest.raises(TypeError):
        long_chain.enumerate_stereoisomers_with_options(Options(max_isomers=4, random_source=[1]))


def test_random_bits_callback():
    molecule = Molecule.from_smiles(chain(2))
    calls = []

    def bits(count):
        calls.append(count)
        return random.Random(len(calls)).getrandbits(count)

    assert len(list(molecule.enumerate_stereoisomers_with_random_bits(Options(), bits))) == 4
    assert calls == []
    ignored = Options(max_isomers=2, random_source=Source.from_integer_seed(1))
    assert len(list(molecule.enumerate_stereoisomers_with_random_bits(ignored, bits))) == 2
    assert calls and set(calls) == {2}


@pytest.mark.parametrize("callback, cause", [
    (lambda n: (_ for _ in ()).throw(ValueError("no bits")), ValueError),
    (lambda n: -1, OverflowError),
    (lambda n: "x", TypeError),
    (3, TypeError),
])
def test_failing_random_sources_end_the_iterator_with_their_exception(callback, cause):
    iterator = Molecule.from_smiles(chain(2)).enumerate_stereoisomers_with_random_bits(
        Options(max_isomers=3), callback)
    with pytest.raises(tarvex.OperationError) as raised:
        next(iterator)
    error = raised.value
    assert error.kind == "Enumeration"
    assert str(error).startswith("random bit source failed for 2 centers: ")
    links = []
    link = error
    while link is not None:
        links.append(type(link))
        link = link.__cause__
    # The exception of the Python source is the run error's own cause.
    assert links == [tarvex.OperationError, tarvex.EnumerationRunError, cause]
    assert error.__cause__.domain == "stereoisomers" and error.__cause__.kind == "Enumeration"
    assert iterator.next() is None


def test_a_shared_source_that_raises_is_the_run_errors_cause():
    failing = Source.from_random_bits(lambda n: (_ for _ in ()).throw(ValueError("no bits")))
    iterator = Molecule.from_smiles(chain(2)).enumerate_stereoisomers_with_options(
        Options(max_isomers=3, random_source=failing))
    with pytest.raises(tarvex.OperationError) as raised:
        next(iterator)
    run_error = raised.value.__cause__
    assert type(run_error) is tarvex.EnumerationRunError
    assert type(run_error.__cause__) is ValueError and run_error.__cause__.__cause__ is None


def test_class_and_method_texts():
    assert tarvex.StereoisomerIterator.__doc__ == (
        "Lazy iterator over source-ordered stereoisomers.\n\n"
        "Construction performs the source-defined preprocessing and candidate\n"
        "discovery. Configuration application, uniqueness, optional embedding, and\n"
        "their errors are deferred until ``next()`` requests an output.")
    assert Source.__doc__ == (
        "Source-defined seed or shared random-bits provider.\n\n"
        "Cloning a seed does not share an advanced generator. Cloning a provider\n"
        "retains its identity and state without locking or drawing any bits.")
    assert Options.__doc__ == (
        "Writable configuration for stereoisomer enumeration and sampling.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.")
    assert tarvex.StereoisomerIterator.next.__doc__ == (
        "Return the next stereoisomer, or None when enumeration is exhausted.")
    assert tarvex.StereoisomerIterator.yielded_count.__doc__ == (
        "Number of stereoisomers already yielded by this iterator.")


def run_child(code, timeout=60):
    """Runs code in a child interpreter, whose Ctrl-C is the interpreter's
    own (a shell that starts the tests in the background ignores SIGINT)."""
    prelude = "import signal; signal.signal(signal.SIGINT, signal.default_int_handler)\n"
    return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(code)],
                          capture_output=True, text=True, timeout=timeout)


@pytest.mark.parametrize("values, yielded", [
    ("itertools.repeat(0)", 1),
    ("(4 * i for i in itertools.count())", 1),   # equal in the two bits that count
    ("itertools.cycle([2, 1])", 2),
])
def test_sources_that_keep_repeating_end_with_an_error(values, yielded):
    # Three of four configurations are asked for; these sources give no new
    # one after their first. Such an enumeration used to draw for ever.
    done = run_child(f"""
        import itertools, tarvex
        values = {values}
        iterator = tarvex.Molecule.from_smiles({chain(2)!r}).enumerate_stereoisomers_with_random_bits(
            tarvex.StereoisomerOptions(max_isomers=3), lambda count: next(values))
        isomers = []
        try:
            for isomer in iterator:
                isomers.append(isomer.to_smiles())
        except tarvex.OperationError as error:
            links, link = [], error
            while link is not None:
                links.append(type(link).__name__)
                link = link.__cause__
            print(len(isomers), len(set(isomers)), error.kind, *links)
            print(error)
        print(iterator.next())
    """)
    assert done.returncode == 0, done.stderr
    counts, message, after = done.stdout.splitlines()
    # Nothing from Python is hung on the chain: the source raised nothing.
    assert counts == (f"{yielded} {yielded} Enumeration "
                      "OperationError EnumerationRunError EnumerationError")
    assert message.startswith("random bit source failed for 2 centers: ")
    assert message.endswith(" draws in a row gave no new configuration")
    assert after == "None"


def test_a_source_returning_a_huge_integer_is_read_in_one_pass():
    # Only the low bits decide a configuration; an integer of megabytes was
    # once read 64 bits at a time, each step shifting the whole of it.
    done = run_child(f"""
        import itertools, tarvex
        counter = itertools.count()
        huge = 1 << (8 << 20)
        iterator = tarvex.Molecule.from_smiles({chain(2)!r}).enumerate_stereoisomers_with_random_bits(
            tarvex.StereoisomerOptions(max_isomers=3), lambda count: huge + next(counter))
        print(len(list(iterator)))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "3\n"


def test_keyboard_interrupt_in_the_random_source_propagates_as_itself():
    def interrupted(count):
        raise KeyboardInterrupt

    iterator = Molecule.from_smiles(chain(2)).enumerate_stereoisomers_with_random_bits(
        Options(max_isomers=3), interrupted)
    with pytest.raises(KeyboardInterrupt) as raised:
        next(iterator)
    assert raised.value.__cause__ is None and iterator.next() is None
    shared = Options(max_isomers=3, random_source=Source.from_random_bits(interrupted))
    with pytest.raises(KeyboardInterrupt):
        next(Molecule.from_smiles(chain(2)).enumerate_stereoisomers_with_options(shared))


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
def test_ctrl_c_while_the_random_source_runs_raises_keyboard_interrupt():
    done = run_child(f"""
        import os, subprocess, time, tarvex
        def slow(count):
            subprocess.Popen(["/bin/sh", "-c", f"kill -INT {{os.getpid()}}"]).wait()
            time.sleep(30)
            return 0
        iterator = tarvex.Molecule.from_smiles({chain(2)!r}).enumerate_stereoisomers_with_random_bits(
            tarvex.StereoisomerOptions(max_isomers=3), slow)
        try:
            next(iterator)
        except KeyboardInterrupt as interrupt:
            print("KeyboardInterrupt", interrupt.__cause__)
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "KeyboardInterrupt None\n"


def test_embedding_gives_every_isomer_a_conformer_of_its_own_handedness():
    isomers = list(Molecule.from_smiles("CC(Cl)Br").enumerate_stereoisomers(try_embedding=True))
    assert len(isomers) == 2 and len({isomer.to_smiles() for isomer in isomers}) == 2
    for isomer in isomers:
        [conformer] = isomer.to_builder().coordinates().conformers_3d
        rows = conformer.coordinates()
        assert len(rows) == 4
        # The centre (atom 1) is bonded to the other three at sane lengths.
        for other in (0, 2, 3):
            length = sum((rows[1][axis] - rows[other][axis]) ** 2 for axis in range(3)) ** 0.5
            assert 1.3 < length < 2.1


def test_forty_centres_yield_their_first_isomer_at_once():
    iterator = Molecule.from_smiles(chain(40)).enumerate_stereoisomers()
    first = next(iterator)
    assert first.stereoisomer_count() == 1 and iterator.yielded_count == 1


def test_drug_isomers_are_distinct_specified_and_bounded_by_the_count():
    lines = DRUGS.read_text().splitlines()
    checked = 0
    every = Options(only_unassigned=False, max_isomers=16)
    for line in lines[::97]:
        try:
            molecule = Molecule.from_smiles(line.split()[0])
        except Exception:
            continue
        count = molecule.stereoisomer_count_with_options(every)
        isomers = smiles_of(molecule.enumerate_stereoisomers_with_options(every))
        assert 1 <= len(isomers) == len(set(isomers)) <= min(count, 16)
        if count > 1:
            checked += 1
            assert all(Molecule.from_smiles(text).stereoisomer_count() == 1 for text in isomers)
    assert checked >= 30

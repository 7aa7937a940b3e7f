"""A failed allocation inside the binding raises MemoryError in the caller
and the interpreter goes on: lists of atom and bond views fail one Python
allocation at a time, the first allocation of each call up to past its last
one; and a table of entries of every kind runs out of address space under a
tight limit or meets a C heap with nothing left to give. Both run in a child
interpreter (the interpreter's own code is not proof against every failed
allocation, so the calls stay inside the binding)."""

import subprocess
import sys
import textwrap

import pytest

CHILD = textwrap.dedent("""
    import _testcapi
    import tarvex

    molecule = tarvex.Molecule.from_smiles("CC(=O)Nc1ccc(O)cc1")
    calls = {"atoms": molecule.atoms, "bonds": molecule.bonds}
    for name, call in calls.items():
        expected = len(call())
        outcomes = set()
        for n in range(60):
            _testcapi.set_nomemory(n, n + 1)
            try:
                made = call()
            except MemoryError:
                outcomes.add("MemoryError")
            else:
                outcomes.add("made" if len(made) == expected else "short")
            finally:
                _testcapi.remove_mem_hooks()
        print(name, sorted(outcomes))
""")


def test_failed_allocations_in_view_lists_raise_memory_error():
    run = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["atoms ['MemoryError', 'made']",
                                       "bonds ['MemoryError', 'made']"]


# Each entry runs until it has used up the room the child may grow by: the
# inputs are made first, then the address space is limited to what the child
# holds and 128 MB more. The steps of stereoisomer enumerations (counted,
# sampled from a seed, drawn from a Python source) run with every block the C
# heap can still give taken, so that the first allocation of the step fails,
# whichever it is: the configuration numbers' own come first. After each
# failure a small call must still work. (The rows before those have thrown
# in this thread already: the C++ runtime makes its per-thread exception
# record on the first throw.)
EXHAUSTION_CHILD = textwrap.dedent("""
    import ctypes, os, pickle, resource, tempfile
    import numpy
    import tarvex

    Molecule = tarvex.Molecule

    def until_exhausted(call):
        kept = []
        while True:
            kept.append(call())

    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]

    def with_c_heap_full(call):
        # The blocks are chained through their first word, to be freed after.
        head = None
        for size in (1 << 20, 1 << 12, 1 << 8, 1 << 4):
            while block := libc.malloc(size):
                ctypes.c_void_p.from_address(block).value = head
                head = block
        try:
            return call()
        finally:
            while head:
                following = ctypes.c_void_p.from_address(head).value
                libc.free(head)
                head = following

    huge = Molecule.from_smiles("C" * 400000)
    chain = Molecule.from_smiles("C" * 2000)
    flipping = Molecule.from_smiles("C" + "C(F)(Cl)" * 30)
    pair = Molecule.from_smiles("OC(F)C(F)N")
    placed = Molecule.from_smiles("C" * 200000)
    placed.add_3d_conformer_(numpy.zeros((200000, 3)))
    coordinates = placed.to_builder().coordinates()
    path = os.path.join(tempfile.mkdtemp(), "chain.sdf")
    with open(path, "w") as file:
        file.write(chain.to_sdf())
    dataset = tarvex.SdfDataset.open(path)
    long_text = "C" * (160 << 20)
    wide_bits = 1 << (8 * (160 << 20))
    counted = pair.enumerate_stereoisomers(unique=False)
    sampled = flipping.enumerate_stereoisomers(max_isomers=10**8)
    drawn = pair.enumerate_stereoisomers_with_random_bits(
        tarvex.StereoisomerOptions(max_isomers=3), lambda bits: 5)
    for steps in (counted, sampled):
        next(steps)
    rows = {
        "method starting an iterator": lambda: huge.enumerate_stereoisomers(),
        "keyword form and iterator steps":
            lambda: list(flipping.enumerate_stereoisomers(max_isomers=10**8)),
        "method without arguments": lambda: until_exhausted(chain.with_hydrogens),
        "pickling": lambda: until_exhausted(lambda: pickle.dumps(huge)),
        "attribute": lambda: until_exhausted(lambda: coordinates.conformers_3d),
        "subscript": lambda: until_exhausted(lambda: dataset[0]),
        "callback result": lambda: next(pair.enumerate_stereoisomers_with_random_bits(
            tarvex.StereoisomerOptions(max_isomers=3), lambda bits: wide_bits)),
        "constructor": lambda: tarvex.McsParameters(initial_seed=long_text),
        "counted step": lambda: with_c_heap_full(lambda: next(counted)),
        "sampled step": lambda: with_c_heap_full(lambda: next(sampled)),
        "drawn step": lambda: with_c_heap_full(lambda: next(drawn)),
    }

    with open("/proc/self/statm") as statm:
        held = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    resource.setrlimit(resource.RLIMIT_AS, (held + (128 << 20), resource.RLIM_INFINITY))
    for name, call in rows.items():
        try:
            call()
        except Exception as error:
            outcome = type(error).__name__
        else:
            outcome = "nothing raised"
        after = Molecule.from_smiles("CCO").with_hydrogens().num_atoms()
        print(f"{name}: {outcome}, then {after} atoms")
""")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc and RLIMIT_AS")
def test_every_kind_of_entry_raises_memory_error_when_memory_runs_out():
    run = subprocess.run([sys.executable, "-c", EXHAUSTION_CHILD], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr[-2000:]
    # The library's own random source turns any failure of a Python source
    # into its typed error.
    expected = {"callback result": "OperationError"}
    assert run.stdout.splitlines() == [
        f"{name}: {expected.get(name, 'MemoryError')}, then 9 atoms"
        for name in ["method starting an iterator", "keyword form and iterator steps",
                     "method without arguments", "pickling", "attribute", "subscript",
                     "callback result", "constructor", "counted step", "sampled step",
                     "drawn step"]]

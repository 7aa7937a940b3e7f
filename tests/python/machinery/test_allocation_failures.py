"""A Python allocation that fails inside the binding raises MemoryError in
the caller and the interpreter goes on: lists of atom and bond views fail
one allocation at a time, the first allocation of each call up to past its
last one, in a child interpreter (the interpreter's own code is not proof
against every failed allocation, so the calls stay inside the binding)."""

import subprocess
import sys
import textwrap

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

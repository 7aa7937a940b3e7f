"""Ctrl-C during a long SMILES write: the writer stops within moments and
the call raises KeyboardInterrupt, never a text cut short."""

import sys
import textwrap

import pytest

from ctrl_c import interrupted_run

# A million random SMILES of twenty thousand waters take hours; the limit on
# the address space makes a write the interrupt did not stop fail on the
# texts it gathers, in case the wait for the child did not end it first.
INTERRUPT_SCRIPT = textwrap.dedent("""
    import resource, signal, sys, tarvex
    # The interpreter's own Ctrl-C, as a terminal session has it.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    waters = tarvex.Molecule.from_smiles(".".join(["O"] * 20000))
    params = tarvex.RandomSmilesWriteParams(kekule=True)
    calls = {
        "to_random_smiles": lambda: waters.to_random_smiles(1_000_000, 7),
        "to_random_smiles_with_params":
            lambda: waters.to_random_smiles_with_params(1_000_000, 7, params),
    }
    print("running", flush=True)
    try:
        texts = calls[sys.argv[1]]()
        print("no KeyboardInterrupt", len(texts))
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    # The interpreter's handler is back, and the next write is whole.
    try:
        signal.raise_signal(signal.SIGINT)
        print("no KeyboardInterrupt after the write")
    except KeyboardInterrupt:
        print("KeyboardInterrupt after the write")
    print(waters.to_smiles() == ".".join(["O"] * 20000))
""")


@pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")
@pytest.mark.parametrize("method", ["to_random_smiles", "to_random_smiles_with_params"])
def test_ctrl_c_stops_a_long_write_with_keyboard_interrupt(method):
    code, out, err = interrupted_run(INTERRUPT_SCRIPT, method, timeout=30)
    assert code == 0, err[-2000:]
    assert out.splitlines() == ["KeyboardInterrupt", "KeyboardInterrupt after the write", "True"]

"""Ctrl-C as the interpreter has it: a long call stops early only on the main
thread with Python's own default SIGINT handler in place (KeyboardInterrupt,
or the partial result CIP labelling and embedding document); an ignored
SIGINT changes nothing, a program's own handler runs once the call is over,
and a call on another thread runs to its end while the main thread gets its
KeyboardInterrupt. Each case is a child signalled from outside a second
into a run of a few seconds. And a Ctrl-C pending while the module imports
NumPy raises what the handler raises, not an ImportError."""

import sys
import textwrap

import pytest

from ctrl_c import interrupted_run, interrupted_runs

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="needs POSIX signals")

# The child: argv[1] is the call, argv[2] how SIGINT is handled. Each call
# is made ready before "running" and gives a digest of its whole result. The
# child prints "KeyboardInterrupt" or "result <digest>", then how often the
# program's handler ran; a call on a thread prints what the main thread got
# while it waited, then the worker's outcome.
SCRIPT = textwrap.dedent("""
    import hashlib, signal, sys, threading, tarvex as tx

    def digest(*parts):
        return hashlib.sha256(repr(parts).encode()).hexdigest()[:16]

    def cyclic_peptide(sequence):
        sides = {"V": "C(C(C)C)", "O": "C(CCCN)", "L": "C(CC(C)C)", "K": "C(CCCCN)",
                 "Q": "C(CCC(N)=O)"}
        out = ""
        for k, code in enumerate(sequence):
            if code == "P":
                out += "N12CCCC2" if k == 0 else "N2CCCC2"
            else:
                out += ("N1" if k == 0 else "N") + sides[code]
            out += "C(=O)" if k < len(sequence) - 1 else "C1=O"
        return tx.Molecule.from_smiles(out)

    def rows(molecule):
        return [c.coordinates() for c in molecule.conformers_3d()]

    FULLERENE = ("c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9"
                 "c%10c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41")

    def tautomers():
        molecule = tx.Molecule.from_smiles("O=C1" + "CC(=O)" * 11 + "C1")
        return (lambda: molecule.enumerate_tautomers(max_tautomers=10**6, max_transforms=10**6),
                lambda found: digest(found.canonical_smiles(), str(found.status())))

    def substructure():
        # Every path of 15 atoms is tried, and none ends in a ring of seven.
        fullerene = tx.Molecule.from_smiles(FULLERENE)
        query = tx.parse_smarts("~".join(["*"] * 14) + "~*1~*~*~*~*~*~*~1")
        params = tx.SubstructMatchParams(max_matches=0, uniquify=False)
        return (lambda: fullerene.substruct_matches_with_params(query, params),
                lambda found: digest([m.atom_mapping() for m in found]))

    def mcs():
        inputs = [cyclic_peptide(s) for s in ("VOLPVOLPVOLPV", "VKLPQKLPVKLPQ")]
        return (lambda: tx.maximum_common_substructure(inputs, timeout=600),
                lambda found: digest(found.smarts, found.atom_count, found.completed))

    def cip():
        chain = tx.Molecule.from_smiles("C" + "[C@H](F)" * 1300)
        return (chain.with_cip_labels,
                lambda made: digest([made.atom(a).cip_descriptor()
                                     for a in range(made.num_atoms())], made.cip_computed()))

    def embedding():
        molecule = tx.Molecule.from_smiles(
            "C[S+](CC[C@H](N)C(=O)O)C[C@H]1O[C@@H](n2cnc3c(N)ncnc32)[C@H](O)[C@@H]1O")
        molecule = molecule.with_hydrogens()
        params = tx.EmbedParams.etkdg_v3()
        params.random_seed, params.num_threads = 42, 2
        return lambda: molecule.with_3d_conformers(500, params), lambda made: digest(rows(made))

    def stereoisomers():
        molecule = tx.Molecule.from_smiles("O" + "C(F)" * 10 + "N")
        options = tx.StereoisomerOptions(try_embedding=True)
        return (lambda: list(molecule.enumerate_stereoisomers_with_options(options)),
                lambda made: digest([(m.to_smiles(), rows(m)) for m in made]))

    def batch():
        return (lambda: tx.MoleculeBatch.from_smiles_list([FULLERENE] * 6000, n_jobs=2),
                lambda made: digest(len(made), made.to_smiles_list()[::997]))

    call, summary = globals()[sys.argv[1]]()
    handled = []
    disposition = sys.argv[2]
    if disposition == "ignored":
        signal.signal(signal.SIGINT, signal.SIG_IGN)
    elif disposition == "handler":
        signal.signal(signal.SIGINT, lambda number, frame: handled.append(number))
    else:
        # The interpreter's own Ctrl-C, as a terminal session has it: a shell
        # that starts the tests in the background ignores SIGINT.
        signal.signal(signal.SIGINT, signal.default_int_handler)
    print("running", flush=True)
    if disposition == "thread":
        outcome = []

        def work():
            try:
                outcome.append("result " + summary(call()))
            except BaseException as error:
                outcome.append("worker raised " + type(error).__name__)

        worker = threading.Thread(target=work)
        try:
            # The worker holds the interpreter lock for the length of its
            # call: the main thread gets the interrupt when it gets the lock
            # back, waiting for the thread to start or to end.
            worker.start()
            worker.join()
            print("no KeyboardInterrupt", flush=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
        worker.join()
        print(*outcome)
    else:
        try:
            print("result", summary(call()), flush=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
        print("handled", len(handled))
""")

# What Ctrl-C under Python's default handler gives: KeyboardInterrupt, or
# the labels and conformers found so far with the interruption line.
STOPPED = {
    "tautomers": None,
    "substructure": None,
    "mcs": None,
    "cip": "Interrupted, cancelling CIP label calculation",
    "embedding": "Interrupted, cancelling conformer generation",
    "stereoisomers": None,
    "batch": None,
}


@pytest.mark.parametrize("call", list(STOPPED))
def test_ctrl_c_stops_a_call_only_where_python_would_raise_keyboard_interrupt(call):
    dispositions = ["default", "ignored", "handler", "thread"]
    runs = [((call, "quiet"), False)] + [((call, d), True) for d in dispositions]
    # The labelling holds a gigabyte by the time it ends: two at a time.
    at_once = 2 if call == "cip" else None
    (code, out, err), *signalled = interrupted_runs(SCRIPT, runs, at_once=at_once)
    assert code == 0, err[-2000:]
    whole = out.splitlines()[0]
    assert whole.startswith("result ")
    outcomes = {}
    for disposition, (code, out, err) in zip(dispositions, signalled):
        assert code == 0, (disposition, err[-2000:])
        outcomes[disposition] = (out.splitlines(), err)

    lines, err = outcomes["default"]
    if STOPPED[call] is None:
        assert lines == ["KeyboardInterrupt", "handled 0"]
    else:
        assert lines[0].startswith("result ") and lines[0] != whole, lines
        assert STOPPED[call] in err
    # Ignored, the SIGINT changes nothing.
    assert outcomes["ignored"][0] == [whole, "handled 0"]
    # The program's handler runs once (after the call, which runs no Python
    # code), and the call runs to its end.
    assert outcomes["handler"][0] == [whole, "handled 1"]
    # Off the main thread the call runs to its end; the main thread gets the
    # KeyboardInterrupt.
    assert outcomes["thread"][0] == ["KeyboardInterrupt", whole]
    for disposition in ("ignored", "handler", "thread"):
        assert "Interrupted, cancelling" not in outcomes[disposition][1]
        assert "interrupted" not in outcomes[disposition][1]


NUMPY_SCRIPT = textwrap.dedent("""
    import _thread, operator, signal, sys, tarvex as tx
    assert "numpy" not in sys.modules
    if sys.argv[1] == "exit":
        signal.signal(signal.SIGINT, lambda number, frame: sys.exit(3))
    else:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "c1ccccc1"])
    print("running", flush=True)
    try:
        # The Ctrl-C is pending when the call starts: no Python code runs
        # between the two calls of map, so the call imports NumPy with it.
        list(map(operator.call, [_thread.interrupt_main, batch.dg_bounds_matrix_list]))
        print("no interrupt")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    except SystemExit as stop:
        print("SystemExit", stop.code)
    except ImportError as error:
        print("ImportError", error)
    print(type(batch.dg_bounds_matrix_list()[0]).__name__)
""")


@pytest.mark.parametrize("handler, raised", [("default", "KeyboardInterrupt"),
                                             ("exit", "SystemExit 3")])
def test_ctrl_c_during_the_first_import_of_numpy_raises_what_the_handler_raises(handler, raised):
    code, out, err = interrupted_run(NUMPY_SCRIPT, handler, send=False)
    assert code == 0, err[-2000:]
    assert out.splitlines() == [raised, "ndarray"]

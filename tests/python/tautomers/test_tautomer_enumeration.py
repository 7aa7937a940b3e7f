"""Tautomer enumeration from Python: the result's protocols, the limits and
their status, and the canonical choice among the stored entries."""

import subprocess
import sys
import textwrap

import pytest

import tarvex
from ctrl_c import interrupted_run

M = tarvex.Molecule.from_smiles
Status = tarvex.TautomerEnumerationStatus


def test_enumeration_lists_keys_and_molecules_in_one_order():
    source = M("CC(=O)CC(C)=O")
    before = source.to_smiles()
    found = source.enumerate_tautomers()
    assert source.to_smiles() == before
    keys = found.canonical_smiles()
    assert keys == sorted(keys) and "CC(=O)CC(C)=O" in keys and len(keys) == len(set(keys))
    assert len(found) == found.len() == len(keys) and bool(found) and not found.is_empty()
    assert found.status() is Status.Completed
    assert [m.to_smiles() for m in found] == keys
    assert [m.to_smiles() for m in found.iter()] == keys
    assert [(k, m.to_smiles()) for k, m in found.entries()] == list(zip(keys, keys))
    assert found.modified_atoms() == sorted(found.modified_atoms()) and found.modified_atoms()
    # Every tautomer enumerates back to the same set of keys.
    for molecule in found:
        assert molecule.enumerate_tautomers().canonical_smiles() == keys
    same = source.enumerate_tautomers_with_params(tarvex.TautomerParams(scorer=len))
    assert same.canonical_smiles() == keys


def test_indexing_and_get():
    found = M("CC(=O)CC(C)=O").enumerate_tautomers()
    n = len(found)
    assert found[-1].to_smiles() == found[n - 1].to_smiles()
    assert found[-n].to_smiles() == found[0].to_smiles()
    for index in (n, -n - 1):
        with pytest.raises(IndexError, match="index out of bounds"):
            found[index]
    with pytest.raises(TypeError):
        found["0"]
    assert found.get(n) is None and found.get(0).to_smiles() == found[0].to_smiles()
    with pytest.raises(OverflowError):
        found.get(-1)
    # A molecule handed out is a copy.
    taken = found[0]
    taken.add_hydrogens_()
    assert taken.num_atoms() > found[0].num_atoms()
    assert found[0].to_smiles() == found.canonical_smiles()[0]


LIMITS = [
    # params, status, at most this many entries
    (dict(), Status.Completed, 1000),
    (dict(max_tautomers=2), Status.MaxTautomersReached, 2),
    (dict(max_transforms=0), Status.MaxTransformsReached, 1),
    (dict(max_transforms=1), Status.MaxTransformsReached, 1),
]


@pytest.mark.parametrize("settings,status,most", LIMITS)
def test_limits_stop_the_run_with_their_status(settings, status, most):
    found = M("CC(=O)CC(C)=O").enumerate_tautomers_with_params(tarvex.TautomerParams(**settings))
    assert found.status() is status and 1 <= len(found) <= most
    assert M("CC(=O)CC(C)=O").enumerate_tautomers(**settings).canonical_smiles() == found.canonical_smiles()


def test_long_conjugated_systems_finish_within_the_limits():
    polyene = "O=C" + "C=C" * 30 + "C"
    found = M(polyene).enumerate_tautomers_with_params(tarvex.TautomerParams(max_tautomers=50))
    assert len(found) <= 50 and found.status() in (Status.Completed, Status.MaxTautomersReached,
                                                     Status.MaxTransformsReached)


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc and RLIMIT_AS")
def test_memory_follows_the_tautomers_kept_not_the_matches_tried():
    # A ring of eleven keto groups keeps 1,846 tautomers, each reached by
    # many routes: some 45,000 distinct edits are tried. Remembering each of
    # them in full once took about half a gigabyte; the run now fits in a
    # child allowed 300 MB more than it holds before the call.
    code = textwrap.dedent("""
        import resource, tarvex
        molecule = tarvex.Molecule.from_smiles("O=C1" + "CC(=O)" * 10 + "C1")
        with open("/proc/self/status") as status:
            held = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
        limit = (held + 300 * 1024) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        found = molecule.enumerate_tautomers(max_tautomers=10**6, max_transforms=10**6)
        print(len(found), found.status(), found.canonical_smiles()[0])
    """)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.split() == ["1846", "TautomerEnumerationStatus.Completed",
                                   "O=C1C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C=C(O)C1"]


INTERRUPT_SCRIPT = textwrap.dedent("""
    import resource, signal, sys, tarvex
    # The interpreter's own Ctrl-C, as a terminal session has it: a shell
    # that starts the tests in the background ignores SIGINT.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    # Fourteen keto groups: left alone the run takes minutes and gigabytes.
    molecule = tarvex.Molecule.from_smiles("O=C1" + "CC(=O)" * 14 + "C1")
    with open("/proc/self/status") as status:
        held = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
    limit = (held + 1024 * 1024) * 1024
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    print("running", flush=True)
    try:
        getattr(molecule, sys.argv[1])(max_tautomers=10**6, max_transforms=10**6)
        print("finished")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    print(signal.getsignal(signal.SIGINT) is signal.default_int_handler)
    print(len(tarvex.Molecule.from_smiles("CC(=O)CC(C)=O").enumerate_tautomers()))
""")


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc and RLIMIT_AS")
@pytest.mark.parametrize("method", ["enumerate_tautomers", "canonical_tautomer"])
def test_ctrl_c_stops_a_long_run_with_keyboard_interrupt(method):
    # Ctrl-C stops the run where it stands instead of after it, and the next
    # run is whole.
    code, out, err = interrupted_run(INTERRUPT_SCRIPT, method, timeout=30)
    assert code == 0, err[-2000:]
    whole = len(M("CC(=O)CC(C)=O").enumerate_tautomers())
    assert out.splitlines() == ["KeyboardInterrupt", "True", str(whole)]


def test_no_transform_leaves_the_source_alone():
    found = M("C1CCCCC1").enumerate_tautomers()
    assert found.canonical_smiles() == ["C1CCCCC1"] and found.status() is Status.Completed
    assert found.modified_atoms() == [] and found.modified_bonds() == []


def test_canonical_tautomer_of_an_enumeration():
    for form in ("CC(=O)C=C(C)O", "CC(=O)CC(C)=O"):
        found = M(form).enumerate_tautomers()
        assert found.canonical_tautomer().to_smiles() == "CC(=O)CC(C)=O"
        chosen = found.canonical_tautomer_with_params(tarvex.TautomerParams())
        assert chosen.to_smiles() == "CC(=O)CC(C)=O"
    with pytest.raises(TypeError):
        found.canonical_tautomer_with_params(tarvex.TautomerScoreParams())


def test_wrong_params_and_no_constructors():
    with pytest.raises(TypeError):
        M("CC(C)=O").enumerate_tautomers_with_params(tarvex.TautomerScoreParams())
    for cls in (tarvex.TautomerEnumeration, tarvex.TautomerProgress):
        with pytest.raises(TypeError):
            cls()


def test_a_callback_sees_the_input_and_a_snapshot_of_the_run():
    source = M("CC(=O)CC(C)=O")
    calls = []

    def watch(view, progress):
        calls.append((view, progress, progress.num_transforms(), len(progress),
                      [k for k, _ in progress.entries()]))
        return True

    found = source.enumerate_tautomers_with_params(tarvex.TautomerParams(callback=watch))
    assert found.canonical_smiles() == source.enumerate_tautomers().canonical_smiles()
    assert found.status() is Status.Completed and calls
    keys = found.canonical_smiles()
    for view, progress, transforms, length, seen in calls:
        # The input as the run sees it.
        assert type(view) is tarvex.TautomerMoleculeView and view.to_smiles() == "CC(=O)CC(C)=O"
        assert type(progress) is tarvex.TautomerProgress
        assert progress.status() is Status.Completed and 1 <= transforms <= 999
        assert seen == sorted(seen) and set(seen) <= set(keys) and "CC(=O)CC(C)=O" in seen
        # Kept past the call and the run, a snapshot answers as it did.
        assert (progress.num_transforms(), progress.len(), len(progress)) == (transforms, length, length)
        assert bool(progress) and not progress.is_empty()
        assert [k for k, _ in progress.entries()] == seen
        assert [v.to_smiles() for _, v in progress.entries()] == seen
        atoms = progress.modified_atoms()
        assert atoms == sorted(atoms) and set(atoms) <= set(found.modified_atoms())
        assert set(progress.modified_bonds()) <= set(found.modified_bonds())
    # Snapshots grow; entries hand out the same view objects every time.
    assert [c[3] for c in calls] == sorted(c[3] for c in calls) and calls[-1][3] > 1
    progress = calls[-1][1]
    first, second = progress.entries(), progress.entries()
    assert all(a[1] is b[1] for a, b in zip(first, second))
    owned = progress.to_owned()
    assert type(owned) is tarvex.TautomerProgress
    assert [(k, v.to_smiles()) for k, v in owned.entries()] == [(k, v.to_smiles()) for k, v in first]
    assert all(a[1] is not b[1] for a, b in zip(owned.entries(), first))
    assert (owned.status(), owned.num_transforms(), owned.modified_atoms(), owned.modified_bonds()) == (
        progress.status(), progress.num_transforms(), progress.modified_atoms(), progress.modified_bonds())
    # A view scored inside the callback keeps its own score.
    view = first[0][1]
    assert view.tautomer_score().total() == M(first[0][0]).tautomer_score().total()


class Unanswerable:
    def __bool__(self):
        raise ArithmeticError("no truth")


@pytest.mark.parametrize("answer,status", [
    (None, Status.Canceled), (0, Status.Canceled), ([], Status.Canceled), (False, Status.Canceled),
    ("go", Status.Completed), (1, Status.Completed),
])
def test_the_callback_answer_is_taken_by_its_truth(answer, status):
    calls = []
    params = tarvex.TautomerParams(callback=lambda view, progress: calls.append(1) or answer)
    found = M("CC(=O)CC(C)=O").enumerate_tautomers_with_params(params)
    assert found.status() is status
    if status is Status.Canceled:
        assert len(calls) == 1 and found.canonical_smiles() == ["CC(=O)CC(C)=O"]


def test_a_failing_callback_raises_its_own_exception_first():
    source = M("CC(=O)CC(C)=O")
    before = source.to_smiles()
    raised = ValueError("stop here")

    def failing(view, progress):
        raise raised

    def late_scorer(view):
        raise KeyError("not seen")

    for call in (lambda p: source.enumerate_tautomers_with_params(p),
                 lambda p: source.canonical_tautomer_with_params(p)):
        with pytest.raises(ValueError) as caught:
            call(tarvex.TautomerParams(callback=failing, scorer=late_scorer))
        assert caught.value is raised
    with pytest.raises(ArithmeticError, match="no truth"):
        source.enumerate_tautomers_with_params(
            tarvex.TautomerParams(callback=lambda view, progress: Unanswerable()))
    # Changing the parameter object from inside the run is refused, and the
    # refusal is what the call raises.
    params = tarvex.TautomerParams()
    params.set_callback(lambda view, progress: params.set_max_tautomers(3))
    with pytest.raises(RuntimeError):
        source.enumerate_tautomers_with_params(params)
    assert source.to_smiles() == before


def test_callbacks_are_not_called_without_an_application():
    calls = []
    record = lambda view, progress: calls.append(1) or True
    for smiles, settings, status in [("C1CCCCC1", {}, Status.Completed),
                                     ("CC(=O)CC(C)=O", dict(max_transforms=1), Status.MaxTransformsReached),
                                     ("CC(=O)CC(C)=O", dict(max_tautomers=1), Status.MaxTautomersReached)]:
        found = M(smiles).enumerate_tautomers_with_params(tarvex.TautomerParams(callback=record, **settings))
        assert found.status() is status
    assert calls == []

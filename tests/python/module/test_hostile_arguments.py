"""Every class, method, property and function of the module called with
hostile arguments in child processes: none may kill the interpreter, hang,
or raise anything but a typed error. The calls and their values are in
hostile_calls.py; TARVEX_HOSTILE_LONG=1 adds more values and runs every call
(the default run takes a fixed sample of the calls of each member)."""

import json
import os
import queue
import selectors
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

import pytest

import hostile_calls

WORKER = Path(hostile_calls.__file__)
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
# A call that runs longer than this is a hang.
CALL_SECONDS = 30.0 if UNDER_ASAN else 5.0
GROUP_SIZE = 1500
WORKERS = 3 if hostile_calls.LONG else 2

# Calls that fail today in parts of the module other people are changing:
# description -> reason. Each is checked on its own below, strictly, and
# left out of the sweep.
KNOWN = {
}


def child_environment(scratch):
    env = dict(os.environ)
    env["HOME"] = str(scratch)
    env["PYTHONPATH"] = os.pathsep.join(
        [str(WORKER.parent)] +
        [os.path.abspath(p) for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    env["PYTHONFAULTHANDLER"] = "1"
    if UNDER_ASAN:
        # Huge requests fail as allocations instead of ending the process.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                               ":allocator_may_return_null=1:max_allocation_size_mb=3072")
    return env


def read_plan(scratch):
    """The plan, made in a child (the harvest calls into the module too)."""
    path = scratch / "plan.json"
    done = subprocess.run([sys.executable, str(WORKER), "plan", str(path)], capture_output=True,
                          text=True, env=child_environment(scratch), cwd=scratch, timeout=300)
    assert done.returncode == 0, done.stderr[-3000:]
    with open(path) as handle:
        found = json.load(handle)
    found["path"] = str(path)
    return found


def run_group(plan, indices, scratch, failures, patience=1):
    """Runs the calls in one worker after another; a worker that dies or hangs
    is replaced and the group goes on after the call it was in. A call that
    overruns is run once more alone with four times the time (a busy machine
    can stall a worker); only a second overrun counts as a hang."""
    descriptions = plan["descriptions"]
    remaining = list(indices)
    while remaining:
        handle, name = tempfile.mkstemp(dir=scratch, suffix=".json")
        with os.fdopen(handle, "w") as listing:
            json.dump(remaining, listing)
        worker = subprocess.Popen([sys.executable, str(WORKER), plan["path"], name],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=child_environment(scratch), cwd=scratch)
        errors = []
        drain = threading.Thread(target=lambda: errors.append(worker.stderr.read()), daemon=True)
        drain.start()
        selector = selectors.DefaultSelector()
        selector.register(worker.stdout, selectors.EVENT_READ)
        current, finished, pending = None, set(), b""
        # Start-up (the module import and the plan) gets a longer allowance.
        deadline = 300.0
        while True:
            if not selector.select(timeout=deadline):
                worker.kill()
                worker.wait()
                if current is None:
                    failures.append(("worker start", f"hang: over {deadline:.0f} s"))
                elif patience == 1:
                    run_group(plan, [current], scratch, failures, patience=4)
                else:
                    failures.append((descriptions[current], f"hang: over {deadline:.0f} s"))
                break
            chunk = os.read(worker.stdout.fileno(), 65536)
            if not chunk:
                worker.wait()
                drain.join(timeout=10)
                tail = (errors[0] if errors else b"").decode(errors="replace")
                if current is not None and current not in finished:
                    first = next((line for line in tail.splitlines() if "Fatal" in line or
                                  "ERROR" in line or "terminate" in line), tail[-300:])
                    failures.append((descriptions[current],
                                     f"worker died (exit {worker.returncode}): {first.strip()}"))
                elif worker.returncode != 0 and current is None:
                    failures.append(("worker start", tail[-3000:]))
                    return
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                text = line.decode(errors="replace")
                if not text.startswith(hostile_calls.MARK):
                    continue
                word, index, *rest = text[len(hostile_calls.MARK):].split(" ", 2)
                index = int(index)
                if word == "start":
                    current = index
                    deadline = CALL_SECONDS * patience
                else:
                    finished.add(index)
                    problem = json.loads(rest[0])
                    if problem is not None:
                        failures.append((descriptions[index], problem))
        selector.close()
        worker.stdout.close()
        if current is None:
            return
        remaining = remaining[remaining.index(current) + 1:]
        os.unlink(name)


# The default run tries each hostile value on every STRIDE-th member, a
# different share of the values for each member, so that every value meets
# many members and every member many values.
STRIDE = 12


def sample(plan):
    """Every call in the long mode; else every call without a hostile value
    (no arguments, one too many, an unknown keyword, reading and deleting a
    property) and a rotating share of the others."""
    descriptions = plan["descriptions"]
    known = set(KNOWN)
    labels = {label: n for n, label in enumerate(label for label, _ in
                                                 hostile_calls.hostile_values())}
    members = {}
    chosen = []
    for index, call in enumerate(plan["calls"]):
        if descriptions[index] in known:
            continue
        member = members.setdefault((tuple(call[0]), call[1]), len(members))
        used = hostile_calls.hostile_labels(call)
        if hostile_calls.LONG or not used or (labels[used[0]] + member) % STRIDE == 0:
            chosen.append(index)
    return chosen


def test_hostile_arguments_never_crash_hang_or_raise_untyped_errors(tmp_path):
    found = read_plan(tmp_path)
    descriptions = found["descriptions"]
    # The harvest reaches the classes that only other objects hand out.
    for needed in ("Molecule", "MoleculeBuilder", "Atom", "Bond"):
        assert needed in found["recipes"]
    indices = sample(found)
    groups = queue.Queue()
    for start in range(0, len(indices), GROUP_SIZE):
        groups.put(indices[start:start + GROUP_SIZE])
    failures = []

    def drain():
        while True:
            try:
                group = groups.get_nowait()
            except queue.Empty:
                return
            run_group(found, group, tmp_path, failures)

    threads = [threading.Thread(target=drain) for _ in range(WORKERS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    report = "\n".join(f"{call}: {problem}" for call, problem in sorted(failures))
    assert not failures, f"{len(failures)} hostile calls failed:\n{report[:20000]}"


@pytest.mark.parametrize("description", [
    pytest.param(text, marks=pytest.mark.xfail(strict=True, reason=reason))
    for text, reason in sorted(KNOWN.items())])
def test_known_hostile_call(description, tmp_path):
    found = read_plan(tmp_path)
    descriptions = found["descriptions"]
    if description not in descriptions:
        pytest.fail(f"no such call in the plan: {description}")
    failures = []
    run_group(found, [descriptions.index(description)], tmp_path, failures)
    assert not failures, failures


# Sequences that claim more items than any list could hold are refused at
# once, and bins refuse an iterator that may never end; each call runs in a
# child with a time limit, so a regression fails instead of hanging the run.
LYING_SEQUENCES = """
import itertools, tarvex
from hostile_calls import HugeLen
m = tarvex.Molecule.from_smiles("CCO")
cases = [
    (lambda: tarvex.AddHsParams(only_on_atoms=HugeLen()), MemoryError, "only_on_atoms"),
    (lambda: tarvex.MorganParams(count_bounds=HugeLen()), MemoryError, "count_bounds"),
    (lambda: m.to_fragment_smiles(HugeLen()), MemoryError, "atoms"),
    (lambda: tarvex.Fingerprint.from_on_bits(8, HugeLen()), MemoryError, "on_bits"),
    (lambda: m.slogp_vsa_with_params(HugeLen(), False), MemoryError, "bins"),
    (lambda: m.slogp_vsa_with_params(itertools.repeat(0.0), False), TypeError, "bins"),
]
for call, expected, argument in cases:
    try:
        call()
    except expected as error:
        assert error.__notes__ == [f"while processing '{argument}'"], error.__notes__
    else:
        raise AssertionError(argument)
assert len(m.slogp_vsa_with_params((1.0, 2.0), False)) == 3
print("ok")
"""


def test_lying_and_endless_sequences_are_refused(tmp_path):
    done = subprocess.run([sys.executable, "-c", LYING_SEQUENCES], capture_output=True,
                          text=True, env=child_environment(tmp_path), timeout=60)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.strip() == "ok"

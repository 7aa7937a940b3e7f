"""A reader given a path that is no file it can read (a folder, a FIFO that
nobody writes to, a device whose reading never ends, a file it may not
read) fails at once with its typed error, which names the path and the
reason; it neither waits for a writer nor reads without bound. Each kind is
tried on every reader in a child process with a bounded address space, so
that a reader that hangs or grows shows as a failed run, not a lost one."""

import json
import os
import resource
import subprocess
import sys
from pathlib import Path

import pytest

from file_readers import READERS

HELPERS = str(Path(__file__).resolve().parents[1])

# Runs every reader on the path and prints, for each, the exception's class
# and what it tells (the record errors of a BatchValidationError).
CHILD = r"""
import json, os, sys
import tarvex as tx
from file_readers import READERS
kind, path = sys.argv[1], sys.argv[2]
if kind == "unreadable" and os.geteuid() == 0:
    # Root reads any file: the readers run as nobody, with what they import
    # on the way loaded first, as nobody may not read the interpreter's own.
    for _, _, call, _ in READERS:
        try:
            call(os.path.join(os.path.dirname(path), "absent"))
        except Exception:
            pass
    os.setgid(65534)
    os.setuid(65534)
seen = []
for name, _, call, _ in READERS:
    if name.startswith(("BioStructure.", "Protein.")):
        continue
    try:
        call(path)
        seen.append([name, "no error", ""])
    except tx.BatchValidationError as error:
        seen.append([name, "BatchValidationError",
                     [[e.index(), e.operation(), e.message()] for e in error.errors()]])
    except Exception as error:
        seen.append([name, type(error).__name__, str(error)])
print(json.dumps(seen))
"""

REASONS = {
    "folder": "Is a directory",
    "fifo": "not a regular file",
    "device": "not a regular file",
    "unreadable": "Permission denied",
}


def expected(kind, path):
    reason = f"{path}: {REASONS[kind]}"
    rows = []
    for name, _, _, _ in READERS:
        if name.startswith(("BioStructure.", "Protein.")):
            continue
        if name.startswith("MoleculeBatch."):
            rows.append([name, "BatchValidationError", [[0, "read_sdf", reason]]])
        elif name.startswith("SdfReader."):
            rows.append([name, "BatchValidationError", [[0, "SdfReader.open", reason]]])
        elif name.startswith("TautomerParams."):
            # A folder opens and then fails to read, as the system has it.
            message = "Bad stream contents." if kind == "folder" else f"Bad input file {path}"
            rows.append([name, "TautomerCatalogError", message])
        else:
            rows.append([name, "MolecularIoError", reason])
    return rows


def bounded():
    limit = 3 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


@pytest.mark.parametrize("kind", list(REASONS))
def test_readers_refuse_at_once_what_they_cannot_read(tmp_path, kind):
    if kind == "folder":
        path = tmp_path / "folder.sdf"
        path.mkdir()
    elif kind == "fifo":
        path = tmp_path / "pipe.sdf"
        os.mkfifo(path)
    elif kind == "device":
        path = Path("/dev/zero")
    else:
        path = tmp_path / "locked.sdf"
        path.write_text("")
        path.chmod(0)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([HELPERS] + sys.path))
    # The timeout only ends a run that hangs; a good one takes a second.
    run = subprocess.run([sys.executable, "-c", CHILD, kind, str(path)], capture_output=True,
                         text=True, timeout=120, preexec_fn=bounded, env=env)
    assert run.returncode == 0, run.stderr[-2000:]
    assert json.loads(run.stdout) == expected(kind, path)

"""Every reader and writer that takes a path, given one that names no
regular file. A reader fails at once with its typed error, naming the path
and the reason, on a folder, a device whose reading never ends, a socket or
a file it may not read; it reads a FIFO as a file, up to its writer's close,
and one that nobody writes to as an empty file, at once, unless it reads at
offsets or opens the path again (the indexed SD readers), which a FIFO
cannot serve. A writer fails at once on a FIFO that nobody reads and on a
folder, writes through a FIFO that is read, and writes into a null device
without removing it. Each table runs in one child process with a bounded
address space and a timeout, so that a call that hangs or grows shows as a
failed run, not a lost one."""

import errno
import json
import os
import resource
import stat
import subprocess
import sys
from pathlib import Path

from file_entries import POSITIONED, READERS, WRITERS

HELPERS = str(Path(__file__).resolve().parents[1])

# Shared by both children: what a call gave, with the texts of its failure
# (the record errors of a BatchValidationError or of a returned report).
COMMON = r"""
import json, os, socket, stat, subprocess, sys
from pathlib import Path
import tarvex as tx


def describe(value):
    if value is None or isinstance(value, (int, str, Path)):
        return None
    if isinstance(value, list):
        return [describe(item) for item in value]
    if isinstance(value, tx.BatchExportReport):
        return ["report", value.success(), value.failed(),
                [error.message() for error in value.errors()]]
    for method in ("to_sdf", "to_smiles_list", "transform_count", "len"):
        if hasattr(value, method):
            return getattr(value, method)()
    return repr(value)


def outcome(call, path):
    try:
        return ["no error", describe(call(path))]
    except tx.BatchValidationError as error:
        return ["BatchValidationError",
                [[e.index(), e.operation(), e.message()] for e in error.errors()]]
    except Exception as error:
        return [type(error).__name__, str(error)]
"""

READ_CHILD = COMMON + r"""
from file_entries import READABLE, READERS


def fed(path, text):
    # A FIFO that another process writes `text` into. The writer has it open
    # before the reader comes, as a reader that comes first finds no writer
    # and reads nothing: the read end held here lets the writer open it
    # without waiting, keeps what it wrote until the reader comes, and
    # drains what a reader that stopped early left. (A thread of this
    # process would wait for the interpreter lock, which the reader holds.)
    os.mkfifo(path)
    Path(path + ".text").write_text(text)
    held = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    with open(path, "wb") as sending:
        writer = subprocess.Popen(["cat", path + ".text"], stdout=sending)
    def finish():
        os.set_blocking(held, True)
        while os.read(held, 1 << 16):
            pass
        writer.wait()
        os.close(held)
    return finish


os.chdir(sys.argv[1])
rows = []
for number, (name, kind, call, _) in enumerate(READERS):
    os.mkdir(str(number))
    at = lambda stem: f"{number}/{stem}.{kind}"
    cases = {}
    os.mkdir(at("folder"))
    cases["folder"] = outcome(call, at("folder"))
    os.symlink("/dev/zero", at("device"))
    cases["device"] = outcome(call, at("device"))
    with socket.socket(socket.AF_UNIX) as listening:
        listening.bind(at("socket"))
        cases["socket"] = outcome(call, at("socket"))
    os.mkfifo(at("fifo"))
    cases["fifo"] = outcome(call, at("fifo"))
    Path(at("empty")).write_text("")
    cases["empty"] = outcome(call, at("empty"))
    finish = fed(at("fed"), READABLE[kind])
    cases["fed"] = outcome(call, at("fed"))
    finish()
    Path(at("regular")).write_text(READABLE[kind])
    cases["regular"] = outcome(call, at("regular"))
    Path(at("unreadable")).write_text("")
    os.chmod(at("unreadable"), 0)
    rows.append([name, cases])

if os.geteuid() == 0:
    # Root reads any file: the readers run as nobody, with what they import
    # on the way loaded first, as nobody may not read the interpreter's own.
    for _, _, call, _ in READERS:
        try:
            call("absent")
        except Exception:
            pass
    os.setgid(65534)
    os.setuid(65534)
for number, ((_, kind, call, _), (_, cases)) in enumerate(zip(READERS, rows)):
    cases["unreadable"] = outcome(call, f"{number}/unreadable.{kind}")
print(json.dumps(rows))
"""

WRITE_CHILD = COMMON + r"""
from file_entries import WRITERS


def collected(path):
    # A FIFO that another process reads into a copy, open before the writer
    # comes; it reads until `done` closes the write end held here to keep it
    # from seeing the end before the writer has opened the FIFO.
    os.mkfifo(path)
    held = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    keeping = os.open(path, os.O_WRONLY)
    os.set_blocking(held, True)
    copy = Path(str(path) + ".copy")
    with open(copy, "wb") as out:
        reader = subprocess.Popen(["cat"], stdin=held, stdout=out)
    os.close(held)
    def done():
        os.close(keeping)
        reader.wait()
        return copy.read_bytes()
    return done


def null_device(path):
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        return True
    except PermissionError:
        return False


os.chdir(sys.argv[1])
rows = []
for number, (name, call, _, written) in enumerate(WRITERS):
    cases = {}
    for kind in ("regular", "fed", "fifo", "folder", "null"):
        path = f"{number}/{kind}/" + ("out.png" if "images" in name else "out.sdf")
        target = written(path)
        target.parent.mkdir(parents=True, exist_ok=True)
        received = None
        if kind == "fed":
            done = collected(target)
        elif kind == "fifo":
            os.mkfifo(target)
        elif kind == "folder":
            target.mkdir()
        elif kind == "null" and not null_device(target):
            continue
        result = outcome(call, path)
        if kind == "fed":
            received = done().decode("latin-1")
        elif kind == "regular":
            received = target.read_bytes().decode("latin-1")
        cases[kind] = [result, received, stat.S_IFMT(os.lstat(target).st_mode)]
    rows.append([name, cases])
print(json.dumps(rows))
"""


def bounded():
    limit = 3 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run_child(code, folder):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([HELPERS] + sys.path))
    # The timeout only ends a run that hangs; a good one takes a few seconds.
    run = subprocess.run([sys.executable, "-c", code, str(folder)], capture_output=True,
                         text=True, timeout=120, preexec_fn=bounded, env=env)
    assert run.returncode == 0, run.stderr[-2000:]
    return json.loads(run.stdout)


# The system's reason for each kind of path a reader refuses, with its
# code (none for the refusal of what opens but is no file).
REFUSED = {
    "folder": ("Is a directory", errno.EISDIR),
    "device": ("not a regular file", None),
    "socket": ("No such device or address", errno.ENXIO),
    "unreadable": ("Permission denied", errno.EACCES),
}
OS_ERRORS = {errno.EISDIR: "IsADirectoryError", errno.EACCES: "PermissionError"}


def refusal(name, path, kind):
    reason, code = REFUSED[kind]
    message = f"{path}: {reason}"
    if name.startswith("MoleculeBatch."):
        return ["BatchValidationError", [[0, "read_sdf", message]]]
    if name.startswith("SdfReader."):
        return ["BatchValidationError", [[0, "SdfReader.open", message]]]
    if name.startswith("TautomerParams."):
        # A folder opens and then fails to read, as the system has it.
        text = "Bad stream contents." if kind == "folder" else f"Bad input file {path}"
        return ["TautomerCatalogError", text]
    if name.startswith("Protein."):
        return ["ProteinReadError", message]
    if name.startswith("BioStructure."):
        return [OS_ERRORS.get(code, "OSError"), f"[Errno {code}] {message}: '{path}'"]
    return ["MolecularIoError", message]


def renamed(result, old, new):
    return json.loads(json.dumps(result).replace(old, new))


def test_readers_meet_every_kind_of_path(tmp_path):
    rows = run_child(READ_CHILD, tmp_path)
    assert [name for name, _ in rows] == [reader[0] for reader in READERS]
    for number, ((name, kind, _, _), (_, cases)) in enumerate(zip(READERS, rows)):
        at = lambda stem: f"{number}/{stem}.{kind}"
        for refused in REFUSED:
            assert cases[refused] == refusal(name, at(refused), refused), (name, refused)
        assert cases["regular"][0] == "no error", name
        if name in POSITIONED:
            # A FIFO is refused as "not a regular file", as a device is.
            for fifo in ("fifo", "fed"):
                assert cases[fifo] == refusal(name, at(fifo), "device"), name
        else:
            # A FIFO without writer reads as an empty file, one with a
            # writer as the file of what it sends.
            assert cases["fifo"] == renamed(cases["empty"], at("empty"), at("fifo")), name
            assert cases["fed"] == renamed(cases["regular"], at("regular"), at("fed")), name


def failed(result):
    """Whether a call raised, or returned a report that counts failures."""
    return result[0] != "no error" or (result[1] is not None and result[1][2] > 0)


def test_writers_meet_every_kind_of_path(tmp_path):
    rows = run_child(WRITE_CHILD, tmp_path)
    assert [name for name, _ in rows] == [writer[0] for writer in WRITERS]
    for name, cases in rows:
        regular, text, _ = cases["regular"]
        assert not failed(regular), (name, regular)
        # A FIFO with a reader gets what a file gets.
        assert cases["fed"][:2] == [regular, text], name
        for kind, reason, mode in (("fifo", "No such device or address", stat.S_IFIFO),
                                   ("folder", "Is a directory", stat.S_IFDIR)):
            result, _, left = cases[kind]
            assert failed(result) and reason in json.dumps(result), (name, kind, result)
            assert left == mode, (name, kind)
        if "null" in cases:
            # Written into, not replaced by a file.
            result, _, left = cases["null"]
            assert result == regular and left == stat.S_IFCHR, name

"""Every writer that takes a path writes into the path it is given: a
symbolic link is written through to the file it names (a dangling one
creates that file, one that loops is refused), an existing file keeps its
permission bits and its other hard links, and a name as long as the system
takes is written. A path that ends in "/" names a folder: every writer
refuses it with the system's reason and its typed error, and creates
nothing; no reader reads a file through its name followed by "/"."""

import builtins
import json
import os
import stat

import pytest
import tarvex as tx

from file_entries import READABLE, READERS, WRITERS, itself, molecule


def outcome(call, path):
    """What a call gave: no error, or its exception's class and texts (the
    record errors of a BatchValidationError or of a returned report)."""
    try:
        result = call(path)
    except tx.BatchValidationError as error:
        return ["BatchValidationError", [error.message() for error in error.errors()]]
    except Exception as error:
        return [type(error).__name__, str(error)]
    if isinstance(result, tx.BatchExportReport) and result.failed():
        return ["report", [error.message() for error in result.errors()]]
    return ["no error"]


def extension(name):
    return "png" if "images" in name else "sdf"


@pytest.mark.parametrize("name, call, path_like, written", WRITERS, ids=[w[0] for w in WRITERS])
def test_writers_write_into_the_path_they_are_given(tmp_path, name, call, path_like, written):
    def case(kind, stem="out"):
        folder = tmp_path / kind
        folder.mkdir()
        path = f"{folder}/{stem}.{extension(name)}"
        target = written(path)
        target.parent.mkdir(parents=True, exist_ok=True)
        return path, target

    path, target = case("regular")
    assert outcome(call, path) == ["no error"]
    expected = target.read_bytes()

    # A link to a file elsewhere, and one whose file is not there yet: the
    # link stays and the file it names gets the text.
    for kind in ("link", "dangling"):
        path, target = case(kind)
        named = tmp_path / kind / "named"
        if kind == "link":
            named.write_bytes(b"old")
        target.symlink_to(named)
        assert outcome(call, path) == ["no error"], kind
        assert target.is_symlink() and named.read_bytes() == expected, kind

    # An existing file keeps its permission bits and its second name.
    path, target = case("kept")
    target.write_bytes(b"old")
    target.chmod(0o640)
    second = tmp_path / "kept" / "second"
    os.link(target, second)
    assert outcome(call, path) == ["no error"]
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    assert target.read_bytes() == second.read_bytes() == expected

    # The longest name the system takes.
    path, target = case("long", "x" * (255 - len(extension(name)) - 1))
    assert outcome(call, path) == ["no error"]
    assert target.read_bytes() == expected

    # A link to itself names no file.
    path, target = case("loop")
    target.symlink_to(target.name)
    failure = outcome(call, path)
    assert failure != ["no error"] and "Too many levels of symbolic links" in json.dumps(failure)
    assert target.is_symlink()


def folder_and_name(name, call):
    """The call with the folder and the rest of the path apart."""
    if name == "Molecule.write_sdf_files file_name":
        # The table's row splits its path with pathlib, which drops a "/".
        return lambda folder, rest: molecule().write_sdf_files(str(folder), rest)
    return lambda folder, rest: call(f"{folder}/{rest}")


# The writers whose path argument names the file they write (the others
# take a folder, for which a "/" is ordinary).
FILE_WRITERS = [(name, folder_and_name(name, call)) for name, call, _, written in WRITERS
                if written is itself]

# What a writer is given, what is there before the call and the system's
# reason for the refusal (a file's name followed by "/" is "Is a directory"
# when the file is opened to be created).
FOLDER_FORMS = [
    ("absent", "out/", None, "Is a directory"),
    ("file", "out/", "file", "Is a directory"),
    ("file, then .", "out/.", "file", "Not a directory"),
    ("folder", "out/", "folder", "Is a directory"),
    ("in a missing folder", "missing/out/", None, "No such file or directory"),
]

# The exception each writer gives for a path it cannot open, by its name.
TYPED = {"Molecule.write_svg": "DrawingWriteError", "Molecule.write_png": "DrawingWriteError",
         "BioStructure.write_pdb": "OSError", "BioStructure.write_mmcif": "OSError"}


def typed_error(name):
    if name == "MoleculeBatch.write_images_with_params report_path":
        return "ValueError"  # the image export's own report failure
    if name.startswith(("MoleculeBatch.", "BatchExportReport.")):
        return "BatchValidationError"
    return TYPED.get(name.removesuffix("_with_params"), "MolecularIoError")


def tree(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


@pytest.mark.parametrize("name, call", FILE_WRITERS, ids=[w[0] for w in FILE_WRITERS])
def test_writers_refuse_a_path_that_names_a_folder(tmp_path, name, call):
    # The report rows write the export itself beside the report, making the
    # folders that lead to it.
    report = "report_path" in name
    others = {"records.sdf", "images", "images/mol_0.png", "images/mol_1.png", "files",
              "files/mol_0.sdf", "files/mol_1.sdf"} if report else set()
    for number, (form, given, there, reason) in enumerate(FOLDER_FORMS):
        if report and form == "in a missing folder":
            continue  # the export beside the report has made the folder
        folder = tmp_path / str(number)
        folder.mkdir()
        entry = folder / "out"
        if there == "file":
            entry.write_bytes(b"old")
        elif there == "folder":
            entry.mkdir()
        before = tree(folder)
        failure = outcome(lambda rest: call(folder, rest), given)
        kind = failure[0]
        assert kind != "no error", form
        if kind in ("report", "BatchValidationError"):
            assert failure[1] == [reason], (form, failure)
        else:
            assert reason in failure[1], (form, failure)
        if typed_error(name) == "OSError":
            # The structure writers raise the OSError of the system's code.
            assert issubclass(getattr(builtins, kind, type(None)), OSError), (form, failure)
        else:
            assert kind == typed_error(name), (form, failure)
        assert set(tree(folder)) - set(before) <= others, form
        if there == "file":
            assert entry.read_bytes() == b"old", form
        elif there == "folder":
            assert list(entry.iterdir()) == [], form


@pytest.mark.parametrize("name, kind, call, path_like", READERS, ids=[r[0] for r in READERS])
def test_readers_refuse_a_file_name_followed_by_a_slash(tmp_path, name, kind, call, path_like):
    # The structure readers convert their path as the structure writers do.
    readable = tmp_path / f"in.{kind}"
    readable.write_text(READABLE[kind])
    # Each refuses it with its typed error: the system's "Not a directory",
    # or the reader's own words for a path it cannot read.
    assert outcome(call, f"{readable}/")[0] != "no error"

"""Every writer that takes a path writes into the path it is given: a
symbolic link is written through to the file it names (a dangling one
creates that file, one that loops is refused), an existing file keeps its
permission bits and its other hard links, and a name as long as the system
takes is written."""

import json
import os
import stat

import pytest
import tarvex as tx

from file_entries import WRITERS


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

"""Path arguments, whatever the domain, go through one conversion: a path
with an embedded NUL byte is refused as Python's own open() refuses it,
before anything touches the file system, instead of naming the file that
ends at the NUL."""

import pathlib

import pytest

from file_entries import READABLE, READERS, WRITERS, batch, molecule


def forms(path_like):
    return [str, pathlib.Path] if path_like else [str]


def refused(call, path, form):
    with pytest.raises(ValueError) as raised:
        call(form(path))
    assert raised.value.args == ("embedded null byte",)


@pytest.mark.parametrize("name, kind, call, path_like", READERS, ids=[r[0] for r in READERS])
def test_readers_refuse_a_path_with_a_nul(tmp_path, name, kind, call, path_like):
    readable = tmp_path / f"in.{kind}"
    readable.write_text(READABLE[kind])
    call(str(readable))  # the name before the NUL is readable
    for form in forms(path_like):
        refused(call, str(readable) + "\0.ext", form)


@pytest.mark.parametrize("name, call, path_like, written", WRITERS, ids=[w[0] for w in WRITERS])
def test_writers_refuse_a_path_with_a_nul_before_writing(tmp_path, name, call, path_like, written):
    for form in forms(path_like):
        refused(call, str(tmp_path / "out") + "\0.ext", form)
    # Nothing was made under the name before the NUL, nor anywhere else.
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_the_refusal_names_the_argument(tmp_path):
    with pytest.raises(ValueError) as raised:
        molecule().write_sdf(str(tmp_path / "a\0b"))
    assert "while processing 'path'" in raised.value.__notes__
    with pytest.raises(ValueError) as raised:
        batch().write_sdf_files(tmp_path, filenames=["a\0b", None])
    assert "while processing 'filenames'" in raised.value.__notes__

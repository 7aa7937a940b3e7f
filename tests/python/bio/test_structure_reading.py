"""Reading structures from text and from paths: format choice by content,
suffix and argument, the source name, and the typed errors of bad
arguments and bad input."""

import os
import pathlib

import pytest
import tarvex

import data_files
from bio_fixtures import entry_text, models_text

S = tarvex.BioStructure
F = tarvex.BioCoordinateFormat
FOLDER = data_files.FOLDER / "structures"


def entry_path(name):
    path = FOLDER / name
    return path


def shape(structure):
    return (structure.num_models(), structure.num_chains(), structure.num_residues(), structure.num_atoms())


@pytest.mark.parametrize("name, fmt", [("1crn.pdb", "Pdb"), ("1A8O.pdb", "Pdb"), ("1A8O.cif", "Mmcif")])
def test_entry_reads_alike_from_path_str_and_text(name, fmt):
    path = entry_path(name)
    text = path.read_text()
    read = [S.read(path), S.read(str(path)), S.read_with_format(path, "detect"), S.from_text(text),
            S.from_pdb(text) if fmt == "Pdb" else S.from_mmcif(text)]
    assert len({shape(s) for s in read}) == 1 and read[0].num_atoms() > 0
    assert {s.input_format() for s in read} == {fmt}
    assert type(read[0].input_format()) is str
    coords = [s.coordinates().positions for s in read]
    assert all(c == coords[0] for c in coords)


def test_pdb_and_mmcif_of_one_entry_hold_the_same_atoms():
    pdb, cif = S.read(entry_path("1A8O.pdb")), S.read(entry_path("1A8O.cif"))
    assert shape(pdb) == shape(cif)
    assert pdb.coordinates().positions == cif.coordinates().positions


def test_format_choice_by_content_and_suffix(tmp_path):
    text = models_text(2)
    (tmp_path / "a.PDB").write_text(text)
    (tmp_path / "a.txt").write_text("# comment\n\n" + text)
    assert shape(S.read(tmp_path / "a.PDB")) == shape(S.from_pdb(text))
    assert S.read_with_format(tmp_path / "a.txt", "detect").input_format() == "Pdb"
    assert S.read_with_format(str(tmp_path / "a.txt"), F.Pdb).num_models() == 2
    assert S.read_with_format(tmp_path / "a.txt", True).num_atoms() == 8
    for missing in ("b.pdb.gz", "b.txt"):
        with pytest.raises(tarvex.BioReadError) as caught:
            S.read(tmp_path / missing)
        assert caught.value.kind == "UnknownFileFormat"
        assert str(caught.value) == f"Unknown format of {tmp_path / missing}."
    home = pathlib.Path(os.path.expanduser("~"))
    with pytest.raises(OSError) as caught:
        S.read("~/no-such-dir-for-tarvex/x.pdb")
    assert caught.value.filename == str(home / "no-such-dir-for-tarvex/x.pdb") and caught.value.kind == "Io"


def test_source_name_names_a_pdb_structure():
    text = entry_text("1crn.pdb")
    assert S.from_pdb(text).name() == "<string>"
    params = tarvex.BioReadParams(source_name="/data/1abc.pdb.gz")
    assert S.from_text_with_params(text, params).name() == "1abc"
    limited = S.from_pdb_with_params(text, tarvex.BioPdbReadParams(max_line_length=-5, skip_remarks=True))
    assert shape(limited) == shape(S.from_pdb(text))


@pytest.mark.parametrize("call, error, message, note", [
    (lambda: S.from_text(""), tarvex.BioReadError, "wrong format of coordinate file <string>: Unknown", None),
    (lambda: S.from_text("  \n# x\nATOM\n"), tarvex.BioReadError,
     "wrong format of coordinate file <string>: Unknown", None),
    (lambda: S.from_text_with_params("HEADER    x\n" * 3, tarvex.BioReadParams(format="chemcomp")),
     tarvex.BioReadError, "wrong format of coordinate file <string>: ChemComp", None),
    (lambda: S.from_pdb(b"ATOM"), TypeError, "'bytes' object is not an instance of 'str'", "text"),
    (lambda: S.from_mmcif(None), TypeError, "'None' is not an instance of 'str'", "text"),
    (lambda: S.from_text_with_params("x", None), TypeError, "'None' is not an instance of 'BioReadParams'",
     "params"),
    (lambda: S.from_pdb_with_params("x", tarvex.BioReadParams()), TypeError,
     "'BioReadParams' object is not an instance of 'BioPdbReadParams'", "params"),
    (lambda: S.read(3), TypeError, None, "path"),
    (lambda: S.read(b"/x.pdb"), TypeError, "'bytes' object is not an instance of 'str'", "path"),
    (lambda: S.read_with_format("/x.pdb", "Pdb"), ValueError, "invalid BioCoordinateFormat string: Pdb", "format"),
    (lambda: S.read_with_format("/x.pdb", 6), ValueError, "invalid BioCoordinateFormat code 6", None),
    (lambda: S.read_with_format("/x.pdb", -1), OverflowError, "format code is out of range", "format"),
    (lambda: S.read_with_format("/x.pdb", 256), OverflowError, "format code is out of range", "format"),
    (lambda: S.read_with_format("/x.pdb", 1.5), TypeError, "expected BioCoordinateFormat, str or integer code",
     "format"),
    (lambda: S.read_with_format(None, 2), TypeError, None, "path"),
    (lambda: S.from_pdb(), TypeError, None, None),
    (lambda: S.read_with_format("/x.pdb"), TypeError, None, None),
])
def test_bad_arguments_and_input_raise_typed_errors(call, error, message, note):
    with pytest.raises(error) as caught:
        call()
    if message is not None:
        assert str(caught.value) == message
    if note is not None:
        assert caught.value.__notes__ == [f"while processing '{note}'"]


@pytest.mark.parametrize("text, error, kind", [
    ("ATOM  xxxxx\n", tarvex.BioPdbReadError, "Pdb"),
    ("data_x\nloop_\n", tarvex.BioMmcifReadError, "Mmcif"),
])
def test_malformed_text_gives_the_reader_error(text, error, kind):
    reader = S.from_pdb if error is tarvex.BioPdbReadError else S.from_mmcif
    with pytest.raises(error) as caught:
        reader(text)
    assert caught.value.kind == kind and caught.value.domain == "bio"
    assert isinstance(caught.value, tarvex.BioReadError)
    with pytest.raises(tarvex.BioReadError):
        S.from_text(text + "\n" * 8 if len(text) < 9 else text)


def test_truncated_and_garbled_entries_never_crash():
    text = entry_text("1A8O.cif")
    for cut in range(0, len(text), max(1, len(text) // 60)):
        for piece in (text[:cut], text[cut:], text[:cut] + "\x00" + text[cut:]):
            try:
                S.from_text(piece)
            except (tarvex.BioReadError, ValueError):
                pass

"""MOL blocks, SD records and files, and XYZ text from Python."""

import copy
import os
import pathlib
import subprocess
import sys

import pytest

import tarvex
from tarvex import (MolBlockWriteParams, MolCoordinateSelection, Molecule, SdfDataset, SdfFormat,
                    SdfReader, SdfReadParams, SdfRecord, SdfRecordStream, XyzWriteParams)

import data_files

DATA = data_files.DRUGS

# Ethanol with published-style 3D coordinates (heavy atoms and hydrogens).
ETHANOL_3D = """ethanol
    tarvex          3D

  9  8  0  0  0  0  0  0  0  0999 V2000
   -0.0127    1.0858    0.0080 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.0022   -0.0060    0.0020 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.3520   -0.4730   -0.0010 O   0  0  0  0  0  0  0  0  0  0  0  0
    1.0180    1.4580    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5400    1.4520   -0.8750 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5260    1.4440    0.8960 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5250   -0.3720    0.8900 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5110   -0.3640   -0.8840 H   0  0  0  0  0  0  0  0  0  0  0  0
    1.3740   -1.4400   -0.0050 H   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  1  4  1  0
  1  5  1  0
  1  6  1  0
  2  7  1  0
  2  8  1  0
  3  9  1  0
M  END
"""


def drug_lines(step):
    return [line.split("\t") for line in DATA.read_text().splitlines()[::step]]


def molecules(step):
    for smiles, _ in drug_lines(step):
        try:
            yield Molecule.from_smiles(smiles)
        except tarvex.SmilesError:
            continue


@pytest.mark.parametrize("fmt", ["v2000", "v3000"])
def test_drugs_round_trip_through_mol_blocks(fmt):
    params = MolBlockWriteParams(format=fmt)
    for molecule in molecules(40):
        block = molecule.to_mol_with_params(params)
        assert ("V3000" in block.splitlines()[3]) == (fmt == "v3000")
        assert Molecule.from_mol(block).to_smiles() == molecule.to_smiles()


def test_inchi_of_written_molfiles_matches_inchi_of_smiles():
    # Drugs with stereo: the written wedges and parities must carry it.
    checked = 0
    for molecule in molecules(5):
        smiles = molecule.to_smiles()
        if "@" not in smiles and "/" not in smiles:
            continue
        try:
            expected = molecule.to_inchi()
        except tarvex.InchiError:
            continue
        assert Molecule.from_mol(molecule.to_mol()).to_inchi() == expected, smiles
        checked += 1
        if checked == 150:
            break
    assert checked >= 100


def test_three_d_coordinates_are_kept_and_written_as_3d():
    molecule = Molecule.from_mol_with_params(ETHANOL_3D, SdfReadParams(remove_hs=False))
    block = molecule.to_mol()
    assert block.splitlines()[1].endswith("3D")
    again = Molecule.from_mol_with_params(block, SdfReadParams(remove_hs=False))
    assert again.to_mol() == block
    assert "   -0.0127    1.0858    0.0080 C " in block


def test_coordinate_requests():
    plain = Molecule.from_smiles("CCO")
    generated = plain.to_mol()
    assert "2D" in generated.splitlines()[1]
    flat = plain.to_mol_with_params(MolBlockWriteParams(include_stereo=False))
    assert all(line.startswith("    0.0000    0.0000    0.0000")
               for line in flat.splitlines()[4:7])
    with pytest.raises(tarvex.MolecularIoError, match="selected TwoD coordinate ID 0 is missing"):
        plain.to_mol_with_params(MolBlockWriteParams(include_stereo=False, force_2d=True))
    with pytest.raises(tarvex.MolecularIoError, match="selected ThreeD coordinate ID 0 is missing"):
        plain.to_sdf_3d()
    three_d = Molecule.from_mol(ETHANOL_3D)
    selection = MolCoordinateSelection.three_d(7)
    with pytest.raises(tarvex.MolecularIoError, match="selected ThreeD coordinate ID 7 is missing"):
        three_d.to_mol_with_params(MolBlockWriteParams(coordinate_selection=selection))
    with pytest.raises(tarvex.MolecularIoError, match="conflicts with the requested output"):
        three_d.to_sdf_2d_with_params(
            MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.three_d(0)))
    # A layout made for the output only.
    assert "2D" in three_d.to_sdf_2d().splitlines()[1]
    assert "3D" in three_d.to_mol().splitlines()[1]


def test_write_params_class():
    params = MolBlockWriteParams()
    assert params.format is SdfFormat.V2000
    assert params.precision == 6 and params.force_2d is False
    assert params.include_stereo and params.kekulize and params.include_coordinates
    assert params.coordinate_selection == MolCoordinateSelection.auto()
    assert params.coordinate_selection.dimension is None
    assert MolBlockWriteParams(format="v3000").format is SdfFormat.V3000
    for bad in ("V3000", " v3000"):
        with pytest.raises(ValueError, match="expected one of: v2000, v3000"):
            MolBlockWriteParams(format=bad)
    for bad in (1, None):
        with pytest.raises(TypeError, match="expected SdfFormat or str"):
            MolBlockWriteParams(format=bad)
    params.precision = 2**64 - 1
    with pytest.raises(OverflowError):
        params.precision = -1
    assert params.precision == 2**64 - 1
    selection = MolCoordinateSelection.two_d(4)
    assert selection.dimension == tarvex.CoordinateDimension.TwoD and selection.conformer_id == 4
    assert MolCoordinateSelection.three_d(0).conformer_id == 0
    assert MolCoordinateSelection.two_d(1) != MolCoordinateSelection.three_d(1)
    with pytest.raises(TypeError):
        MolCoordinateSelection.two_d(1) < MolCoordinateSelection.two_d(2)
    with pytest.raises(TypeError):
        hash(selection)
    with pytest.raises(ValueError, match=r'invalid SdfFormat string "a\\tb\\"c"'):
        MolBlockWriteParams(format='a\tb"c')
    read = SdfReadParams(coordinate_mode="require_3d")
    assert read.coordinate_mode == tarvex.SdfCoordinateMode.Require3D
    with pytest.raises(ValueError, match='invalid SdfCoordinateMode string "Require3D"'):
        SdfReadParams(coordinate_mode="Require3D")
    with pytest.raises(TypeError):
        SdfReadParams(sanitize=1)


def test_huge_precision_is_refused_not_fatal():
    params = MolBlockWriteParams(format="v3000", precision=2**64 - 1)
    with pytest.raises(tarvex.MolecularIoError):
        Molecule.from_smiles("CC").to_mol_with_params(params)
    assert " 0.750000 " in Molecule.from_smiles("CC").to_mol_with_params(
        MolBlockWriteParams(format="v3000"))


def test_data_fields_round_trip_exactly():
    text = Molecule.from_smiles("CCO").to_sdf()
    text = text.replace("$$$$\n", ">  <NOTE>  \nfirst line\nsecond line\n\n>  <ID>  \n1\n\n"
                                  ">  <ID>  \n2\n\n>  <EMPTY>  \n\n\n$$$$\n")
    record = SdfRecord.from_sdf(text)
    fields = [("NOTE", "first line\nsecond line"), ("ID", "1"), ("ID", "2"), ("EMPTY", "")]
    assert record.data_fields() == fields
    assert record.data_field("ID") == "1" and record.data_field("id") is None
    again = SdfRecord.from_sdf(record.to_sdf())
    assert again.data_fields() == fields
    assert record.molecule().to_sdf().count(">  <ID>  ") == 2


@pytest.mark.parametrize("title, value", [("ethanol", "plain"), ("éthanol ∆", "çà"),
                                          ("ethanol", "ü"), ("∆", "x" * 40)])
def test_written_text_keeps_every_character(title, value):
    # ASCII and non-ASCII text take different routes into a str.
    text = Molecule.from_smiles("CCO").to_sdf().replace("$$$$\n", ">  <NOTE>  \n" + value + "\n\n$$$$\n")
    molecule = Molecule.from_sdf(title + text[text.index("\n"):])
    written = molecule.to_sdf()
    assert written.split("\n")[0] == title
    assert written.endswith(">  <NOTE>  \n" + value + "\n\n$$$$\n")
    assert written.isascii() == (title + value).isascii()
    assert molecule.to_mol() == written[:written.index("M  END\n") + 7]
    assert Molecule.from_sdf(written).to_sdf() == written


def test_files_and_paths(tmp_path, monkeypatch):
    molecule = Molecule.from_smiles("c1ccccc1O")
    monkeypatch.setenv("HOME", str(tmp_path))
    molecule.write_sdf("~/one.sdf")
    assert (tmp_path / "one.sdf").read_text() == molecule.to_sdf()
    assert Molecule.read_sdf("~/one.sdf").to_smiles() == molecule.to_smiles()
    molecule.write_mol(str(tmp_path / "one.mol"))
    assert Molecule.read_mol(str(tmp_path / "one.mol")).to_smiles() == molecule.to_smiles()
    written = molecule.write_sdf_files(str(tmp_path))
    assert written == tmp_path / "molecule.sdf" and written.exists()
    assert molecule.write_sdf_files(str(tmp_path), " a.sdf").name == " a.sdf"
    with pytest.raises(tarvex.MolecularIoError, match="file_name cannot be empty"):
        molecule.write_sdf_files(str(tmp_path), " \u3000")
    with pytest.raises(tarvex.MolecularIoError, match="path is not a directory"):
        molecule.write_sdf_files(str(written))
    with pytest.raises(tarvex.MolecularIoError, match="directory does not exist"):
        molecule.write_sdf_files(str(tmp_path / "missing"))
    with pytest.raises(tarvex.MolecularIoError, match="Is a directory"):
        molecule.write_sdf(str(tmp_path))
    with pytest.raises(tarvex.MolecularIoError, match="No such file or directory"):
        molecule.write_mol(str(tmp_path / "missing" / "x.mol"))
    # A failing writer leaves the existing file as it was.
    ambiguous = Molecule.from_mol(ETHANOL_3D)
    existing = tmp_path / "one.sdf"
    before = existing.read_text()
    with pytest.raises(tarvex.MolecularIoError):
        ambiguous.write_sdf_with_params(
            str(existing), MolBlockWriteParams(coordinate_selection=MolCoordinateSelection.two_d(3)))
    assert existing.read_text() == before
    empty = tmp_path / "empty.sdf"
    empty.write_text("")
    with pytest.raises(tarvex.MolecularIoError, match="SDF found no molecule record"):
        Molecule.read_sdf(str(empty))
    with pytest.raises(TypeError):
        Molecule.read_sdf(pathlib.Path(empty))
    monkeypatch.delenv("HOME")
    with pytest.raises(tarvex.MolecularIoError, match="cannot expand '~': HOME is not set"):
        molecule.write_sdf("~/x.sdf")


def test_query_records_are_refused_as_molecules():
    block = ETHANOL_3D.replace("  2  3  1  0", "  2  3  8  0")
    with pytest.raises(tarvex.SdfError, match="query-bearing SDF record"):
        Molecule.from_mol(block)
    record = SdfRecord.from_sdf(block)
    with pytest.raises(tarvex.SdfError, match="expected SDF molecule payload, found query_graph"):
        record.molecule()
    assert "  2  3  8  0" in record.to_mol()


# Two data groups numbered 5 and 7 in the file, the second a child of the
# first, and a superatom whose attachment label fills its two columns ("1 ").
GROUPS_AS_NUMBERED = """groups

  
  3  2  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
M  STY  3   5 DAT   7 DAT   8 SUP
M  SAL   5  2   2   3
M  SAL   7  1   3
M  SPL  1   7   5
M  SDT   5 a
M  SDT   7 b
M  SAL   8  1   3
M  SBL   8  1   2
M  SMT   8 OH
M  SAP   8  1   3   2 1 
M  END
"""


@pytest.mark.parametrize("fmt", [SdfFormat.V2000, SdfFormat.V3000])
def test_substance_groups_read_back_as_written(fmt):
    # Written groups are numbered by position: the parent link names the
    # parent in that numbering, and an attachment label loses its padding,
    # which a V3000 label cannot hold.
    params = MolBlockWriteParams(format=fmt)
    text = Molecule.from_mol(GROUPS_AS_NUMBERED).to_mol_with_params(params)
    link = "M  SPL  1   2   1" if fmt == SdfFormat.V2000 else "PARENT=1"
    assert link in text
    if fmt == SdfFormat.V3000:
        assert "SAP=(3 3 2 1)" in text
    assert Molecule.from_mol(text).to_mol_with_params(params) == text


def test_read_molecules_write_back(capfd):
    # A dummy atom with a positive charge has no isoelectronic element whose
    # valence could stay implied: its valence is written out.
    text = Molecule.from_smiles("[*+3]CO").to_mol()
    assert text.splitlines()[4].endswith("R   0  0  0  0  0  1  0  0  0  0  0  0")
    SdfRecord.from_sdf(text).to_mol()
    # An "L" atom that no atom list reaches matches any atom, a query.
    lone_list_atom = ETHANOL_3D.replace("1.3520   -0.4730   -0.0010 O", "1.3520   -0.4730   -0.0010 L")
    with pytest.raises(tarvex.SdfError, match="query-bearing SDF record"):
        Molecule.from_mol(lone_list_atom)
    # A property list may not give the writer's integer fields other values.
    record = ETHANOL_3D + "> <atom.dprop.molSubstCount>\n1.5 1.5 1.5\n\n$$$$\n"
    assert Molecule.from_sdf(record).to_mol_with_params(MolBlockWriteParams(format=SdfFormat.V3000))
    assert "Value 1.5 for property atom.dprop.molSubstCount of item 0 can not be parsed" in \
        capfd.readouterr().err


def write_drug_file(path, count):
    written = 0
    with open(path, "w") as out:
        for molecule in molecules(1):
            out.write(molecule.to_sdf())
            written += 1
            if written == count:
                break
    return written


def test_record_stream_counts(tmp_path):
    path = tmp_path / "drugs.sdf"
    write_drug_file(path, 20)
    data = path.read_bytes()
    stream = SdfRecordStream.open(str(path))
    assert (stream.records_consumed(), stream.bytes_consumed(), stream.is_end()) == (0, 0, False)
    first = stream.next_record()
    assert first.index() == 0
    assert stream.bytes_consumed() == data.index(b"$$$$\n") + 5
    assert stream.lines_consumed() == data[:stream.bytes_consumed()].count(b"\n")
    rest = list(stream)
    assert [r.index() for r in rest] == list(range(1, 20))
    assert stream.is_end() and stream.bytes_consumed() == len(data)
    assert stream.next_record() is None
    with pytest.raises(TypeError):
        SdfRecordStream.open(path)
    with pytest.raises(tarvex.MolecularIoError, match="No such file"):
        SdfRecordStream.open(str(tmp_path / "none.sdf"))


def test_every_sd_reading_route_gives_the_same_molecules(tmp_path):
    # Drug records with a broken one among them: batches of any size, the
    # record stream, the indexed dataset and reading each record's text on
    # its own must agree byte for byte, with the failure in its place.
    texts = [molecule.to_sdf() for molecule in molecules(10)]
    texts.insert(len(texts) // 2, "broken\n\n\n  x  y\nM  END\n$$$$\n")
    path = tmp_path / "drugs.sdf"
    path.write_text("".join(texts))

    def outcome(item):
        if isinstance(item, tarvex.BatchError):
            return "SdfError"
        return type(item).__name__ if isinstance(item, Exception) else item.to_binary()

    def from_text(text):
        try:
            return Molecule.from_sdf(text)
        except tarvex.SdfError as error:
            return error

    def record_molecule(dataset, index):
        try:
            return dataset.record(index).molecule()
        except tarvex.SdfError as error:
            return error

    def stream_records():
        stream = SdfRecordStream.open(str(path))
        while not stream.is_end():
            try:
                record = stream.next_record()
            except tarvex.SdfError as error:
                yield error
                continue
            if record is not None:
                yield record.molecule()

    def flat_records(batches):
        # A batch is a MoleculeBatch: a failed record is its BatchError.
        return [item for batch in batches for item in batch.records()]

    expected = [outcome(from_text(text)) for text in texts]
    assert expected.count("SdfError") == 1
    dataset = SdfDataset.open(str(path))
    routes = {
        "reader": flat_records(SdfReader.open(path).batches(errors="keep")),
        "reader by 7": flat_records(SdfReader.open(path).batches(size=7, errors="keep")),
        "reader on 4 threads": flat_records(SdfReader.open(path).batches(errors="keep", n_jobs=4)),
        "reader by 7 on 3 threads": flat_records(SdfReader.open(path).batches(size=7, errors="keep",
                                                                               n_jobs=3)),
        "stream batches by 5": flat_records(SdfRecordStream.open(str(path)).batches(5, "keep", None)),
        "stream batches on 2 threads": flat_records(
            SdfRecordStream.open(str(path)).batches(64, "keep", 2)),
        "stream": list(stream_records()),
        "dataset": flat_records(dataset.batches(size=64, errors="keep")),
        "dataset on 4 threads": flat_records(dataset.batches(size=64, errors="keep", n_jobs=4)),
        "dataset records": [record_molecule(dataset, i) for i in range(len(dataset))],
    }
    for name, items in routes.items():
        assert [outcome(item) for item in items] == expected, name
    # Failures read on threads say what they say read on one.
    messages = {name: [str(item) if isinstance(item, Exception) else item.message()
                       for item in routes[name] if isinstance(item, (Exception, tarvex.BatchError))]
                for name in ("reader", "reader on 4 threads", "dataset", "dataset on 4 threads")}
    assert messages["reader"] == messages["reader on 4 threads"]
    assert messages["dataset"] == messages["dataset on 4 threads"]


def bad_file(tmp_path):
    good = Molecule.from_smiles("CCO").to_sdf()
    path = tmp_path / "mixed.sdf"
    path.write_text(good * 2 + "broken\n\n\n  x  y\nM  END\n$$$$\n" + good * 2)
    return path


def test_reader_batches(tmp_path):
    path = bad_file(tmp_path)
    with pytest.raises(tarvex.BatchValidationError, match="first error at read_sdf: ") as raised:
        list(SdfReader.open(str(path)).batches(size=10))
    assert raised.value.error_count == 1
    kept = SdfReader.open(path).batches(size=2, errors="KEEP")
    batches = [kept.next_batch() for _ in range(4)]
    assert [len(b) for b in batches[:3]] == [2, 2, 1] and batches[3] is None
    assert all(isinstance(b, tarvex.MoleculeBatch) for b in batches[:3])
    assert [b.error_mode() for b in batches[:3]] == [tarvex.BatchErrorMode.KEEP] * 3
    # The broken third record keeps its place as a failed record.
    assert batches[1][0] is None and batches[1].valid_mask() == [False, True]
    [failure] = batches[1].errors()
    assert (failure.index(), failure.operation()) == (2, "read_sdf")
    assert failure.message().startswith("SDF reading failed: ")
    assert kept.next_batch() is None
    reader = SdfReader.open(str(tmp_path / "missing.sdf"))
    with pytest.raises(tarvex.BatchValidationError, match="first error at SdfReader.open: "):
        reader.batches()
    with pytest.raises(ValueError, match="size must be >= 1"):
        reader.batches(size=0, progress_bar=True)
    with pytest.raises(NotImplementedError):
        reader.batches(progress_bar=True)
    with pytest.raises(ValueError, match="n_jobs must be >= 1"):
        reader.batches(n_jobs=0)
    with pytest.raises(OverflowError):
        reader.batches(size=-1)
    with pytest.raises(ValueError, match="unsupported errors mode 'ignore'"):
        reader.batches(errors="ignore")
    params = reader.params()
    params.sanitize = False
    assert reader.params().sanitize is True
    empty = tmp_path / "empty.sdf"
    empty.write_text("")
    assert SdfReader.open(str(empty)).batches().next_batch() is None


def query_file(tmp_path):
    # A molecule, a query-bearing record (a query bond type), a molecule.
    path = tmp_path / "query.sdf"
    good = Molecule.from_smiles("CCO").to_sdf()
    path.write_text(good + ETHANOL_3D.replace("  2  3  1  0", "  2  3  8  0") + "$$$$\n" + good)
    return path


# Every batch iterator of an SD file, in keep mode, with n_jobs 3 where it
# takes one: each yields MoleculeBatch objects.
BATCH_ITERATORS = {
    "SdfReader": lambda p, size, jobs: SdfReader.open(p).batches(size=size, errors="keep",
                                                                 n_jobs=jobs),
    "SdfRecordStream": lambda p, size, jobs: SdfRecordStream.open(str(p)).batches(size, "keep", jobs),
    "SdfDataset": lambda p, size, jobs: SdfDataset.open(p).batches(size=size, errors="keep",
                                                                   n_jobs=jobs),
}


@pytest.mark.parametrize("jobs", [None, 1, 3])
@pytest.mark.parametrize("name", sorted(BATCH_ITERATORS))
def test_sd_batches_are_molecule_batches(tmp_path, name, jobs):
    # Up to `size` records each, in file order, failed ones kept in place
    # as failed records, each batch carrying the iterator's worker count and
    # error mode.
    batches = list(BATCH_ITERATORS[name](bad_file(tmp_path), 2, jobs))
    assert [type(b) for b in batches] == [tarvex.MoleculeBatch] * 3
    assert [len(b) for b in batches] == [2, 2, 1]
    assert [b.parallel_jobs() for b in batches] == [jobs] * 3
    assert [b.error_mode() for b in batches] == [tarvex.BatchErrorMode.KEEP] * 3
    assert [b.valid_mask() for b in batches] == [[True, True], [False, True], [True]]
    [failure] = batches[1].errors()
    assert (failure.index(), failure.operation()) == (2, "read_sdf")
    # A query-bearing record is a failed record too.
    [query] = [e for b in BATCH_ITERATORS[name](query_file(tmp_path), 10, jobs) for e in b.errors()]
    assert (query.index(), query.operation(), query.message()) == (
        1, "read_sdf", "expected SDF molecule payload, found query_graph")


def test_stream_batches_take_the_stream_over(tmp_path):
    path = bad_file(tmp_path)
    stream = SdfRecordStream.open(str(path))
    assert stream.next_record().index() == 0
    batches = stream.batches(2, "keep", None)
    first = batches.next_batch()
    # The first batch starts at the stream's position; indices go on from it.
    assert [e.index() for e in first.errors()] == [2] and len(first) == 2
    for method in ("next_record", "is_end", "records_consumed", "bytes_consumed"):
        with pytest.raises(RuntimeError, match="^SDF stream has been transferred to a batch iterator$"):
            getattr(stream, method)()
    with pytest.raises(RuntimeError, match="^SDF stream has been transferred to a batch iterator$"):
        stream.batches(2, "keep", None)
    assert [len(b) for b in batches] == [2]
    # Refused settings are one-record batch errors, and the stream is handed
    # over all the same; a mode that does not convert leaves it usable.
    for size, jobs, message in ((0, None, "first error at size: size must be >= 1"),
                                (0, 0, "first error at size: size must be >= 1"),
                                (5, 0, "first error at n_jobs: n_jobs must be >= 1")):
        stream = SdfRecordStream.open(str(path))
        with pytest.raises(tarvex.BatchValidationError) as raised:
            stream.batches(size, "raise", jobs)
        assert str(raised.value) == "batch validation failed with 1 errors; " + message
        with pytest.raises(RuntimeError, match="transferred"):
            stream.records_consumed()
    stream = SdfRecordStream.open(str(path))
    with pytest.raises(TypeError) as raised:
        stream.batches(10, None, None)
    assert "while processing 'mode'" in raised.value.__notes__
    assert stream.records_consumed() == 0 and stream.next_record().index() == 0


def test_dataset_selections_are_molecule_batches(tmp_path):
    dataset = SdfDataset.open(str(bad_file(tmp_path)))
    with_query = SdfDataset.open(str(query_file(tmp_path)))
    selections = {
        "slice": (dataset[3:], [3, 4]),
        "reversed": (dataset[4:2:-1], [4, 3]),
        "index list": (dataset[[4, 0, 4]], [4, 0, 4]),
        "mask": (dataset[[True, True, False, False, True]], [0, 1, 4]),
        "empty list": (dataset[[]], []),
    }
    for name, (selection, positions) in selections.items():
        assert isinstance(selection, tarvex.MoleculeBatch), name
        assert selection.error_mode() == tarvex.BatchErrorMode.RAISE, name
        assert [m.to_smiles() for m in selection] == [dataset[i].molecule().to_smiles()
                                                     for i in positions], name
    with pytest.raises(tarvex.BatchValidationError) as raised:
        dataset[0:4]
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(2, "read_sdf")]
    with pytest.raises(tarvex.BatchValidationError,
                       match="first error at read_sdf: expected SDF molecule payload, found query_graph"):
        with_query[0:3]


def assert_script_prints(script, path, expected, times):
    # A fresh interpreter runs the script on the file, exits cleanly and
    # prints what is expected, each time.
    for _ in range(times):
        done = subprocess.run([sys.executable, "-W", "ignore", "-c", script, str(path)],
                              capture_output=True, text=True, timeout=120)
        assert (done.returncode, done.stdout) == (0, expected), done.stderr


def test_reader_batches_on_threads_keep_the_batches_of_one(tmp_path):
    # On threads the batches are read ahead of the caller, each freeing what
    # the caller dropped: every batch, its failures in place and its raising
    # in raise mode, and the end, must be those of one thread, over a file
    # with broken records and a cut last record.
    texts = [molecule.to_sdf() for molecule in molecules(3)] * 2
    for at in range(7, len(texts), 311):
        texts[at] = "broken\n\n\n  x  y\nM  END\n$$$$\n"
    path = tmp_path / "drugs.sdf"
    path.write_text("".join(texts) + texts[0][:len(texts[0]) // 2])

    def outcome(item):
        if isinstance(item, tarvex.BatchError):
            return (item.index(), item.operation(), item.message())
        return item.to_binary()

    def steps(size, jobs, mode):
        batches = SdfReader.open(str(path)).batches(size=size, errors=mode, n_jobs=jobs)
        seen = []
        while True:
            try:
                batch = batches.next_batch()
            except tarvex.BatchValidationError as error:
                seen.append(("raised", str(error)))
                continue
            if batch is None:
                return seen
            assert batch.parallel_jobs() == jobs
            seen.append([outcome(item) for item in batch.records()])

    for size, mode in ((1, "keep"), (7, "keep"), (64, "raise"), (1000, "keep"), (5000, "raise")):
        one = steps(size, 1, mode)
        for jobs in (2, 4, 15):
            assert steps(size, jobs, mode) == one, (size, jobs, mode)


def test_reader_batches_on_threads_step_as_on_one(tmp_path):
    # On threads the next batch is read while the caller holds the current
    # one: a raising batch, the batches after it and an iterator dropped
    # part way must behave as on one thread.
    path = bad_file(tmp_path)

    def steps(jobs):
        batches = SdfReader.open(str(path)).batches(size=2, n_jobs=jobs)
        seen = []
        for _ in range(4):
            try:
                batch = batches.next_batch()
            except tarvex.BatchValidationError as error:
                seen.append(("raised", error.error_count))
                continue
            seen.append(None if batch is None else [m.to_smiles() for m in batch])
        return seen

    one = steps(1)
    assert one[1] == ("raised", 1) and one[3] is None
    assert steps(3) == one
    for _ in range(20):
        dropped = SdfReader.open(str(path)).batches(size=1, n_jobs=4)
        assert len(next(dropped)) == 1
        del dropped
    # The interpreter may also exit while a batch is still being read.
    big = tmp_path / "big.sdf"
    big.write_text(Molecule.from_smiles("c1ccccc1CC(=O)O").to_sdf() * 3000)
    script = ("import sys, tarvex\n"
              "batches = tarvex.SdfReader.open(sys.argv[1]).batches(size=1000, n_jobs=4)\n"
              "print(len(next(batches)))\n")
    done = subprocess.run([sys.executable, "-c", script, str(big)], capture_output=True, text=True,
                          timeout=120)
    assert (done.returncode, done.stdout) == (0, "1000\n"), done.stderr
    # A fork waits for the batch being read; the child may drop the iterator
    # and exit while the parent reads on.
    script = ("import os, sys, tarvex\n"
              "batches = tarvex.SdfReader.open(sys.argv[1]).batches(size=1000, n_jobs=4)\n"
              "next(batches)\n"
              "child = os.fork()\n"
              "if child == 0:\n"
              "    del batches\n"
              "    sys.exit(0)\n"
              "rest = sum(len(batch) for batch in batches)\n"
              "print(rest, os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))\n")
    done = subprocess.run([sys.executable, "-W", "ignore", "-c", script, str(big)], capture_output=True,
                          text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "2000 0\n"), done.stderr
    # The child may instead read on, from the batches the parent had read
    # ahead, while the parent leaves its iterator be (the two share the
    # file's read position, so the parent reads nothing more meanwhile).
    script = ("import os, sys, tarvex\n"
              "batches = tarvex.SdfReader.open(sys.argv[1]).batches(size=100, n_jobs=4)\n"
              "next(batches)\n"
              "child = os.fork()\n"
              "if child == 0:\n"
              "    rest = [m.to_smiles() for batch in batches for m in batch]\n"
              "    os._exit(0 if (len(rest), set(rest)) == (2900, {'O=C(O)Cc1ccccc1'}) else 1)\n"
              "print(os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))\n")
    assert_script_prints(script, big, "0\n", times=3)


def test_molecules_dropped_while_reading_on_threads(tmp_path):
    # While a reader parses on threads, the molecules the caller drops are
    # freed there with a later batch: the ones kept (and their copies) stay
    # whole, whether the iterator runs out, is left part way or is dropped.
    texts = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCNCC1", "OC(=O)C(N)C"]
    path = tmp_path / "many.sdf"
    path.write_text("".join(Molecule.from_smiles(t).to_sdf() for t in texts) * 400)
    expected = [Molecule.from_smiles(t).to_smiles() for t in texts] * 400
    for stop_after in (None, 5):
        kept, copies, seen = [], [], 0
        batches = SdfReader.open(str(path)).batches(size=64, n_jobs=4)
        for number, batch in enumerate(batches):
            kept.append((seen, batch[0]))
            copies.append((seen + 1, copy.copy(batch[1])))
            seen += len(batch)
            # Molecules made and dropped by the caller while the reader runs.
            for molecule in batch[2:6]:
                molecule.with_hydrogens()
            if number == stop_after:
                break
        assert seen == (len(expected) if stop_after is None else 64 * (stop_after + 1))
        for index, molecule in kept + copies:
            assert molecule.to_smiles() == expected[index]
        del batches
        assert [m.to_smiles() for _, m in kept] == [expected[i] for i, _ in kept]


def test_last_batches_dropped_after_the_iterator(tmp_path):
    # The batches a loop keeps past the end of the iterator free their
    # molecules on the pool, each on the thread that made it, when they are
    # dropped: what is kept (a molecule, its copy, one changed in place)
    # stays whole, whether every other molecule goes, other molecules go in
    # between, or a new reader starts before the rest go.
    texts = ["CCO", "c1ccccc1O", "CC(=O)Nc1ccc(O)cc1", "C1CCNCC1", "OC(=O)C(N)C"]
    path = tmp_path / "many.sdf"
    path.write_text("".join(Molecule.from_smiles(t).to_sdf() for t in texts) * 160)
    expected = [Molecule.from_smiles(t).to_smiles() for t in texts] * 160
    for case in ("all go", "others between", "new reader"):
        batches = list(SdfReader.open(str(path)).batches(size=300, n_jobs=4))
        assert [len(b) for b in batches] == [300, 300, 200]
        kept = [batches[1][5], batches[2][0], copy.copy(batches[2][1])]
        changed = batches[2][1]
        changed.add_hydrogens_()
        del batches[0]
        if case == "others between":
            others = batches[0][:10].to_list()
            del others
            Molecule.from_smiles("CCCC").with_hydrogens()
        elif case == "new reader":
            assert len(next(SdfReader.open(str(path)).batches(size=8, n_jobs=2))) == 8
        del batches
        assert [m.to_smiles() for m in kept] == [expected[305], expected[600], expected[601]]
        assert changed.to_smiles() == kept[2].with_hydrogens().to_smiles() != expected[601]
    # The interpreter may exit, and the process fork, once a reader on
    # threads is done.
    script = ("import os, sys, tarvex\n"
              "n = sum(len(b) for b in tarvex.SdfReader.open(sys.argv[1]).batches(size=64, n_jobs=4))\n"
              "child = os.fork()\n"
              "if child == 0:\n"
              "    os._exit(0 if len(next(tarvex.SdfReader.open(sys.argv[1]).batches(n_jobs=2))) == n else 1)\n"
              "print(n, os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]))\n")
    assert_script_prints(script, path, "800 0\n", times=2)


def test_dataset_access(tmp_path):
    path = bad_file(tmp_path)
    dataset = SdfDataset.open(str(path))
    assert len(dataset) == 5 and not dataset.is_empty()
    assert dataset[0].molecule().to_smiles() == "CCO"
    assert dataset[-1].index() == 4
    with pytest.raises(tarvex.SdfError, match="SDF reading failed"):
        dataset[2]
    assert len(dataset[3:]) == 2 and len(dataset[[0, 1, 0]]) == 3
    assert len(dataset[[True, False, False, True, False]]) == 2
    with pytest.raises(tarvex.BatchValidationError):
        dataset[1:4]
    with pytest.raises(IndexError, match="index out of range"):
        dataset[5]
    with pytest.raises(IndexError, match="boolean mask length 2 does not match SdfDataset length 5"):
        dataset[[True, False]]
    with pytest.raises(TypeError, match="scalar boolean"):
        dataset[True]
    with pytest.raises(TypeError, match="must not mix bool and int"):
        dataset[[0, True]]
    with pytest.raises(TypeError):
        dataset["0"]
    meta = dataset.metadata(-1)
    assert meta.index() == 4 and meta.byte_range()[1] == path.stat().st_size
    assert dataset.record_text(0) == Molecule.from_smiles("CCO").to_sdf()
    with pytest.raises(tarvex.SdfError, match="Index error"):
        dataset.record(9)
    iterator = iter(dataset)
    assert next(iterator).index() == 0 and iterator.__length_hint__() == 4
    sizes = [len(b) for b in dataset.batches(size=2, errors="keep")]
    assert sizes == [2, 2, 1]
    with pytest.raises(NotImplementedError):
        SdfDataset.open(str(path), index="sidecar")
    with pytest.raises(ValueError, match="unsupported build mode"):
        SdfDataset.open(str(path), build="sometimes")
    with pytest.raises(tarvex.MolecularIoError):
        SdfDataset.open(str(tmp_path / "missing.sdf"))


def test_xyz_reading_and_writing(tmp_path):
    water = "3\nwater\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\n"
    molecule = Molecule.from_xyz_block(water)
    text = molecule.to_xyz()
    assert text.splitlines()[2] == "O      0.000000    0.000000    0.117300"
    assert Molecule.from_xyz_block(text).to_xyz() == text
    assert molecule.to_xyz_with_params(XyzWriteParams(precision=2)).splitlines()[3] == \
        "H      0.00    0.76   -0.47"
    molecule.write_xyz(str(tmp_path / "w.xyz"))
    assert Molecule.read_xyz(str(tmp_path / "w.xyz")).to_xyz() == text
    cases = {
        "": "empty XYZ block",
        "3 atoms\n": "cannot convert '3 atoms' to unsigned int on line 0",
        "1\n\nC 0 0\n": "missing coordinates on line 2",
        "1\n\nC 0 0 1e-3\n": "cannot convert '1e-3' to double on line 2",
        "1\n\ncl 0 0 0\n": "Element 'cl' not found",
        "1\n\n": "EOF hit while reading atoms",
        "+2\n\nC 0 0 0\n": "More lines than expected",
    }
    for bad, message in cases.items():
        with pytest.raises(tarvex.MolecularIoError, match="XYZ read: .*" + message):
            Molecule.from_xyz_block(bad)
    assert Molecule.from_xyz_block("1\n\nCL 0 0 0\n \t\n").to_xyz().splitlines()[2].startswith("Cl ")
    assert Molecule.from_smiles("CC").to_xyz() == ""
    with pytest.raises(tarvex.MolecularIoError, match="XYZ conformer id 3 was not found"):
        molecule.to_xyz_with_params(XyzWriteParams(conformer_id=3))


def mol2_text(name, atoms, bonds):
    """A Tripos mol2 record: atoms as (element, type, x, y, z[, charge]), bonds as (a, b, type)."""
    lines = ["@<TRIPOS>MOLECULE", name, f" {len(atoms)} {len(bonds)} 1 0 0", "SMALL",
             "GASTEIGER", "", "@<TRIPOS>ATOM"]
    for i, atom in enumerate(atoms, 1):
        element, kind, x, y, z = atom[:5]
        charge = f" {atom[5]:.4f}" if len(atom) > 5 else ""
        lines.append(f"{i:7d} {element}{i:<4d} {x:9.4f} {y:9.4f} {z:9.4f} {kind:<6s}  1  UNL1{charge}")
    lines.append("@<TRIPOS>BOND")
    lines += [f"{i:6d} {a:5d} {b:5d} {kind}" for i, (a, b, kind) in enumerate(bonds, 1)]
    return "\r\n".join(lines) + "\r\n"


ACETATE = mol2_text("acetate", [
    ("C", "C.3", -1.5, 0.0, 0.0, -0.1), ("C", "C.2", 0.0, 0.0, 0.0, 0.3),
    ("O", "O.co2", 0.6, 1.1, 0.0, -0.6), ("O", "O.co2", 0.6, -1.1, 0.0, -0.6000),
    ("H", "H", -1.9, 1.0, 0.0), ("H", "H", -1.9, -0.5, 0.9), ("H", "H", -1.9, -0.5, -0.9)],
    [(1, 2, "1"), (2, 3, "ar"), (2, 4, "ar"), (1, 5, "1"), (1, 6, "1"), (1, 7, "1")])

ACETAMIDE = mol2_text("acetamide", [
    ("C", "C.3", -1.5, 0.0, 0.0), ("C", "C.2", 0.0, 0.0, 0.0), ("O", "O.2", 0.6, 1.1, 0.0),
    ("N", "N.am", 0.7, -1.2, 0.0), ("H", "H", 1.7, -1.2, 0.0), ("H", "H", 0.2, -2.1, 0.0),
    ("H", "H", -1.9, 1.0, 0.0), ("H", "H", -1.9, -0.5, 0.9), ("H", "H", -1.9, -0.5, -0.9)],
    [(1, 2, "1"), (2, 3, "2"), (2, 4, "am"), (4, 5, "1"), (4, 6, "1"), (1, 7, "1"), (1, 8, "1"),
     (1, 9, "1")])

GUANIDINIUM = mol2_text("guanidinium", [
    ("C", "C.cat", 0.0, 0.0, 0.0), ("N", "N.pl3", 1.3, 0.0, 0.0), ("N", "N.pl3", -0.65, 1.1, 0.0),
    ("N", "N.pl3", -0.65, -1.1, 0.0), ("H", "H", 1.8, 0.9, 0.0), ("H", "H", 1.8, -0.9, 0.0),
    ("H", "H", -0.2, 2.0, 0.0), ("H", "H", -1.6, 1.1, 0.0), ("H", "H", -0.2, -2.0, 0.0),
    ("H", "H", -1.6, -1.1, 0.0)],
    [(1, 2, "ar"), (1, 3, "ar"), (1, 4, "ar"), (2, 5, "1"), (2, 6, "1"), (3, 7, "1"),
     (3, 8, "1"), (4, 9, "1"), (4, 10, "1")])

METHYLAMMONIUM = mol2_text("methylammonium", [
    ("C", "C.3", 0.0, 0.0, 0.0), ("N", "N.4", 1.5, 0.0, 0.0), ("H", "H", -0.4, 1.0, 0.0),
    ("H", "H", -0.4, -0.5, 0.9), ("H", "H", -0.4, -0.5, -0.9), ("H", "H", 1.9, 1.0, 0.0),
    ("H", "H", 1.9, -0.5, 0.9), ("H", "H", 1.9, -0.5, -0.9)],
    [(1, 2, "1"), (1, 3, "1"), (1, 4, "1"), (1, 5, "1"), (2, 6, "1"), (2, 7, "1"), (2, 8, "1")])


@pytest.mark.parametrize("text, smiles", [
    (ACETATE, "CC(=O)[O-]"),
    (ACETAMIDE, "CC(N)=O"),
    (GUANIDINIUM, "NC(N)=[NH2+]"),
    (METHYLAMMONIUM, "C[NH3+]"),
    # Only the first molecule of a file is read.
    (ACETAMIDE + ACETATE, "CC(N)=O"),
    # Charges written in UNITY_ATOM_ATTR win over the types.
    (METHYLAMMONIUM.replace("N.4", "N.3") + "@<TRIPOS>UNITY_ATOM_ATTR\n2 1\nAtomExpr +1\n",
     "C[NH3+]"),
])
def test_mol2_molecules(text, smiles):
    molecule = Molecule.from_mol2(text)
    assert molecule.to_smiles() == smiles
    # The one conformer is the file's 3D coordinates.
    assert molecule.to_mol().splitlines()[1].endswith("3D")


def test_mol2_lone_pairs_and_unity_charges():
    # A lone pair line makes no atom; bonds to it are dropped, later ordinals
    # still count it.
    with_pair = ACETAMIDE.replace("@<TRIPOS>BOND", "     10 LP10      0.0000    0.0000    1.0000 LP   "
                                  "   1  UNL1\r\n@<TRIPOS>BOND")
    with_pair = with_pair.replace(" 9 8 1 0 0", " 10 9 1 0 0")
    with_pair = with_pair.replace("@<TRIPOS>BOND\r\n", "@<TRIPOS>BOND\r\n     9     3    10 1\r\n")
    assert Molecule.from_mol2(with_pair).to_smiles() == "CC(N)=O"
    unity = METHYLAMMONIUM.replace("N.4", "N.3") + "@<TRIPOS>UNITY_ATOM_ATTR\n"
    with pytest.raises(tarvex.MolecularIoError, match="premature EOF in readFormalCharges"):
        Molecule.from_mol2(unity)
    with pytest.raises(tarvex.MolecularIoError, match="Cannot process mol2 formal charge."):
        Molecule.from_mol2(unity + "2 1\nAtomExpr 200\n")
    with pytest.raises(tarvex.MolecularIoError, match="Cannot process mol2 UnityAtomAttr."):
        Molecule.from_mol2(unity + "@<TRIPOS>COMMENT\n")
    # Other attributes and expressions with "=" are ignored: the nitrogen with
    # four bonds keeps no charge and fails to finish.
    with pytest.raises(tarvex.MolecularIoError, match="MOL2 finalization: MOL2 Sanitize failed"):
        Molecule.from_mol2(unity + "2 2\ncharge 5\nAtomExpr a=b\n")


def test_mol2_properties_and_params(tmp_path):
    kept = Molecule.from_mol2_with_params(ACETATE, tarvex.Mol2ReadParams(remove_hs=False))
    assert kept.to_smiles() == "[H]C([H])([H])C(=O)[O-]"
    path = tmp_path / "acetate.mol2"
    path.write_text(ACETATE)
    assert Molecule.read_mol2(str(path)).to_smiles() == "CC(=O)[O-]"
    assert tarvex.Mol2ReadParams().variant == tarvex.Mol2Type.Corina
    with pytest.raises(ValueError):
        tarvex.Mol2ReadParams(variant="tripos")


@pytest.mark.parametrize("text, message", [
    ("", "No MOLECULE block found in Mol2 data"),
    (ACETATE.replace("@<TRIPOS>ATOM", "@<TRIPOS>ATOMS"), "No ATOM block found in Mol2 data"),
    (ACETATE.replace(" 7 6 1 0 0", " seven 6"), "Cannot convert seven to unsigned int"),
    (ACETATE.replace(" 7 6 1 0 0", " -0 6"), "molecule has no atoms"),
    (ACETATE.replace("O.co2", "Du", 1), "does not support MOL2 query atom types"),
    (ACETATE.replace(" C.3 ", " Xx.3 "), "Element 'Xx' not found"),
    (ACETATE.replace("     1     1     2 1", "     1     0     2 1"),
     "Mol2 bond index starts at 1, not 0."),
    (ACETATE.replace("     1     1     2 1", "     1     1     9 1"), "index mismatch"),
    (ACETATE.replace("@<TRIPOS>BOND", "@<TRIPOS>BONDS"), "No BOND block found"),
    (ACETATE.replace("O.co2", "O.2", 1).replace("C.2 ", "C.3 ", 1), "MOL2 found no molecule record"),
])
def test_mol2_errors(text, message):
    with pytest.raises(tarvex.MolecularIoError, match=message):
        Molecule.from_mol2(text)


NON_FINITE = ["nan", "NaN", "inf", "-inf", "1e309", "1" + "0" * 400]


@pytest.mark.parametrize("value", NON_FINITE)
def test_non_finite_coordinates_are_refused_by_every_reader(value):
    v3000 = ("m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
             "M  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\n"
             f"M  V30 1 C 0 {value} 0 0\nM  V30 END ATOM\nM  V30 END CTAB\nM  END\n")
    with pytest.raises(tarvex.SdfError, match="Cannot process coordinates on line 8"):
        Molecule.from_mol(v3000)
    mol2 = ACETATE.replace(" -1.5000 ", f" {value} ", 1)
    assert mol2 != ACETATE
    with pytest.raises(tarvex.MolecularIoError, match="Cannot process mol2 coordinates"):
        Molecule.from_mol2(mol2)
    with pytest.raises(tarvex.MolecularIoError,
                       match=f"cannot convert '{value}' to double on line 2"):
        Molecule.from_xyz_block(f"1\n\nC 0 {value} 0\n")


SRU_WITH_BRACKET = """
  tarvex

  0  0  0     0  0            999 V3000
M  V30 BEGIN CTAB
M  V30 COUNTS 2 1 1 0 0
M  V30 BEGIN ATOM
M  V30 1 C 0 0 0 0
M  V30 2 C 1.5 0 0 0
M  V30 END ATOM
M  V30 BEGIN BOND
M  V30 1 1 1 2
M  V30 END BOND
M  V30 BEGIN SGROUP
M  V30 1 SRU 0 ATOMS=(2 1 2) BRKTYP=%s
M  V30 END SGROUP
M  V30 END CTAB
M  END
"""


@pytest.mark.parametrize("value, shown", [("SQUARE", "SQUARE"), ("é", "é"),
                                          ('"SQ\x01X"', "SQ\\x01X")])
def test_an_unwritable_bracket_type_is_named_as_text(value, shown):
    molecule = Molecule.from_mol(SRU_WITH_BRACKET % value)
    with pytest.raises(tarvex.MolecularIoError) as caught:
        molecule.to_mol()
    assert str(caught.value) == \
        "unsupported detached substance-group state: Invalid BRKTYP value %s for SGroup 1" % shown

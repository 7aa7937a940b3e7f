"""Batches and SD files: reading text, files and indexed datasets into
batches, streaming a dataset in bounded MoleculeBatch chunks, and writing
batches out as SD files, drawings and images with their reports."""

import os
from pathlib import Path

import pytest

import tarvex as tx

EXAMPLES = Path(__file__).resolve().parents[3] / "examples" / "data"
DRUGS_SDF = EXAMPLES / "drugs.sdf"  # 41 records, record 20 broken
BROKEN = 20


def smiles_of(batch):
    return [m.to_smiles() if m is not None else None for m in batch]


def test_every_sd_route_gives_the_same_slots():
    text = DRUGS_SDF.read_text()
    routes = {
        "text": tx.MoleculeBatch.from_sdf_records(text, errors="keep"),
        "text on 3": tx.MoleculeBatch.from_sdf_records(text, errors="keep", n_jobs=3),
        "file": tx.MoleculeBatch.read_sdf(DRUGS_SDF, errors="keep"),
        "file indexed on 4": tx.MoleculeBatch.read_sdf(str(DRUGS_SDF), errors="keep", n_jobs=4,
                                                       progress_bar=True),
        "dataset": tx.MoleculeBatch.from_dataset_indices(tx.SdfDataset.open(str(DRUGS_SDF)),
                                                         range(41), "keep"),
    }
    expected = smiles_of(routes["file"])
    assert len(expected) == 41 and expected.count(None) == 1 and expected[BROKEN] is None
    operations = {}
    for name, batch in routes.items():
        assert smiles_of(batch) == expected, name
        [error] = batch.errors()
        assert error.index() == BROKEN, name
        operations[name] = error.operation()
    assert operations == {"text": "batch.read_sdf_records_from_str",
                          "text on 3": "batch.read_sdf_records_from_str", "file": "read_sdf",
                          "file indexed on 4": "batch.read_sdf_dataset", "dataset": "read_sdf"}
    with pytest.raises(tx.BatchValidationError, match="first error at read_sdf: "):
        tx.MoleculeBatch.read_sdf(DRUGS_SDF)


def test_record_splitting():
    one = tx.Molecule.from_smiles("CCO").to_sdf()
    assert one.endswith("$$$$\n")
    without_end = one[: -len("$$$$\n")]
    assert len(tx.MoleculeBatch.from_sdf_records(one + one)) == 2
    assert len(tx.MoleculeBatch.from_sdf_records(one + without_end)) == 2  # last record unterminated
    assert len(tx.MoleculeBatch.from_sdf_records(one + "\n  \n")) == 1      # only blanks after
    assert len(tx.MoleculeBatch.from_sdf_records((one + one).replace("\n", "\r\n"))) == 2
    assert len(tx.MoleculeBatch.from_sdf_records("  \n")) == 0
    assert tx.MoleculeBatch.from_sdf_records(one, sanitize=False).len() == 1


def test_zero_workers_and_unreadable_files(tmp_path, monkeypatch):
    text = DRUGS_SDF.read_text()
    with pytest.raises(ValueError, match="^n_jobs must be >= 1$") as plain:
        tx.MoleculeBatch.from_sdf_records(text, n_jobs=0)
    assert not isinstance(plain.value, tx.BatchValidationError)
    with pytest.raises(tx.BatchValidationError, match="first error at n_jobs: n_jobs must be >= 1"):
        tx.MoleculeBatch.from_sdf_records_with_params(text, tx.SdfReadParams(), n_jobs=0)
    for keep in ("keep", "raise"):
        with pytest.raises(tx.BatchValidationError) as raised:
            tx.MoleculeBatch.read_sdf(tmp_path / "missing.sdf", errors=keep)
        assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(0, "read_sdf")]
    monkeypatch.delenv("HOME")
    with pytest.raises(tx.BatchValidationError, match="cannot expand '~': HOME is not set"):
        tx.MoleculeBatch.read_sdf("~/drugs.sdf", errors="keep")


def test_dataset_indices_keep_order_repeats_and_requested_indices():
    dataset = tx.SdfDataset.open(str(DRUGS_SDF))
    batch = tx.MoleculeBatch.from_dataset_indices(dataset, [5, 5, 0, 41], "keep")
    assert batch.valid_mask() == [True, True, True, False]
    assert batch[0].to_smiles() == batch[1].to_smiles() == dataset.record(5).molecule().to_smiles()
    assert (batch.get(3).index(), batch.get(3).operation()) == (41, "read_sdf")
    with pytest.raises(TypeError):
        tx.MoleculeBatch.from_dataset_indices(dataset, [0], None)
    with pytest.raises(TypeError):
        tx.MoleculeBatch.from_dataset_indices(str(DRUGS_SDF), [0], "keep")


def test_dataset_batches_are_molecule_batches_in_bounded_chunks():
    dataset = tx.SdfDataset.open(str(DRUGS_SDF))
    iterator = dataset.batches(size=16, errors="keep", n_jobs=3)
    assert iter(iterator) is iterator
    batches = list(iterator)
    assert [b.len() for b in batches] == [16, 16, 9]
    assert all(isinstance(b, tx.MoleculeBatch) for b in batches)
    assert [b.parallel_jobs() for b in batches] == [3, 3, 3]
    assert batches[1].get(BROKEN - 16).index() == BROKEN  # the dataset index, not the slot
    assert iterator.next_batch() is None and iterator.next_batch() is None
    with pytest.raises(StopIteration):
        next(iterator)
    # Under RAISE the batch holding the broken record raises; the next call
    # goes on with the following records.
    strict = dataset.batches(size=16)
    assert strict.next_batch().len() == 16
    with pytest.raises(tx.BatchValidationError) as raised:
        strict.next_batch()
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(BROKEN, "read_sdf")]
    assert strict.next_batch().len() == 9
    with pytest.raises(ValueError, match="size must be >= 1"):
        dataset.batches(size=0)
    with pytest.raises(TypeError):
        tx.SdfBatchIterator()


def test_export_and_read_back_give_the_same_smiles_and_fields(tmp_path):
    source = tx.MoleculeBatch.read_sdf(DRUGS_SDF, errors="keep")
    for version, n_jobs in (("v2000", 1), ("V3K", 4)):
        path = tmp_path / f"sub/out_{n_jobs}.sdf"
        report = source.write_sdf(path, format=version, n_jobs=n_jobs)
        assert (report.success(), report.failed(), report.total()) == (40, 1, 41)
        assert [e.index() for e in report.errors()] == [BROKEN]
        back = tx.MoleculeBatch.read_sdf(path)
        expected = source.with_valid_records()
        assert back.to_smiles_list() == expected.to_smiles_list()
        # The SD data fields come back as they were written.
        def fields(batch):
            return [m.to_sdf().split("M  END", 1)[1] for m in batch]
        assert fields(back) == fields(expected) and any(">" in f for f in fields(back))
        assert ("V3000" in path.read_text()) == (version == "V3K")
    with pytest.raises(tx.BatchValidationError):
        source.write_sdf(tmp_path / "strict.sdf", errors="raise")
    assert not (tmp_path / "strict.sdf").exists()
    empty = tx.MoleculeBatch.from_smiles_list([]).write_sdf(tmp_path / "empty.sdf")
    assert empty.total() == 0 and (tmp_path / "empty.sdf").read_text() == ""


@pytest.mark.parametrize("format, n_jobs, message", [
    ("V4000", None, "unsupported SDF format 'v4000', expected one of: v2000, v3000"),
    (None, 0, "n_jobs must be >= 1"),
])
def test_write_sdf_argument_refusals(tmp_path, format, n_jobs, message):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO"])
    with pytest.raises(ValueError) as raised:
        batch.write_sdf(tmp_path / "x.sdf", format=format, n_jobs=n_jobs)
    assert str(raised.value) == message


def test_report_files(tmp_path, monkeypatch):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "N"], errors="keep")
    report = batch.write_sdf(tmp_path / "a.sdf", report_path=tmp_path / "r.CSV")
    assert (tmp_path / "r.CSV").read_text() == "written,failed\n2,1\n"
    assert repr(report) == "BatchExportReport(written=2, failed=1)"
    for name in ("out.json", "out", ".csv", "out.txt"):
        report.write_report(tmp_path / name)
        assert (tmp_path / name).read_text() == '{\n  "written": 2,\n  "failed": 1\n}\n'
    monkeypatch.chdir(tmp_path)
    with pytest.raises(tx.BatchValidationError) as raised:
        report.write_report("~/r.json")  # literal: no directory named "~" here
    assert [(e.index(), e.operation()) for e in raised.value.errors()] == [(0, "write error report")]
    with pytest.raises(TypeError) as raised:
        report.write_report(3)
    assert "while processing 'path'" in raised.value.__notes__
    with pytest.raises(TypeError):
        tx.BatchExportReport()


@pytest.mark.parametrize("names, message", [
    (["x.mol", None], "filename extension '.mol' does not match expected '.sdf'"),
    (["  ", None], "filename must not be empty"),
    (["sub/a", None], "filename must not include path separators or '..'"),
    (["..", None], "filename must not include path separators or '..'"),
    # Absolute only with a drive or UNC prefix: a bare root is a separator.
    (["/tmp/a", None], "filename must not include path separators or '..'"),
    (["mol_1", None], "duplicate output filename"),
    (["a", "a.sdf"], "duplicate output filename"),
])
def test_output_names_refused(tmp_path, names, message):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "N"])
    with pytest.raises(tx.BatchValidationError) as raised:
        batch.write_sdf_files(tmp_path / "out", filenames=names)
    [error] = raised.value.errors()
    assert (error.operation(), error.message()) == ("batch.output_paths", message)


# Given names and what they become for the SD files (`str`) or how they are
# refused (the detailed message, which the image writer reports as "invalid
# filename"); the image form swaps the extension for "png".
NAMES = [
    ("a", "a.sdf"),
    ("  b.SDF ", "b.SDF"),
    (".sdf", ".sdf.sdf"),
    ("a.sdf/", "a.sdf"),
    ("a.sdf\\", "a.sdf"),
    ("a.", "filename extension '.' does not match expected '.sdf'"),
    ("x.txt", "filename extension '.txt' does not match expected '.sdf'"),
    ("C:a.sdf", "filename must not include path separators or '..'"),
    ("./a.sdf", "filename must not include path separators or '..'"),
    ("C:\\a.sdf", "filename must be relative to the output directory"),
    ("\\\\host\\a.sdf", "filename must be relative to the output directory"),
]


@pytest.mark.parametrize("given, outcome", NAMES)
def test_output_names_as_the_library_settles_them(tmp_path, given, outcome):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "N"])
    refusal = outcome.startswith("filename ")
    for writer in ("sdf", "png"):
        name = given.replace("sdf", writer).replace("SDF", writer.upper())
        expected = outcome.replace("sdf", writer).replace("SDF", writer.upper())
        folder = tmp_path / writer
        if writer == "sdf":
            write = lambda: batch.write_sdf_files(folder, filenames=[name, None])
        else:
            write = lambda: batch.write_images_with_params(
                str(folder), tx.BatchImageParams(filenames=[name, None]))
        if not refusal:
            assert write().success() == 2
            assert sorted(os.listdir(folder)) == sorted([expected, f"mol_1.{writer}"])
            continue
        with pytest.raises(tx.BatchValidationError) as raised:
            write()
        [error] = raised.value.errors()
        assert (error.index(), error.operation()) == (0, "batch.output_paths")
        if writer == "sdf":
            assert error.message() == expected
        else:
            assert error.message() == "invalid filename"
            assert expected in str(raised.value.__cause__.__cause__)
        assert os.listdir(folder) == []


def test_one_file_per_record(tmp_path):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "N"], errors="keep")
    report = batch.write_sdf_files(tmp_path / "out", filenames=[" a ", None, "Mol.SDF"], n_jobs=2)
    assert (report.success(), report.failed()) == (2, 1)
    assert sorted(os.listdir(tmp_path / "out")) == ["Mol.SDF", "a.sdf"]
    assert tx.MoleculeBatch.read_sdf(tmp_path / "out" / "Mol.SDF")[0].to_smiles() == "N"
    with pytest.raises(tx.BatchValidationError, match="expected 3, got 1"):
        batch.write_sdf_files(tmp_path / "x", filenames=["a"])
    empty = tx.MoleculeBatch.from_smiles_list([]).write_sdf_files(tmp_path / "empty")
    assert empty.total() == 0 and (tmp_path / "empty").is_dir()


def test_drawings_and_images(tmp_path):
    batch = tx.MoleculeBatch.from_smiles_list(["CCO", "C1CC", "c1ccccc1"], errors="keep")
    svgs = batch.to_svg_list(200, 150)
    assert svgs[1] is None and svgs[0] == batch[0].to_svg(200, 150)
    assert batch.to_svg_list_with_params(200, 150, tx.BatchQueryParams(n_jobs=3)) == svgs
    with pytest.raises(OverflowError):
        batch.to_svg_list(-1, 10)
    report = batch.write_images(str(tmp_path / "png"))
    assert sorted(os.listdir(tmp_path / "png")) == ["mol_0.png", "mol_2.png"]
    assert (tmp_path / "png" / "mol_0.png").read_bytes() == batch[0].to_png(300, 300)
    options = tx.BatchImageParams(format="svg", width=200, height=150, filenames=["a", None, "c"],
                                  report_path=str(tmp_path / "svg" / "report.csv"))
    report = batch.write_images_with_params(str(tmp_path / "svg"), options)
    assert sorted(os.listdir(tmp_path / "svg")) == ["a.svg", "c.svg", "report.csv"]
    assert (tmp_path / "svg" / "a.svg").read_text() == svgs[0]
    assert report.success() == 2
    with pytest.raises(tx.BatchValidationError) as raised:
        batch.write_images_with_params(str(tmp_path / "bad"), tx.BatchImageParams(filenames=["x.svg", None, None]))
    assert raised.value.errors()[0].message() == "invalid filename"
    assert "does not match expected '.png'" in str(raised.value.__cause__.__cause__)
    gif = batch.write_images_with_params(str(tmp_path / "gif"), tx.BatchImageParams(format="gif"))
    assert gif.errors()[-1].message() == "unsupported image format 'gif', expected 'png' or 'svg'"
    with pytest.raises(tx.BatchValidationError):
        batch.write_images_with_params(str(tmp_path / "strict"),
                                       tx.BatchImageParams(execution=tx.BatchParams(errors="raise")))
    assert sorted(os.listdir(tmp_path / "strict")) == ["mol_0.png", "mol_2.png"]

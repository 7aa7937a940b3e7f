"""An SD writer writes a record only when it reads back as written: a title,
data field name or value, or a text of a substance group, that would come
back as something else (other records, a lost field, a shorter value) is
refused with the writer's message by every entry that writes SD text, and a
batch export counts that record as failed and writes the others. A text
that reads back is written. The MOL block and XYZ entries refuse alike."""

import pytest

import tarvex as tx

ETHANOL = tx.Molecule.from_smiles("CCO")


def with_group(name, value):
    """Ethanol with a data group on atom 0 (from CX SMILES, which takes any text)."""
    return tx.Molecule.from_smiles(f"CCO |SgD:0:{name}:{value}::::|")


def with_text(where, text):
    base = ETHANOL
    if where == "group name":
        base = with_group(text, "v")
    elif where == "group value":
        base = with_group("F", text)
    builder = base.to_builder().with_name(text if where == "title" else "ethanol")
    if where == "name":
        builder = builder.with_sdf_data_field(text, "v")
    else:
        builder = builder.with_sdf_data_field("F", text)
    return builder.with_sdf_data_field("Z", "z").build()


ENDS_RECORD = 'begins with "$$$$", which would end the SD record there'
TITLE = "MOL/SDF title line cannot be written: "
FEED = "it holds a line feed, which would end the line there"
NAME = "MOL/SDF name of the data field at index 0 cannot be written: "
VALUE = "MOL/SDF value of the data field <F> at index 0 cannot be written: "
GROUP_NAME = "MOL/SDF data field name of substance group 1 cannot be written: "
GROUP_VALUE = "MOL/SDF value at index 0 of substance group 1 data field cannot be written: "

REFUSED = [
    ("title", "$$$$", TITLE + "it " + ENDS_RECORD),
    ("title", "$$$$ x", TITLE + "it " + ENDS_RECORD),
    ("title", "a\n$$$$", TITLE + FEED),
    ("title", "a\nb", TITLE + FEED),
    ("title", "a\r", TITLE + "it ends with a carriage return, which reading drops"),
    ("name", "", NAME + "it is empty, and a data header without a name reads back as no field"),
    ("name", "a\nb", NAME + "it holds a line feed, which would end the header line there"),
    ("value", "a\n", VALUE + "it ends with a line feed, which reading drops"),
    ("value", "x\n$$$$", VALUE + "its line 2 " + ENDS_RECORD),
    ("value", "x\n\ny", VALUE + "its line 2 is empty, which ends the value"),
    ("value", "x\r\ny", VALUE + "its line 1 ends with a carriage return, which reading drops"),
    ("group name", "a\nb", GROUP_NAME + FEED),
    ("group value", "x\n$$$$ y", GROUP_VALUE + FEED),
]


@pytest.mark.parametrize("where, text, message", REFUSED, ids=[f"{w} {t!r}" for w, t, _ in REFUSED])
def test_every_sd_writer_refuses_what_would_not_read_back(tmp_path, where, text, message):
    molecule = with_text(where, text)
    writers = {
        "to_sdf": molecule.to_sdf,
        "to_sdf_2d": molecule.to_sdf_2d,
        "to_sdf_with_params": lambda: molecule.to_sdf_with_params(
            tx.MolBlockWriteParams(format="v3000")),
        "write_sdf": lambda: molecule.write_sdf(str(tmp_path / "one.sdf")),
        "write_sdf_files": lambda: molecule.write_sdf_files(str(tmp_path)),
    }
    for name, write in writers.items():
        with pytest.raises(tx.MolecularIoError) as raised:
            write()
        assert (str(raised.value), raised.value.kind) == (message, "MolWrite"), name
    assert list(tmp_path.iterdir()) == []

    batch = tx.MoleculeBatch.from_records([ETHANOL, molecule, ETHANOL], "keep")
    report = batch.write_sdf(tmp_path / "kept.sdf", errors="keep")
    assert (report.success(), report.failed()) == (2, 1)
    assert [(e.index(), e.operation(), e.message()) for e in report.errors()] == [
        (1, "batch.write_sdf", message)]
    assert len(tx.MoleculeBatch.read_sdf(tmp_path / "kept.sdf")) == 2
    files = batch.write_sdf_files(tmp_path / "files", errors="keep")
    assert (files.success(), files.failed()) == (2, 1)
    assert sorted(p.name for p in (tmp_path / "files").iterdir()) == ["mol_0.sdf", "mol_2.sdf"]
    with pytest.raises(tx.BatchValidationError) as raised:
        batch.write_sdf(tmp_path / "raised.sdf", errors="raise")
    assert [e.message() for e in raised.value.errors()] == [message]
    assert not (tmp_path / "raised.sdf").exists()


def test_a_read_record_that_would_not_read_back_is_refused():
    # Three carriage returns end the title line and the value line: reading
    # drops two of them, and the one kept would be dropped when read again.
    text = ETHANOL.to_sdf().replace("\n", "a\r\r\r\n", 1)
    text = text.replace("$$$$\n", "> <F>\nx\r\r\n\n$$$$\n")
    record = tx.SdfRecord.from_sdf(text)
    assert record.molecule().properties().name() == "a\r"
    with pytest.raises(tx.MolecularIoError, match="title line cannot be written"):
        record.to_sdf()
    without_title = tx.SdfRecord.from_sdf(text.replace("a\r\r\r\n", "a\n", 1))
    assert without_title.data_fields() == [("F", "x\r")]
    with pytest.raises(tx.MolecularIoError, match="its line 1 ends with a carriage return"):
        without_title.to_sdf()
    assert without_title.to_mol().startswith("a\n")


KEPT = [
    ("title", " blanks \t"), ("title", "a\rb"), ("title", "$$$"), ("title", "x $$$$"),
    ("title", ">  <F>"), ("name", "a>b<c"), ("name", " "), ("name", "a\rb"),
    ("value", ""), ("value", " "), ("value", "a\n \nb"), ("value", "a\n\t\nb"),
    ("value", "a\n>  <G>\nb"), ("value", "$$$ $$$$"),
]


def test_texts_that_read_back_are_written_and_read_back(tmp_path):
    molecules = [with_text(where, text) for where, text in KEPT]
    report = tx.MoleculeBatch.from_records(molecules, "keep").write_sdf(tmp_path / "all.sdf")
    assert (report.success(), report.failed()) == (len(KEPT), 0)
    back = tx.MoleculeBatch.read_sdf(tmp_path / "all.sdf")
    assert [m.properties().name() for m in back] == [m.properties().name() for m in molecules]
    assert ([m.properties().sdf_data_fields() for m in back]
            == [m.properties().sdf_data_fields() for m in molecules])


def test_mol_and_xyz_writers_refuse_what_would_not_read_back(tmp_path):
    group = with_group("F", "x\nM  END")
    v3000 = tx.MolBlockWriteParams(format="v3000")
    for write in (group.to_mol, lambda: group.to_mol_with_params(v3000),
                  lambda: group.write_mol(str(tmp_path / "one.mol"))):
        with pytest.raises(tx.MolecularIoError) as raised:
            write()
        assert (str(raised.value), raised.value.kind) == (GROUP_VALUE + FEED, "MolWrite")
    # A V2000 column holds 30 bytes of a field name; a V3000 block, any.
    long_name = with_group("n" * 31, "v")
    with pytest.raises(tx.MolecularIoError, match="the width of its column, which would cut it"):
        long_name.to_mol()
    block = long_name.to_mol_with_params(v3000)
    assert tx.Molecule.from_mol(block).to_mol_with_params(v3000) == block

    placed = tx.Molecule.from_xyz_block("1\n\nC 0 0 0\n")
    dropped = "it ends with a carriage return, which reading drops"
    for name, reason in [("a\nb", FEED), ("a\r", dropped)]:
        named = placed.to_builder().with_name(name).build()
        for write in (named.to_xyz, lambda: named.write_xyz(str(tmp_path / "one.xyz"))):
            with pytest.raises(tx.MolecularIoError) as raised:
                write()
            assert str(raised.value) == "XYZ write: XYZ comment line cannot be written: " + reason
    assert list(tmp_path.iterdir()) == []
    named = placed.to_builder().with_name(" a\tb\rc ").build()
    comment = tx.Molecule.from_xyz_block(named.to_xyz()).properties().prop("_FileComments")
    assert comment.as_string() == " a\tb\rc "

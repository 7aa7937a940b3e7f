"""Every road that reads SD data cuts it into the same records: SD text in
memory, a file read forward or through its index, the streaming readers and
the dataset, one record at a time or in batches, on one thread or several.
A line that begins with "$$$$" closes a record wherever it stands, so a
record that is that line alone, a record of a line or two and an empty one
each fail in their own slot and hide no record after them; what follows the
last "$$$$" line is a record only when it holds more than white space."""

import pytest

import tarvex as tx

A, B, C, D = (tx.Molecule.from_smiles(s).to_sdf() for s in ("CCO", "c1ccccc1", "CC(=O)O", "CN"))
a, b, c, d = (tx.Molecule.from_smiles(s).to_smiles() for s in ("CCO", "c1ccccc1", "CC(=O)O", "CN"))


def crlf(text):
    return text.replace("\n", "\r\n")


def closed_by(record, line):
    return record[: -len("$$$$\n")] + line + "\n"


# (name, SD text, what each slot holds: the molecule's SMILES, or for a
# record that fails, the index its failure names).
CASES = [
    ("doubled terminator", A + "$$$$\n" + B + C + D, [a, 1, b, c, d]),
    ("terminator first", "$$$$\n" + A + B, [0, a, b]),
    ("empty record", A + "\n$$$$\n" + B + C + D, [a, 1, b, c, d]),
    ("one-line record", A + "junk\n$$$$\n" + B + C + D, [a, 1, b, c, d]),
    ("two-line record", A + "junk\nmore\n$$$$\n" + B + C + D, [a, 1, b, c, d]),
    ("missing final terminator", A + B + C + D[: -len("$$$$\n")], [a, b, c, d]),
    ("last line without line feed", A + B + D[:-1], [a, b, d]),
    ("CRLF lines", crlf(A + "$$$$\n" + B + C + D), [a, 1, b, c, d]),
    ("NUL bytes", A + "ju\0nk\n$$$$\n" + closed_by(B, "> <N>\nx\0y\n\n$$$$") + C, [a, 1, b, c]),
    ("terminator with text after it", closed_by(A, "$$$$ end of a") + B + C, [a, b, c]),
    ("value line beginning with $$$$", closed_by(A, "> <V>\nx\n$$$$\n\n$$$$") + B, [a, 1, b]),
    ("white space after the last record", A + B + "  \n\t\r\n", [a, b]),
]


def batch_slots(batches):
    slots = []
    for batch in batches:
        for i, molecule in enumerate(batch):
            slots.append(molecule.to_smiles() if molecule is not None else batch.get(i).index())
    return slots


def stream_slots(stream):
    slots, ends = [], []
    while True:
        index = stream.records_consumed()
        try:
            record = stream.next_record()
        except tx.SdfError:
            slots.append(index)
        else:
            if record is None:
                return slots, ends
            slots.append(record.molecule().to_smiles())
        ends.append(stream.bytes_consumed())


def record_slot(dataset, i):
    try:
        return dataset.record(i).molecule().to_smiles()
    except tx.SdfError:
        return i


def roads(path, text):
    dataset = tx.SdfDataset.open(str(path))
    return {
        "text": batch_slots([tx.MoleculeBatch.from_sdf_records(text, errors="keep")]),
        "text on 3": batch_slots([tx.MoleculeBatch.from_sdf_records(text, errors="keep", n_jobs=3)]),
        "file": batch_slots([tx.MoleculeBatch.read_sdf(path, errors="keep")]),
        "file indexed on 2": batch_slots(
            [tx.MoleculeBatch.read_sdf(path, errors="keep", n_jobs=2, progress_bar=True)]),
        "reader": batch_slots(tx.SdfReader.open(path).batches(size=2, errors="keep")),
        "reader on 3": batch_slots(tx.SdfReader.open(path).batches(size=2, errors="keep", n_jobs=3)),
        "stream": stream_slots(tx.SdfRecordStream.open(str(path)))[0],
        "stream batches on 2": batch_slots(tx.SdfRecordStream.open(str(path)).batches(3, "keep", 2)),
        "dataset": [record_slot(dataset, i) for i in range(len(dataset))],
        "dataset batches on 3": batch_slots(dataset.batches(size=2, errors="keep", n_jobs=3)),
        "dataset indices": batch_slots(
            [tx.MoleculeBatch.from_dataset_indices(dataset, range(len(dataset)), "keep")]),
    }


@pytest.mark.parametrize("name, text, slots", CASES, ids=[c[0] for c in CASES])
def test_every_road_finds_the_same_records(tmp_path, name, text, slots):
    path = tmp_path / "records.sdf"
    path.write_bytes(text.encode())
    found = roads(path, text)
    assert found == {road: slots for road in found}
    # The stream ends each record where the index does.
    dataset = tx.SdfDataset.open(str(path))
    _, ends = stream_slots(tx.SdfRecordStream.open(str(path)))
    assert ends == [dataset.metadata(i).byte_range()[1] for i in range(len(dataset))]

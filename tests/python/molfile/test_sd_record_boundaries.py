"""Every road that reads SD data cuts it into the same records: SD text in
memory, a file read forward or through its index, a FIFO, the streaming
readers and the dataset, one record at a time or in batches, on one thread
or several. A line that begins with "$$$$" closes a record wherever it
stands, so a record that is that line alone, a record of a line or two and
an empty one each fail in their own slot and hide no record after them;
what follows the last "$$$$" line is a record only when it holds more than
white space. So does a record holding bytes that are not UTF-8 (Latin-1
text from a vendor file), wherever they stand in it: the dataset opens the
file, and the record fails in its own slot when it is read."""

import os

import pytest

import tarvex as tx

A, B, C, D = (tx.Molecule.from_smiles(s).to_sdf() for s in ("CCO", "c1ccccc1", "CC(=O)O", "CN"))
a, b, c, d = (tx.Molecule.from_smiles(s).to_smiles() for s in ("CCO", "c1ccccc1", "CC(=O)O", "CN"))


def crlf(text):
    return text.replace("\n", "\r\n")


def closed_by(record, line):
    return record[: -len("$$$$\n")] + line + "\n"


def latin1(text):
    return text.encode("latin-1")


def with_line(record, i, line):
    lines = record.split("\n")
    lines[i] = line
    return "\n".join(lines)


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
    # Bytes that are not UTF-8, as bytes: no str holds them, so the roads
    # of SD text do not take them.
    ("Latin-1 data values",
     latin1(A + closed_by(B, "> <NAME>\ncaf\xe9\n\n> <DOSE>\n5 \xb5g\n\n$$$$") + C + D),
     [a, 1, c, d]),
    ("Latin-1 data field name", latin1(A + closed_by(B, "> <caf\xe9>\nx\n\n$$$$") + C + D),
     [a, 1, c, d]),
    ("Latin-1 title", latin1(A + with_line(B, 0, "caf\xe9") + C + D), [a, 1, c, d]),
    ("Latin-1 atom line", latin1(A + with_line(B, 4, "\xb5" + B.split("\n")[4][1:]) + C + D),
     [a, 1, c, d]),
    ("Latin-1 last record without terminator",
     latin1(A + B + C[: -len("$$$$\n")] + "> <NAME>\ncaf\xe9\n"), [a, b, 2]),
]


class Failed(int):
    """A failed slot: equal to the index its failure names, with its message."""

    def __new__(cls, index, message):
        failed = super().__new__(cls, index)
        failed.message = message
        return failed


def batch_slots(batches):
    slots = []
    for batch in batches:
        for i, molecule in enumerate(batch):
            failure = batch.get(i) if molecule is None else None
            slots.append(molecule.to_smiles() if failure is None
                         else Failed(failure.index(), failure.message()))
    return slots


def stream_slots(stream):
    slots, ends = [], []
    while True:
        index = stream.records_consumed()
        try:
            record = stream.next_record()
        except tx.SdfError as error:
            slots.append(Failed(index, str(error)))
        else:
            if record is None:
                return slots, ends
            slots.append(record.molecule().to_smiles())
        ends.append(stream.bytes_consumed())


def record_slot(dataset, i):
    try:
        return dataset.record(i).molecule().to_smiles()
    except tx.SdfError as error:
        return Failed(i, str(error))


def fifo_slots(path, data):
    """What MoleculeBatch.read_sdf reads from a FIFO that was sent `data`."""
    fifo = path.with_suffix(".fifo")
    os.mkfifo(fifo)
    # The read end held here lets the write end open without waiting and
    # keeps what was written (less than a pipe holds) for the reader.
    held = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        sending = os.open(fifo, os.O_WRONLY)
        os.write(sending, data)
        os.close(sending)
        return batch_slots([tx.MoleculeBatch.read_sdf(fifo, errors="keep")])
    finally:
        os.close(held)
        fifo.unlink()


def roads(path, text):
    dataset = tx.SdfDataset.open(str(path))
    found = {}
    if isinstance(text, str):
        found["text"] = batch_slots([tx.MoleculeBatch.from_sdf_records(text, errors="keep")])
        found["text on 3"] = batch_slots(
            [tx.MoleculeBatch.from_sdf_records(text, errors="keep", n_jobs=3)])
    return found | {
        "file": batch_slots([tx.MoleculeBatch.read_sdf(path, errors="keep")]),
        "FIFO": fifo_slots(path, path.read_bytes()),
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
    data = text if isinstance(text, bytes) else text.encode()
    path.write_bytes(data)
    found = roads(path, text)
    assert found == {road: slots for road in found}
    # A record fails with the same words on every road that reads the file
    # (SD text held in memory has no byte offsets to give).
    messages = {road: [slot.message for slot in read if isinstance(slot, Failed)]
                for road, read in found.items() if not road.startswith("text")}
    assert messages == {road: messages["stream"] for road in messages}
    # The stream ends each record where the index does.
    dataset = tx.SdfDataset.open(str(path))
    _, ends = stream_slots(tx.SdfRecordStream.open(str(path)))
    ranges = [dataset.metadata(i).byte_range() for i in range(len(dataset))]
    assert ends == [end for _, end in ranges]
    # Each title is the record's first line, bytes that are not UTF-8
    # replaced.
    first_lines = [data[start:end].split(b"\n")[0].rstrip(b"\r") for start, end in ranges]
    assert [dataset.metadata(i).title() for i in range(len(dataset))] == \
        [line.decode(errors="replace") or None for line in first_lines]

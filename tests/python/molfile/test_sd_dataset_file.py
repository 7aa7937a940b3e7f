"""An SdfDataset reads the file it indexed. It holds that file open, so
after another file is renamed over its path (as editors, rsync and most
writers update a file) or the path is removed, every road still reads the
records that were indexed. A file changed where it lies (cut short, grown,
rewritten) fails each read with SdfError saying that the file changed, and
no read ever gives a slice of it that is not a record."""

import os

import pytest

import tarvex as tx

SMILES = ["CCO", "c1ccccc1", "CC(=O)O", "CN", "OCC(N)=O"]
RECORDS = [tx.Molecule.from_smiles(s).to_sdf() for s in SMILES]
CANONICAL = [tx.Molecule.from_smiles(s).to_smiles() for s in SMILES]


def outcome(message):
    return "changed" if "the file changed after it was indexed" in message else message


def read(call):
    try:
        return call()
    except tx.SdfError as error:
        return outcome(str(error))


def slots(batches):
    return [molecule.to_smiles() if molecule is not None else outcome(batch.get(i).message())
            for batch in batches for i, molecule in enumerate(batch)]


def iterated(dataset):
    found, records = [], iter(dataset)
    for _ in range(len(dataset)):
        found.append(read(lambda: next(records).molecule().to_smiles()))
    return found


def every_road(dataset):
    """Each road's reads of every record: its text or SMILES, or "changed"."""
    n = range(len(dataset))
    return {
        "record_text": [read(lambda: dataset.record_text(i)) for i in n],
        "record": [read(lambda: dataset.record(i).molecule().to_smiles()) for i in n],
        "subscript": [read(lambda: dataset[i].molecule().to_smiles()) for i in n],
        "iteration": iterated(dataset),
        "batches": slots(dataset.batches(size=2, errors="keep")),
        "batches on 3": slots(dataset.batches(size=4, errors="keep", n_jobs=3)),
        "from_dataset_indices": slots([tx.MoleculeBatch.from_dataset_indices(dataset, n, "keep")]),
    }


def read_as(found, texts, smiles):
    """What every road of `found` reads if record_text reads `texts` and
    the others `smiles`."""
    return {road: texts if road == "record_text" else smiles for road in found}


def replace_by_rename(path):
    written = path.with_suffix(".new")
    written.write_text("".join(reversed(RECORDS)) + RECORDS[0])
    os.replace(written, path)


@pytest.mark.parametrize("change", [replace_by_rename, os.remove],
                         ids=["replaced by rename", "removed"])
def test_a_dataset_reads_the_file_it_indexed(tmp_path, change):
    path = tmp_path / "records.sdf"
    path.write_text("".join(RECORDS))
    dataset = tx.SdfDataset.open(str(path))
    started = iter(dataset)
    next(started)
    change(path)
    found = every_road(dataset)
    assert found == read_as(found, RECORDS, CANONICAL)
    assert [record.index() for record in started] == [1, 2, 3, 4]
    assert len(dataset) == 5 and dataset.path() == str(path)


def truncate(path):
    os.truncate(path, len("".join(RECORDS[:3])) + 40)


def append(path):
    with open(path, "a") as file:
        file.write(RECORDS[0])


def rewrite_keeping_the_stamp(path):
    # The second and third records swapped (their lengths differ), the
    # size and the time of the last write put back as they were: nothing
    # but the bytes where the records lie tells the change.
    before = path.stat()
    path.write_text("".join([RECORDS[0], RECORDS[2], RECORDS[1]] + RECORDS[3:]))
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


CHANGES = [
    (truncate, ["changed"] * 5, ["changed"] * 5),
    (append, ["changed"] * 5, ["changed"] * 5),
    # Where a record still lies as it was indexed, it is read; the others
    # fail rather than give a slice that is no record.
    (rewrite_keeping_the_stamp, [RECORDS[0], "changed", "changed"] + RECORDS[3:],
     [CANONICAL[0], "changed", "changed"] + CANONICAL[3:]),
]


@pytest.mark.parametrize("change, texts, smiles", CHANGES, ids=[c[0].__name__ for c in CHANGES])
def test_a_file_changed_where_it_lies_fails_its_reads(tmp_path, change, texts, smiles):
    path = tmp_path / "records.sdf"
    path.write_text("".join(RECORDS))
    dataset = tx.SdfDataset.open(str(path))
    change(path)
    found = every_road(dataset)
    assert found == read_as(found, texts, smiles)
    with pytest.raises(tx.SdfError) as raised:
        dataset.record(1)
    assert str(raised.value) == f"SDF reading failed: {path}: the file changed after it was indexed"


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_a_dataset_holds_one_descriptor_while_it_or_an_iterator_lives(tmp_path):
    path = tmp_path / "records.sdf"
    path.write_text("".join(RECORDS))
    before = open_descriptors()
    datasets = [tx.SdfDataset.open(str(path)) for _ in range(3)]
    assert open_descriptors() == before + 3
    batches = datasets[0].batches(size=2)
    records = iter(datasets[1])
    del datasets
    assert open_descriptors() == before + 2
    assert len(next(batches)) == 2 and next(records).index() == 0
    del batches, records
    assert open_descriptors() == before

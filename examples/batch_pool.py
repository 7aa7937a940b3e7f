"""Many molecules at once: a MoleculeBatch read from an SD file, worked on by
the worker pool with a progress callback, its failed records kept in place and
reported, and written back out."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# errors="keep" keeps each bad record as a failure in its slot (the default,
# "raise", refuses the whole call); n_jobs sets the worker threads, and
# progress_bar=True draws a bar on standard error when that is a terminal.
batch = tarvex.MoleculeBatch.read_sdf(str(DATA / "drugs.sdf"), errors="keep", n_jobs=2)
print(f"{len(batch)} records: {batch.valid_count()} molecules, {batch.invalid_count()} failed")
for error in batch.errors():
    print(f"  record {error.index()}: {error.message()}")

# Each operation runs on the pool and returns a new batch (or a list), in
# input order; a failed record stays a failure, here None at index 20.
prepared = batch.with_hydrogens(n_jobs=2).with_2d_coordinates(n_jobs=2)
done = []
smiles = prepared.without_hydrogens(n_jobs=2).to_smiles_list(
    n_jobs=2, progress_callback=lambda: done.append(1))
print(f"progress callback ran {len(done)} times; record 20 is {smiles[20]}")

# Fingerprints of the valid records as one NumPy matrix.
valid = batch.with_valid_records()
matrix = valid.fingerprint_morgan_list(radius=2, fp_size=2048, n_jobs=2).to_numpy()
print(f"fingerprints of the valid records: {matrix.shape} {matrix.dtype}")

# Export: one SD file, with a JSON report of what was written and what failed.
report = prepared.write_sdf("prepared.sdf", report_path="prepared.json", n_jobs=2)
print(f"prepared.sdf: {report.success()} written, {report.failed()} failed "
      f"(first failure: record {report.errors()[0].index()})")

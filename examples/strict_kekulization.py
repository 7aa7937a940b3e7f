"""Aromatic SMILES that cannot be kekulized: the strict reader refuses them,
sanitize=False reads them as written, and a batch keeps going past them."""

import tarvex

# Three rows of a drug SMILES list: benzimidazole and indole written without
# the hydrogen on their ring nitrogen, and one written with it.
rows = [("c1nc2ccccc2n1", "dbrow_02667"), ("c1cc2ccccc2n1", "dbrow_04152"),
        ("c1nc2ccccc2[nH]1", "benzimidazole")]

# The reader sanitizes: it must find a Kekule form (alternating single and
# double bonds) for every aromatic system, and without the [nH] there is none.
try:
    tarvex.Molecule.from_smiles(rows[0][0])
except tarvex.SmilesError as error:
    print(f"strict: {type(error).__name__}: {error}")

# sanitize=False keeps the graph as written: atoms, bonds and aromatic flags,
# with no perception. It writes SMILES back and counts atoms, but what needs
# a Kekule form (MOL and SD text, InChI, sanitize) still raises.
raw = tarvex.Molecule.from_smiles_with_params(rows[0][0], tarvex.SmilesParseParams(sanitize=False))
print(f"as written: {raw.to_smiles()} ({raw.num_atoms()} atoms)")
try:
    raw.to_sdf()
except tarvex.MolecularIoError as error:
    print(f"but no SD record: {error}")

# A batch that keeps its errors holds a failed record in its place and goes on.
batch = tarvex.MoleculeBatch.from_smiles_list([smiles for smiles, _ in rows],
                                              errors=tarvex.BatchErrorMode.KEEP)
print(f"batch: {batch.valid_count()} read, {batch.invalid_count()} failed")
for failure in batch.errors():
    print(f"  record {failure.index()} ({rows[failure.index()][1]}): {failure.message()}")

kept = batch.with_valid_records()
print(f"kept: {kept.to_smiles_list()}")
# The same batch unsanitized reads all three as written.
unsanitized = tarvex.MoleculeBatch.from_smiles_list([smiles for smiles, _ in rows], sanitize=False)
print(f"unsanitized: {unsanitized.to_smiles_list()}")

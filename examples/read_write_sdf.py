"""Read an SD file, report its bad records, and write SD and SMILES back with
names and data fields."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# The molecules read; the valid records of a batch are never None.
molecules: list[tarvex.Molecule]
# Each batch is a MoleculeBatch; errors="keep" keeps a bad record in its
# place as a failed record instead of stopping.
molecules = []
for batch in tarvex.SdfReader.open(str(DATA / "drugs.sdf")).batches(size=16, errors="keep"):
    for error in batch.errors():
        print(f"bad record: {error.message()}")
    molecules.extend(batch.with_valid_records())

print(f"read {len(molecules)} molecules")

first = molecules[0].properties()
print(f"first: {first.name()} {molecules[0].to_smiles()} fields {first.sdf_data_fields()}")

# The SD writer keeps each molecule's name (the title line) and data fields.
written = pathlib.Path("written.sdf")
written.write_text("".join(molecule.to_sdf() for molecule in molecules))
# Without errors="keep" a bad record raises, so every item read is a molecule.
again = [item for batch in tarvex.SdfReader.open(str(written)).batches() for item in batch
         if isinstance(item, tarvex.Molecule)]
identifier = again[0].property("ID")
print(f"wrote {len(again)} SD records; the first is {again[0].properties().name()} "
      f"with ID {identifier.as_string() if identifier is not None else 'none'}")

smiles = pathlib.Path("written.smi")
smiles.write_text("".join(f"{molecule.to_smiles()} {molecule.properties().name()}\n"
                          for molecule in molecules))
print(f"wrote SMILES, first line: {smiles.read_text().splitlines()[0]}")

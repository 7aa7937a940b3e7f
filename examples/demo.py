"""A short tour of tarvex; it grows as the toolkit does."""

import tarvex

print(f"tarvex {tarvex.__version__}")

EXAMPLES = {
    "ethanol": "OCC",
    "aspirin": "CC(=O)Oc1ccccc1C(=O)O",
    "caffeine": "Cn1cnc2c1c(=O)n(C)c(=O)n2C",
    "ibuprofen": "CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O",
}

for name, smiles in EXAMPLES.items():
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
    except NotImplementedError as missing:
        print(f"{name}: {missing}")
        continue
    except tarvex.SmilesError as error:
        print(f"{name}: {error}")
        continue
    rings = molecule.with_assigned_rings()
    print(f"{name}: {molecule.to_smiles()} ({molecule.num_atoms()} atoms, "
          f"{molecule.num_bonds()} bonds; {rings!r})")

"""Filter molecules with a SMARTS pattern and show the atoms it matched."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

carboxylic_acid = tarvex.parse_smarts("[CX3](=O)[OX2H1]")
hits = 0
for line in (DATA / "drugs.smi").read_text().splitlines():
    smiles, name = line.split()
    molecule = tarvex.Molecule.from_smiles(smiles)
    matches = molecule.substruct_matches(carboxylic_acid)
    if matches:
        hits += 1
        if hits <= 3:
            atoms = [list(match.atom_mapping()) for match in matches]
            print(f"{name} {smiles}: acid atoms {atoms}")

print(f"{hits} molecules carry a carboxylic acid")

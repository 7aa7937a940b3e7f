"""A descriptor table of a SMILES list in a pandas DataFrame."""

import pathlib

# pandas keeps its annotations in a separate package (pandas-stubs); without
# it mypy --strict refuses the import unless told to let it pass.
# mypy: disable-error-code="import-untyped"
import pandas

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

rows = []
for line in (DATA / "drugs.smi").read_text().splitlines():
    smiles, name = line.split()
    molecule = tarvex.Molecule.from_smiles(smiles)
    rows.append({
        "name": name,
        "heavy_atoms": molecule.num_heavy_atoms(),
        "weight": molecule.molecular_weight(),
        "logp": molecule.crippen_descriptors().logp,
        "tpsa": molecule.tpsa(),
        "hbd": molecule.num_hbd(),
        "hba": molecule.num_hba(),
        "rotatable_bonds": molecule.num_rotatable_bonds(),
        "rings": molecule.num_rings(),
    })

table = pandas.DataFrame(rows).set_index("name")
print(table.describe().loc[["mean", "min", "max"]].round(2).to_string())
lipinski = table[(table.weight <= 500) & (table.logp <= 5) & (table.hbd <= 5) & (table.hba <= 10)]
print(f"{len(lipinski)} of {len(table)} pass the rule of five")

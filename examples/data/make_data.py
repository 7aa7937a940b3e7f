"""Writes the example data with tarvex itself.

    python make_data.py DRUG_SMILES [FOLDER]

takes the first 40 molecules of 12 to 30 heavy atoms, one component each, from
a drug SMILES list (SMILES and a name per line) and writes drugs.smi (canonical
SMILES and name) and drugs.sdf (2D coordinates, the name as title, and the
fields ID and HEAVY_ATOMS), with one deliberately broken record in the middle
of the SD file, so that the examples show how a bad record is reported.
They go to FOLDER, by default the folder of this script.
"""

import pathlib
import sys
from collections.abc import Iterator

import tarvex

HERE = pathlib.Path(__file__).resolve().parent
COUNT = 40
BROKEN = "broken record\n  hand-made\n\n  x  y  z\nM  END\n> <ID>\nbroken\n\n$$$$\n"


def picked(source: pathlib.Path) -> Iterator[tuple[str, tarvex.Molecule]]:
    for line in source.read_text().splitlines():
        smiles, _, name = line.partition("\t")
        if "." in smiles:
            continue
        try:
            molecule = tarvex.Molecule.from_smiles(smiles)
        except tarvex.SmilesError:
            continue
        if 12 <= molecule.num_heavy_atoms() <= 30:
            yield name.strip(), molecule


def main(source: str, folder: str | pathlib.Path = HERE) -> None:
    folder = pathlib.Path(folder)
    smiles_lines, records = [], []
    for number, (name, molecule) in enumerate(picked(pathlib.Path(source)), start=1):
        named = (molecule.to_builder().with_name(name)
                 .with_sdf_data_field("ID", f"EX{number:03d}")
                 .with_sdf_data_field("HEAVY_ATOMS", str(molecule.num_heavy_atoms()))
                 .build())
        smiles_lines.append(f"{molecule.to_smiles()} {name}\n")
        records.append(named.with_2d_coordinates().to_sdf())
        if number == COUNT:
            break
    records.insert(len(records) // 2, BROKEN)
    (folder / "drugs.smi").write_text("".join(smiles_lines))
    (folder / "drugs.sdf").write_text("".join(records))


if __name__ == "__main__":
    main(*sys.argv[1:3])

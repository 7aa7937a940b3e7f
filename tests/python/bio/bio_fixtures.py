"""Structures the biomolecular tests share: the real entries under tests/data
and a small hand-written PDB text with several models."""

import tarvex

import data_files

ENTRIES = ["1crn.pdb", "1A8O.pdb"]


def entry_text(name):
    path = data_files.FOLDER / "structures" / name
    return path.read_text()


def atom_line(serial, name, residue, chain, number, x, y, z, element, altloc=" ", record="ATOM  ",
              insertion=" ", charge="  "):
    return (f"{record}{serial:5d} {name:<4}{altloc}{residue:>3} {chain}{number:4d}{insertion}   "
            f"{x:8.3f}{y:8.3f}{z:8.3f}{1.0:6.2f}{10.0:6.2f}          {element:>2}{charge}\n")


def models_text(count):
    """`count` models, each chain A with ALA 1 (N, CA) and GLY 2 (CA), then a
    water chain W; model n is shifted by n angstroms along x."""
    lines = []
    serial = 1
    for model in range(1, count + 1):
        lines.append(f"MODEL     {model:4d}\n")
        shift = float(model)
        for name, residue, chain, number, element in [(" N", "ALA", "A", 1, "N"), (" CA", "ALA", "A", 1, "C"),
                                                      (" CA", "GLY", "A", 2, "C"), (" O", "HOH", "W", 1, "O")]:
            record = "HETATM" if residue == "HOH" else "ATOM  "
            lines.append(atom_line(serial, name, residue, chain, number, shift, 2.0, 3.0, element, record=record))
            serial += 1
        lines.append("ENDMDL\n")
    lines.append("END\n")
    return "".join(lines)

"""2D coordinates for a molecule and a MOL block with its wedges."""

import tarvex

alanine = tarvex.Molecule.from_smiles("C[C@H](N)C(=O)O")
laid_out = alanine.with_2d_coordinates()
# coordinates_2d() is None for a molecule without 2D coordinates; this one has them.
coordinates = laid_out.coordinates_2d()
if coordinates is not None:
    print(f"2D coordinates:\n{coordinates.round(3)}")

block = laid_out.to_mol()
print(block)
# A wedge is a bond line whose stereo column (the fourth) is 1 (up) or 6 (down).
counts = block.splitlines()[3]
atoms, bonds = int(counts[0:3]), int(counts[3:6])
bond_lines = block.splitlines()[4 + atoms:4 + atoms + bonds]
wedges = [line for line in bond_lines if line.split()[3] in ("1", "6")]
print(f"{len(wedges)} wedge: {wedges[0].strip()}")
again = tarvex.Molecule.from_mol(block)
print(f"read back: {again.to_smiles()} (same stereo: {again.to_smiles() == alanine.to_smiles()})")

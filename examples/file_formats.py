"""MOL files, Tripos mol2 and XYZ: read and write one molecule in each, with
its name and coordinates."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# A MOL file: the first record of the SD file (read_sdf reads one record),
# written out alone and read back.
first = tarvex.Molecule.read_sdf(str(DATA / "drugs.sdf"))
first.write_mol("first.mol")
again = tarvex.Molecule.read_mol("first.mol")
print(f"MOL file: {again.properties().name()} {again.to_smiles()}, "
      f"2D coordinates: {again.has_2d_coordinates()}")

# Tripos mol2 lists every atom, hydrogens too; the reader keeps the 3D
# coordinates as a conformer and removes the hydrogens it may.
MOL2 = """@<TRIPOS>MOLECULE
acetic acid
 8 7 0 0 0
SMALL
NO_CHARGES

@<TRIPOS>ATOM
      1 C1         -1.0140   -0.0363   -0.0618 C.3       1 ACE         0.0000
      2 C2          0.4604    0.2684   -0.0005 C.2       1 ACE         0.0000
      3 O1          0.8871    1.4561   -0.1728 O.2       1 ACE         0.0000
      4 O2          1.3900   -0.7442    0.2462 O.3       1 ACE         0.0000
      5 H1         -1.3775   -0.4596    0.8820 H         1 ACE         0.0000
      6 H2         -1.5187    0.9145   -0.3363 H         1 ACE         0.0000
      7 H3         -1.2188   -0.7892   -0.8572 H         1 ACE         0.0000
      8 H4          2.3915   -0.6098    0.3004 H         1 ACE         0.0000
@<TRIPOS>BOND
     1     1     2    1
     2     2     3    2
     3     2     4    1
     4     1     5    1
     5     1     6    1
     6     1     7    1
     7     4     8    1
"""
acid = tarvex.Molecule.from_mol2(MOL2)
print(f"mol2: {acid.properties().name()} {acid.to_smiles()}, "
      f"{acid.num_3d_conformers()} conformer of {acid.num_atoms()} heavy atoms")

# XYZ holds elements and positions only: it is written from a 3D conformer,
# and read back as atoms without bonds.
xyz = acid.with_hydrogens(add_coords=True).to_xyz()
atoms_only = tarvex.Molecule.from_xyz_block(xyz)
print(f"XYZ: {xyz.splitlines()[0]} atoms written; read back: "
      f"{atoms_only.num_atoms()} atoms, {atoms_only.num_bonds()} bonds")
print(xyz)

"""A biomolecular structure: read a PDB file, list its chains, residues,
ligands and disulfide bonds, select with CID text, extract part of it as a
Molecule, and write PDB and mmCIF."""

import pathlib

import tarvex

# The example data, from the top folder of a tarvex checkout.
DATA = pathlib.Path("examples/data")

# The format comes from the suffix (or the content); mmCIF reads the same way.
crambin = tarvex.BioStructure.read(str(DATA / "1crn.pdb"))
print(f"{crambin.name()}: {crambin.num_models()} model, {crambin.num_chains()} chain, "
      f"{crambin.num_residues()} residues, {crambin.num_atoms()} atoms, "
      f"resolution {crambin.resolution()} A")

# Rows are views: a chain's residues, a residue's atoms, each with the
# identifiers the file gave them.
for chain in crambin.chains():
    residues = chain.residues()
    print(f"chain {chain.source().auth_chain_id()}: {len(residues)} residues, "
          f"{residues[0].name()} to {residues[-1].name()}")

sequence = "".join(residue.one_letter_code() for residue in crambin.protein().residues())
print(f"sequence: {sequence}")

# Ligands are the residues outside the polymer that are not water: crambin
# has none, so the list is empty. The disulfides are connection records.
ligands = [residue.name() for residue in crambin.residues()
           if residue.kind() not in (tarvex.ResidueKind.AminoAcid, tarvex.ResidueKind.Water,
                                     tarvex.ResidueKind.Dna, tarvex.ResidueKind.Rna)]
print(f"ligands: {ligands}")
disulfides = [link for link in crambin.connections() if link.kind == tarvex.BioConnectionKind.Disulf]
for link in disulfides:
    first, second = link.partner1, link.partner2
    print(f"  disulfide: {first.residue.name} {first.residue.sequence_number} - "
          f"{second.residue.name} {second.residue.sequence_number}, {link.reported_distance} A")

# CID selections: model / chain / residues / atoms. Here the six cysteines,
# taken out as a Molecule, the way a ligand is taken out by its residue name.
cysteines = crambin.with_selection(tarvex.BioSelection.from_cid("/1/A/(CYS)"))
molecule = cysteines.to_molecule()
atoms = molecule.atoms()
sulfur_bonds = [bond for bond in molecule.bonds()
                if atoms[bond.begin()].atomic_number() == atoms[bond.end()].atomic_number() == 16]
print(f"cysteines: {cysteines.num_residues()} residues, {cysteines.num_atoms()} atoms; "
      f"as a molecule: {molecule.molecular_formula()}, {len(sulfur_bonds)} S-S bonds")
alpha_carbons = crambin.selected_atom_ids(tarvex.BioSelection.from_cid("/1/A/*/CA"))
print(f"CA atoms: {len(alpha_carbons)}")

# Write PDB and mmCIF, as text or files; the mmCIF file reads back the same.
crambin.write_pdb("crambin.pdb")
crambin.write_mmcif("crambin.cif")
again = tarvex.BioStructure.read("crambin.cif")
print(f"crambin.cif read back: {again.num_residues()} residues, {again.num_atoms()} atoms")

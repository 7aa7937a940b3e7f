"""Canonical tautomers, stereoisomers and CIP labels."""

import tarvex

# One canonical tautomer per molecule, whichever tautomer was written: the
# same SMILES key for 2-hydroxypyridine and 2-pyridone.
for smiles in ["Oc1ccccn1", "O=c1cccc[nH]1", "CC(O)=CC(=O)C"]:
    print(f"{smiles} -> {tarvex.Molecule.from_smiles(smiles).canonical_tautomer().to_smiles()}")

# By default the canonical tautomer drops the stereo of every centre and
# double bond a tautomer shift could reach, as on alanine's alpha carbon;
# remove_sp3_stereo=False and remove_bond_stereo=False keep it.
alanine = tarvex.Molecule.from_smiles("C[C@H](N)C(=O)O")
kept = alanine.canonical_tautomer(remove_sp3_stereo=False, remove_bond_stereo=False)
print(f"alanine: {alanine.canonical_tautomer().to_smiles()} by default, {kept.to_smiles()} with its stereo kept")

# All tautomers, keyed by canonical SMILES, and whether the enumeration
# finished within its limits.
tautomers = tarvex.Molecule.from_smiles("Oc1ccccn1").enumerate_tautomers()
print(f"{tautomers.len()} tautomers ({tautomers.status()}): {list(tautomers.canonical_smiles())}")

# Stereoisomers of the unassigned centres and double bonds: the count first
# (exact, however large), then the isomers one at a time.
molecule = tarvex.Molecule.from_smiles("CC(O)C(N)C=CC")
print(f"{molecule.stereoisomer_count()} stereoisomers of {molecule.to_smiles()}")
isomers = list(molecule.enumerate_stereoisomers())
print(f"  first: {isomers[0].to_smiles()}, last: {isomers[-1].to_smiles()}")

# CIP labels: R/S on atoms, E/Z on double bonds, read from the atom and bond views.
labelled = isomers[0].with_cip_labels()
centres = [(atom.id(), label.value) for atom in labelled.atoms()
           if (label := atom.cip_descriptor()) is not None]
double_bonds = [(bond.id(), label.value) for bond in labelled.bonds()
                if (label := bond.cip_descriptor()) is not None]
print(f"  CIP labels: atoms {centres}, bonds {double_bonds}")
print(f"  chiral centres found: {labelled.find_chiral_centers()}")

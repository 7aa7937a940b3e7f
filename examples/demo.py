"""A short tour of tarvex; it grows as the toolkit does."""

import tarvex

print(f"tarvex {tarvex.__version__}")

# Each molecule is written in an unusual atom order; its canonical SMILES is the
# same whatever order it was read in.
EXAMPLES = {
    "ethanol": ("OCC", "C(O)C"),
    "aspirin": ("CC(=O)Oc1ccccc1C(=O)O", "OC(=O)c1ccccc1OC(C)=O"),
    "caffeine": ("Cn1cnc2c1c(=O)n(C)c(=O)n2C", "O=c1n(C)c(=O)c2n(C)cnc2n1C"),
    "ibuprofen": ("CC(C)Cc1ccc(cc1)[C@@H](C)C(=O)O", "OC(=O)[C@H](C)c1ccc(CC(C)C)cc1"),
    "(E)-but-2-enoic acid": ("C/C=C/C(=O)O", "OC(=O)/C=C/C"),
}

for name, (smiles, reordered) in EXAMPLES.items():
    try:
        molecule = tarvex.Molecule.from_smiles(smiles)
        again = tarvex.Molecule.from_smiles(reordered)
    except tarvex.SmilesError as error:
        print(f"{name}: {error}")
        continue
    canonical = molecule.to_smiles()
    same = "same" if again.to_smiles() == canonical else "DIFFERENT"
    print(f"{name}: {canonical} ({molecule.num_atoms()} atoms, {molecule.num_bonds()} bonds; "
          f"{same} from {reordered!r}); with hydrogens: {molecule.with_hydrogens().num_atoms()} atoms")

try:
    tarvex.Molecule.from_smiles("C1CC")
except tarvex.SmilesError as error:
    print(f"bad input is a typed error: {type(error).__name__}: {error}")

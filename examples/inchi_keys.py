"""InChI and InChIKey of molecules, and a molecule read back from InChI."""

import tarvex

for smiles in ["CC(=O)Oc1ccccc1C(=O)O", "C[C@H](N)C(=O)O", "C/C=C/C(=O)O"]:
    molecule = tarvex.Molecule.from_smiles(smiles)
    inchi = molecule.to_inchi()
    print(f"{smiles}\n  {inchi}\n  {molecule.to_inchi_key()}")
    again = tarvex.Molecule.from_inchi(inchi)
    print(f"  back from InChI: {again.to_smiles()}")

try:
    tarvex.Molecule.from_inchi("InChI=1S/garbage")
except tarvex.InchiError as error:
    print(f"bad InChI is a typed error: {type(error).__name__}")

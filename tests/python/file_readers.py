"""The readers of the module that take a file path, for the tests that try
every one: what each reads, and the call with the path."""

import tarvex as tx

PDB = ("ATOM      1  N   ALA A   1       1.000   2.000   3.000  1.00 10.00           N\n"
       "ATOM      2  CA  ALA A   1       2.000   2.000   3.000  1.00 10.00           C\n"
       "END\n")

# A file each kind of reader reads without complaint.
SDF = tx.Molecule.from_smiles("CCO").to_sdf()
READABLE = {
    "sdf": SDF,
    "mol": tx.Molecule.from_smiles("CCO").to_mol(),
    "mol2": ("@<TRIPOS>MOLECULE\nm\n 1 0 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
             "      1 C1          0.0000    0.0000    0.0000 C.3       1  UNL1        0.0000\n"),
    "xyz": "1\nm\nC 0.0 0.0 0.0\n",
    "pdb": PDB,
    "rules": "keto\t[CX4!H0]-[C]=[O]\n",
}

# (name, the kind of file it reads, the call with the path, whether a path
# object may stand for the str).
READERS = [
    ("Molecule.read_mol", "mol", lambda p: tx.Molecule.read_mol(p), False),
    ("Molecule.read_mol_with_params", "mol",
     lambda p: tx.Molecule.read_mol_with_params(p, tx.SdfReadParams()), False),
    ("Molecule.read_sdf", "sdf", lambda p: tx.Molecule.read_sdf(p), False),
    ("Molecule.read_sdf_with_params", "sdf",
     lambda p: tx.Molecule.read_sdf_with_params(p, tx.SdfReadParams()), False),
    ("Molecule.read_mol2", "mol2", lambda p: tx.Molecule.read_mol2(p), False),
    ("Molecule.read_mol2_with_params", "mol2",
     lambda p: tx.Molecule.read_mol2_with_params(p, tx.Mol2ReadParams()), False),
    ("Molecule.read_xyz", "xyz", lambda p: tx.Molecule.read_xyz(p), False),
    ("MoleculeBatch.read_sdf", "sdf", lambda p: tx.MoleculeBatch.read_sdf(p), True),
    ("MoleculeBatch.read_sdf indexed", "sdf",
     lambda p: tx.MoleculeBatch.read_sdf(p, progress_bar=True), True),
    ("MoleculeBatch.read_sdf_with_params", "sdf",
     lambda p: tx.MoleculeBatch.read_sdf_with_params(p, tx.SdfReadParams()), True),
    ("SdfReader.open", "sdf", lambda p: list(tx.SdfReader.open(p).batches()), True),
    ("SdfReader.open_with_params", "sdf",
     lambda p: list(tx.SdfReader.open_with_params(p, tx.SdfReadParams()).batches()), True),
    ("SdfRecordStream.open", "sdf", lambda p: tx.SdfRecordStream.open(p).next_record(), False),
    ("SdfRecordStream.open_with_params", "sdf",
     lambda p: tx.SdfRecordStream.open_with_params(p, tx.SdfReadParams()).next_record(), False),
    ("SdfDataset.open", "sdf", lambda p: tx.SdfDataset.open(p), True),
    ("SdfDataset.open_with_params", "sdf",
     lambda p: tx.SdfDataset.open_with_params(p, tx.SdfReadParams()), True),
    ("BioStructure.read", "pdb", lambda p: tx.BioStructure.read(p), True),
    ("BioStructure.read_with_format", "pdb", lambda p: tx.BioStructure.read_with_format(p, "pdb"),
     True),
    ("Protein.read", "pdb", lambda p: tx.Protein.read(p), True),
    ("Protein.read_with_format", "pdb", lambda p: tx.Protein.read_with_format(p, "pdb"), True),
    ("TautomerParams.from_transform_file", "rules",
     lambda p: tx.TautomerParams.from_transform_file(p), False),
]

"""The readers and writers of the module that take a file path, for the
tests that try every one: what each reads, or where each writes, and the
call with the path."""

import pathlib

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

# The readers that read their file at offsets or open it again, which a
# FIFO cannot serve.
POSITIONED = {"MoleculeBatch.read_sdf indexed", "SdfDataset.open", "SdfDataset.open_with_params"}

ALANINE = "N[C@@H](C)C(=O)O"


def molecule():
    return tx.Molecule.from_smiles(ALANINE)


def batch():
    return tx.MoleculeBatch.from_smiles_list([ALANINE, "CCO"])


def structure():
    return tx.BioStructure.from_pdb(PDB)


def inside(name):
    """The file `name` in the folder the writer is given."""
    return lambda p: pathlib.Path(p) / name


def beside(folder):
    """The file of the given name in `folder`, beside the path given."""
    return lambda p: pathlib.Path(p).parent / folder / pathlib.Path(p).name


def itself(p):
    return pathlib.Path(p)


# (name, the call with the path, whether a path object may stand for the
# str, the first file the call writes for the path).
WRITERS = [
    ("Molecule.write_mol", lambda p: molecule().write_mol(p), False, itself),
    ("Molecule.write_mol_with_params",
     lambda p: molecule().write_mol_with_params(p, tx.MolBlockWriteParams()), False, itself),
    ("Molecule.write_sdf", lambda p: molecule().write_sdf(p), False, itself),
    ("Molecule.write_sdf_with_params",
     lambda p: molecule().write_sdf_with_params(p, tx.MolBlockWriteParams()), False, itself),
    ("Molecule.write_sdf_files", lambda p: molecule().write_sdf_files(p), False,
     inside("molecule.sdf")),
    ("Molecule.write_sdf_files file_name",
     lambda p: molecule().write_sdf_files(str(pathlib.Path(p).parent), pathlib.Path(p).name),
     False, itself),
    ("Molecule.write_sdf_files_with_params",
     lambda p: molecule().write_sdf_files_with_params(p, None, tx.MolBlockWriteParams()), False,
     inside("molecule.sdf")),
    ("Molecule.write_xyz", lambda p: molecule().write_xyz(p), False, itself),
    ("Molecule.write_xyz_with_params",
     lambda p: molecule().write_xyz_with_params(p, tx.XyzWriteParams()), False, itself),
    ("Molecule.write_svg", lambda p: molecule().write_svg(p, 120, 120), False, itself),
    ("Molecule.write_png", lambda p: molecule().write_png(p, 120, 120), False, itself),
    ("MoleculeBatch.write_sdf", lambda p: batch().write_sdf(p), True, itself),
    ("MoleculeBatch.write_sdf report_path",
     lambda p: batch().write_sdf(pathlib.Path(p).parent / "records.sdf", report_path=p), True, itself),
    ("MoleculeBatch.write_sdf_with_params",
     lambda p: batch().write_sdf_with_params(p, tx.BatchExportParams(), None), True, itself),
    ("MoleculeBatch.write_sdf_with_params report_path",
     lambda p: batch().write_sdf_with_params(pathlib.Path(p).parent / "records.sdf",
                                             tx.BatchExportParams(), p), True, itself),
    ("MoleculeBatch.write_sdf_files", lambda p: batch().write_sdf_files(p), True,
     inside("mol_0.sdf")),
    ("MoleculeBatch.write_sdf_files filenames",
     lambda p: batch().write_sdf_files(pathlib.Path(p).parent / "files",
                                       filenames=[pathlib.Path(p).name, None]), False,
     beside("files")),
    ("MoleculeBatch.write_sdf_files report_path",
     lambda p: batch().write_sdf_files(pathlib.Path(p).parent / "files", report_path=p), True,
     itself),
    ("MoleculeBatch.write_sdf_files_with_params",
     lambda p: batch().write_sdf_files_with_params(p, tx.BatchExportParams(), None, None), True,
     inside("mol_0.sdf")),
    ("MoleculeBatch.write_images", lambda p: batch().write_images(p), False, inside("mol_0.png")),
    ("MoleculeBatch.write_images_with_params",
     lambda p: batch().write_images_with_params(p, tx.BatchImageParams()), False,
     inside("mol_0.png")),
    ("MoleculeBatch.write_images_with_params report_path",
     lambda p: batch().write_images_with_params(str(pathlib.Path(p).parent / "images"),
                                                tx.BatchImageParams(report_path=p)), False,
     itself),
    ("MoleculeBatch.write_images_with_params filenames",
     lambda p: batch().write_images_with_params(
         str(pathlib.Path(p).parent / "images"),
         tx.BatchImageParams(filenames=[pathlib.Path(p).name, None])), False, beside("images")),
    ("BatchExportReport.write_report",
     lambda p: batch().write_sdf("/dev/null").write_report(p), True, itself),
    ("BioStructure.write_pdb", lambda p: structure().write_pdb(p), True, itself),
    ("BioStructure.write_pdb_with_params",
     lambda p: structure().write_pdb_with_params(p, tx.BioPdbWriteParams()), True, itself),
    ("BioStructure.write_mmcif", lambda p: structure().write_mmcif(p), True, itself),
    ("BioStructure.write_mmcif_with_params",
     lambda p: structure().write_mmcif_with_params(p, tx.BioMmcifWriteParams()), True, itself),
]

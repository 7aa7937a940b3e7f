"""Path arguments, whatever the domain, go through one conversion: a path
with an embedded NUL byte is refused as Python's own open() refuses it,
before anything touches the file system, instead of naming the file that
ends at the NUL."""

import pathlib

import pytest

import tarvex as tx
from file_readers import PDB, READABLE, READERS

ALANINE = "N[C@@H](C)C(=O)O"


def molecule():
    return tx.Molecule.from_smiles(ALANINE)


def batch():
    return tx.MoleculeBatch.from_smiles_list([ALANINE, "CCO"])


def structure():
    return tx.BioStructure.from_pdb(PDB)


WRITERS = [
    ("Molecule.write_mol", lambda p: molecule().write_mol(p), False),
    ("Molecule.write_mol_with_params",
     lambda p: molecule().write_mol_with_params(p, tx.MolBlockWriteParams()), False),
    ("Molecule.write_sdf", lambda p: molecule().write_sdf(p), False),
    ("Molecule.write_sdf_with_params",
     lambda p: molecule().write_sdf_with_params(p, tx.MolBlockWriteParams()), False),
    ("Molecule.write_sdf_files", lambda p: molecule().write_sdf_files(p), False),
    ("Molecule.write_sdf_files file_name",
     lambda p: molecule().write_sdf_files(str(pathlib.Path(p).parent), pathlib.Path(p).name),
     False),
    ("Molecule.write_sdf_files_with_params",
     lambda p: molecule().write_sdf_files_with_params(p, None, tx.MolBlockWriteParams()), False),
    ("Molecule.write_xyz", lambda p: molecule().write_xyz(p), False),
    ("Molecule.write_xyz_with_params",
     lambda p: molecule().write_xyz_with_params(p, tx.XyzWriteParams()), False),
    ("Molecule.write_svg", lambda p: molecule().write_svg(p, 120, 120), False),
    ("Molecule.write_png", lambda p: molecule().write_png(p, 120, 120), False),
    ("MoleculeBatch.write_sdf", lambda p: batch().write_sdf(p), True),
    ("MoleculeBatch.write_sdf report_path",
     lambda p: batch().write_sdf(pathlib.Path(p).parent / "out.sdf", report_path=p), True),
    ("MoleculeBatch.write_sdf_with_params",
     lambda p: batch().write_sdf_with_params(p, tx.BatchExportParams(), None), True),
    ("MoleculeBatch.write_sdf_with_params report_path",
     lambda p: batch().write_sdf_with_params(pathlib.Path(p).parent / "out.sdf",
                                             tx.BatchExportParams(), p), True),
    ("MoleculeBatch.write_sdf_files", lambda p: batch().write_sdf_files(p), True),
    ("MoleculeBatch.write_sdf_files filenames",
     lambda p: batch().write_sdf_files(pathlib.Path(p).parent / "files",
                                       filenames=[pathlib.Path(p).name, None]), False),
    ("MoleculeBatch.write_sdf_files report_path",
     lambda p: batch().write_sdf_files(pathlib.Path(p).parent / "files", report_path=p), True),
    ("MoleculeBatch.write_sdf_files_with_params",
     lambda p: batch().write_sdf_files_with_params(p, tx.BatchExportParams(), None, None), True),
    ("MoleculeBatch.write_images", lambda p: batch().write_images(p), False),
    ("MoleculeBatch.write_images_with_params",
     lambda p: batch().write_images_with_params(p, tx.BatchImageParams()), False),
    ("MoleculeBatch.write_images_with_params report_path",
     lambda p: batch().write_images_with_params(str(pathlib.Path(p).parent / "images"),
                                                tx.BatchImageParams(report_path=p)), False),
    ("MoleculeBatch.write_images_with_params filenames",
     lambda p: batch().write_images_with_params(
         str(pathlib.Path(p).parent / "images"),
         tx.BatchImageParams(filenames=[pathlib.Path(p).name, None])), False),
    ("BatchExportReport.write_report",
     lambda p: batch().write_sdf("/dev/null").write_report(p), True),
    ("BioStructure.write_pdb", lambda p: structure().write_pdb(p), True),
    ("BioStructure.write_pdb_with_params",
     lambda p: structure().write_pdb_with_params(p, tx.BioPdbWriteParams()), True),
    ("BioStructure.write_mmcif", lambda p: structure().write_mmcif(p), True),
    ("BioStructure.write_mmcif_with_params",
     lambda p: structure().write_mmcif_with_params(p, tx.BioMmcifWriteParams()), True),
]


def forms(path_like):
    return [str, pathlib.Path] if path_like else [str]


def refused(call, path, form):
    with pytest.raises(ValueError) as raised:
        call(form(path))
    assert raised.value.args == ("embedded null byte",)


@pytest.mark.parametrize("name, kind, call, path_like", READERS, ids=[r[0] for r in READERS])
def test_readers_refuse_a_path_with_a_nul(tmp_path, name, kind, call, path_like):
    readable = tmp_path / f"in.{kind}"
    readable.write_text(READABLE[kind])
    call(str(readable))  # the name before the NUL is readable
    for form in forms(path_like):
        refused(call, str(readable) + "\0.ext", form)


@pytest.mark.parametrize("name, call, path_like", WRITERS, ids=[w[0] for w in WRITERS])
def test_writers_refuse_a_path_with_a_nul_before_writing(tmp_path, name, call, path_like):
    for form in forms(path_like):
        refused(call, str(tmp_path / "out") + "\0.ext", form)
    # Nothing was made under the name before the NUL, nor anywhere else.
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_the_refusal_names_the_argument(tmp_path):
    with pytest.raises(ValueError) as raised:
        molecule().write_sdf(str(tmp_path / "a\0b"))
    assert "while processing 'path'" in raised.value.__notes__
    with pytest.raises(ValueError) as raised:
        batch().write_sdf_files(tmp_path, filenames=["a\0b", None])
    assert "while processing 'filenames'" in raised.value.__notes__

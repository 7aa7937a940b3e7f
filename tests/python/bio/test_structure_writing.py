"""Writing structures as PDB and mmCIF text and files: the text and file
forms agree, written text reads back to the same structure, options take
effect, and bad arguments and unwritable paths raise typed errors."""

import numpy as np
import pytest
import tarvex

from bio_fixtures import entry_text, models_text

S = tarvex.BioStructure


def shape(structure):
    return (structure.num_models(), structure.num_chains(), structure.num_residues(), structure.num_atoms())


@pytest.fixture(params=["1crn.pdb", "1A8O.cif", "models"])
def structure(request):
    if request.param == "models":
        return S.from_pdb(models_text(3))
    return S.from_text(entry_text(request.param))


def test_text_and_file_forms_agree_and_read_back(structure, tmp_path):
    pdb, cif = structure.to_pdb(), structure.to_mmcif()
    assert pdb == structure.to_pdb_with_params(tarvex.BioPdbWriteParams())
    assert cif == structure.to_mmcif_with_params(tarvex.BioMmcifWriteParams())
    structure.write_pdb(tmp_path / "out.pdb")
    structure.write_mmcif_with_params(str(tmp_path / "out.cif"), tarvex.BioMmcifWriteParams())
    assert (tmp_path / "out.pdb").read_text() == pdb and (tmp_path / "out.cif").read_text() == cif
    for again in (S.from_pdb(pdb), S.from_mmcif(cif), S.read(tmp_path / "out.pdb"), S.read(tmp_path / "out.cif")):
        assert shape(again) == shape(structure)
        assert np.allclose(again.coordinates().positions, structure.coordinates().positions, atol=1e-3)
    assert S.from_pdb(pdb).to_pdb() == pdb


def test_options_change_the_text():
    structure = S.from_text(entry_text("1crn.pdb"))
    plain = structure.to_pdb()
    bare = structure.to_pdb_with_params(tarvex.BioPdbWriteParams(ter_records=False, end_record=False))
    records = [[line[:6].strip() for line in text.splitlines()] for text in (plain, bare)]
    assert "TER" in records[0] and "END" in records[0]
    assert "TER" not in records[1] and "END" not in records[1]
    atoms_only = structure.to_mmcif_with_params(tarvex.BioMmcifWriteParams(False, atoms=True))
    assert "_atom_site." in atoms_only and len(atoms_only) < len(structure.to_mmcif())


def test_write_replaces_a_file_and_expands_home(tmp_path, monkeypatch):
    structure = S.from_pdb(models_text(1))
    target = tmp_path / "old.pdb"
    target.write_text("x" * 100000)
    structure.write_pdb_with_params(target, tarvex.BioPdbWriteParams())
    assert target.read_text() == structure.to_pdb()
    monkeypatch.setenv("HOME", str(tmp_path))
    structure.write_mmcif("~/home.cif")
    assert (tmp_path / "home.cif").read_text() == structure.to_mmcif()


def resolution_only(method, resolution):
    """A PDB text whose resolution stands only in REMARK 2, as it does in
    electron microscopy entries and X-ray entries without REMARK 3."""
    return (f"EXPDTA    {method:<69}\nREMARK   2\nREMARK   2 RESOLUTION.    {resolution:4.2f} ANGSTROMS.\n"
            + models_text(1))


@pytest.mark.parametrize("structure, resolution, category", [
    (lambda: S.from_pdb(resolution_only("ELECTRON MICROSCOPY", 3.4)), 3.4, "_em_3d_reconstruction.resolution"),
    (lambda: S.from_pdb(resolution_only("X-RAY DIFFRACTION", 2.1)), 2.1, "_refine.ls_d_res_high"),
    (lambda: S.from_text(entry_text("1crn.pdb")), 1.5, "_refine.ls_d_res_high"),
    (lambda: S.from_text(entry_text("1A8O.cif")), 1.7, "_refine.ls_d_res_high"),
    (lambda: S.from_pdb(models_text(1)), 0.0, None),
])
def test_resolution_survives_the_mmcif_copy(structure, resolution, category):
    original = structure()
    assert original.resolution() == resolution
    cif = original.to_mmcif()
    copy = S.from_mmcif(cif)
    assert copy.resolution() == resolution
    assert S.from_mmcif(copy.to_mmcif()).resolution() == resolution
    if category is None:
        assert "_em_3d_reconstruction." not in cif and "_refine." not in cif
    else:
        assert category in cif.split()
    # Only the refinement group writes it.
    without = S.from_mmcif(original.to_mmcif_with_params(tarvex.BioMmcifWriteParams(refine=False)))
    assert without.resolution() == 0.0


@pytest.mark.parametrize("call, error, message, note", [
    (lambda s, d: s.to_pdb_with_params(tarvex.BioMmcifWriteParams()), TypeError,
     "'BioMmcifWriteParams' object is not an instance of 'BioPdbWriteParams'", "params"),
    (lambda s, d: s.to_mmcif_with_params(tarvex.BioPdbWriteParams()), TypeError,
     "'BioPdbWriteParams' object is not an instance of 'BioMmcifWriteParams'", "params"),
    (lambda s, d: s.to_mmcif_with_params(None), TypeError, "'None' is not an instance of 'BioMmcifWriteParams'",
     "params"),
    (lambda s, d: s.write_pdb(3), TypeError, None, "path"),
    (lambda s, d: s.write_mmcif(b"x.cif"), TypeError, "'bytes' object is not an instance of 'str'", "path"),
    (lambda s, d: s.write_pdb_with_params(d / "x.pdb", None), TypeError,
     "'None' is not an instance of 'BioPdbWriteParams'", "params"),
    (lambda s, d: s.to_pdb(1), TypeError, None, None),
    (lambda s, d: s.write_pdb(), TypeError, None, None),
])
def test_bad_arguments_raise_and_write_nothing(call, error, message, note, tmp_path):
    structure = S.from_pdb(models_text(1))
    with pytest.raises(error) as caught:
        call(structure, tmp_path)
    if message is not None:
        assert str(caught.value) == message
    if note is not None:
        assert caught.value.__notes__ == [f"while processing '{note}'"]
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("method, kind", [("write_pdb", "Io"), ("write_mmcif", "FileWrite")])
def test_unwritable_paths_raise_os_errors(method, kind, tmp_path):
    structure = S.from_pdb(models_text(1))
    for path in (tmp_path / "missing" / "x", tmp_path):
        with pytest.raises(OSError) as caught:
            getattr(structure, method)(path)
        assert caught.value.kind == kind and caught.value.filename == str(path)

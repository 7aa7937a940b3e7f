"""A real entry from a path and from its text: walked through its chains,
residues and atoms, converted to a Molecule and written back as PDB and
mmCIF, each step agreeing with the structure it came from."""

import pathlib

import pytest
import tarvex

import data_files


@pytest.mark.parametrize("name", ["1crn.pdb", "1A8O.cif"])
def test_read_walk_convert_and_write_back(name, tmp_path):
    path = data_files.FOLDER / "structures" / name
    from_path = tarvex.BioStructure.read(pathlib.Path(path))
    from_text = tarvex.BioStructure.from_text(path.read_text())
    walked = [(chain.id(), residue.name(), atom.name(), atom.position())
              for chain in from_path.chains() for residue in chain.residues() for atom in residue.atoms()]
    assert len(walked) == from_path.num_atoms() == from_text.num_atoms()
    assert [list(row[3]) for row in walked] == from_text.coordinates().positions
    molecule = from_path.to_molecule()
    assert molecule.num_atoms() == from_path.num_atoms()
    from_path.write_pdb(tmp_path / "back.pdb")
    from_path.write_mmcif(tmp_path / "back.cif")
    for written in ("back.pdb", "back.cif"):
        again = tarvex.BioStructure.read(tmp_path / written)
        assert [(a.name(), a.element_symbol()) for a in again.atoms()] == \
               [(a.name(), a.element_symbol()) for a in from_path.atoms()]
        assert again.to_molecule().num_bonds() == molecule.num_bonds()

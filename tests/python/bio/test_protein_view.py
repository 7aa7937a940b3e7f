"""The protein view: BioStructure.protein, the chain, residue and atom
references (down and up the hierarchy, dictionary answers, detached rows),
indexing, the selection summary and the way back to a BioStructure."""

import gc

import pytest
import tarvex

from bio_fixtures import ENTRIES, atom_line, entry_text


def protein_of(name):
    return tarvex.BioStructure.from_pdb(entry_text(name)).protein()


def four_chains():
    text = "".join(atom_line(i + 1, " CA", "ALA", chain, 1, float(i), 0.0, 0.0, "C")
                   for i, chain in enumerate("ABCD"))
    text += atom_line(5, " O", "HOH", "W", 1, 9.0, 9.0, 9.0, "O", record="HETATM")
    return tarvex.BioStructure.from_pdb(text + "END\n").protein()


@pytest.mark.parametrize("entry", ENTRIES)
def test_references_walk_down_and_up(entry):
    protein = protein_of(entry)
    assert [c.id() for c in protein.chains()] == list(range(protein.num_chains())) and len(protein) == len(
        protein.chains())
    for chain in protein.chains():
        residues = chain.residues()
        assert len(chain) == len(residues)
        assert [a.id() for a in chain.atoms()] == [a.id() for r in residues for a in r.atoms()]
        for residue in residues:
            assert residue.chain().id() == chain.id()
            assert all(atom.residue().id() == residue.id() and atom.residue().chain().id() == chain.id()
                       for atom in residue.atoms())
    assert all(r.info().is_amino_acid() for r in protein.residues())
    summary = protein.selection_summary()
    assert (summary.chains, summary.residues, summary.atoms) == (
        protein.num_chains(), protein.num_residues(), protein.num_atoms())


def test_protein_drops_waters_and_keeps_modified_residues():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    protein = structure.protein()
    assert repr(protein) == "Protein(chains=1, residues=70, atoms=556)"
    names = {r.name() for r in protein.residues()}
    assert "HOH" not in names and "MSE" in names
    assert repr(structure) == "BioStructure(models=1, chains=1, residues=158, atoms=644, entities=1)"


@pytest.mark.parametrize("name, expected", [
    ("MSE", ("m", "X", "M", "MET", True, False)),
    ("ALA", ("A", "A", "A", "ALA", False, True)),
    ("DAL", ("a", "X", "A", "ALA", True, False)),
])
def test_residue_dictionary_answers(name, expected):
    protein = tarvex.BioStructure.from_pdb(atom_line(1, " CA", name, "A", 1, 0, 0, 0, "C") + "END\n").protein()
    residue = protein.residues()[0]
    parent = residue.parent_standard_code()
    assert (residue.one_letter_code(), residue.fasta_code(), residue.canonical_one_letter_code(),
            parent.name if parent is not None else None, residue.is_modified_amino_acid(),
            residue.is_standard()) == expected
    assert residue.code() == tarvex.residue_code(name) and residue.info().name() == name


def test_chain_lookup_and_indexing():
    protein = four_chains()
    assert len(protein) == 4
    assert protein.chain(3).id() == 3 and protein.chain(index=4) is None and protein.chain(2**63) is None
    assert protein[-1].id() == 3 and protein[0].id() == 0 and protein[-4].id() == 0
    for key in [4, -5]:
        with pytest.raises(IndexError, match="^Protein chain index out of range$"):
            protein[key]
    for key in [1.0, slice(0, 1), None]:
        with pytest.raises(TypeError) as raised:
            protein[key]
        assert raised.value.__notes__ == ["while processing 'value'"]
    for argument, error in [(-1, OverflowError), (2**64, OverflowError), ("0", TypeError), (None, TypeError)]:
        with pytest.raises(error) as raised:
            protein.chain(argument)
        assert raised.value.__notes__ == ["while processing 'index'"]
    assert [c.source().auth_chain_id() for c in protein] == ["A", "B", "C", "D"]


def test_detached_rows_and_structures_outlive_the_protein():
    protein = protein_of("1crn.pdb")
    atom_ref = protein.atoms()[5]
    row = atom_ref.row()
    first, second = protein.into_bio_structure(), protein.as_bio_structure()
    assert first is not second and repr(first) == repr(second)
    assert isinstance(row, tarvex.BioAtomRow) and row.id() == atom_ref.id()
    expected = (atom_ref.name(), atom_ref.position(), atom_ref.element_symbol(), atom_ref.atomic_number())
    del protein
    gc.collect()
    assert (row.name(), row.position(), row.element_symbol(), row.element().atomic_number()) == expected
    assert (atom_ref.residue().row().name(), atom_ref.residue().chain().row().id()) == ("THR", 0)
    assert [a.name() for a in first.atoms()[:3]] == ["N", "CA", "C"]


def test_structure_without_protein_gives_an_empty_view():
    protein = tarvex.BioStructure.from_pdb(
        atom_line(1, " O", "HOH", "W", 1, 0, 0, 0, "O", record="HETATM") + "END\n").protein()
    assert protein.chains() == [] and len(protein) == 0 and not protein
    assert protein.chain(0) is None
    with pytest.raises(IndexError, match="^Protein chain index out of range$"):
        protein[0]

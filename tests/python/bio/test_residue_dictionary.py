"""The built-in residue dictionary from Python: name lookups, records by index,
the classification of a record, one-letter expansion and ResidueIdentity."""

import pytest
import tarvex

from bio_fixtures import entry_text

K = tarvex.ResidueInfoKind


@pytest.mark.parametrize("name, index", [("ALA", 0), ("ala", 0), ("+A", 335), ("DA", 335), ("a", 327),
                                         ("XYZ", 367), ("", 367), ("ALAN", 367), (" ALA", 367)])
def test_name_lookups_agree(name, index):
    assert tarvex.find_residue_info_index(name) == index
    assert tarvex.find_residue_info(name=name).code() == index
    assert int(tarvex.residue_code(name)) == index and isinstance(tarvex.residue_code(name), tarvex.ResidueCode)


def test_every_record_reads_back_by_index_and_by_name():
    for index in range(368):
        info = tarvex.residue_info(index)
        assert tarvex.residue_info_checked(index).name() == info.name()
        assert int(info.code()) == index
        assert info.found() == (index != 367)
        if info.found():
            assert tarvex.find_residue_info_index(info.name()) == index
        assert info.is_amino_acid() == (info.kind_name() in ("AA", "AAD", "PAA", "MAA"))
        assert info.is_nucleic_acid() == (info.is_dna() or info.is_rna())
        assert info.is_standard() == info.one_letter_code().isupper()
        assert info.fasta_code() == (info.one_letter_code() if info.is_standard() else "X")
        assert info.is_peptide_linking() == bool(info.linking_type() & 1)
        assert info.is_na_linking() == bool(info.linking_type() & 2)
        assert info.kind() == K[info.kind_name()]
        assert repr(info) == f"ResidueInfo(name='{info.name()}', code='{info.code().name}', kind='{info.kind_name()}')"


@pytest.mark.parametrize("name, expected", [
    ("MSE", dict(is_standard=False, fasta_code="X", canonical_one_letter_code="M", is_modified_amino_acid=True)),
    ("HOH", dict(is_water=True, is_buffer_or_water=True, one_letter_code=" ", is_standard=False,
                 canonical_one_letter_code=None, parent_standard_code=None)),
    ("ALA", dict(is_standard=True, fasta_code="A", is_peptide_linking=True, is_modified_amino_acid=False)),
    ("XYZ", dict(found=False, name="", weight=0.0, hydrogen_count=0, linking_type=0, kind_name="UNKNOWN")),
])
def test_record_classification(name, expected):
    info = tarvex.find_residue_info(name)
    assert {method: getattr(info, method)() for method in expected} == expected


@pytest.mark.parametrize("name, smiles, same_as", [
    ("F", "[F-]", None), ("K", "[K+]", None), ("CN", "[C-]#N", "CYN"), ("ZN2", "[Zn+2]", "ZN"),
    ("Y1", "[Y+3]", "YT3"), ("FE2", "[Fe+2]", "FE"),
])
def test_ions_weigh_their_atoms(name, smiles, same_as):
    info = tarvex.find_residue_info(name)
    assert info.hydrogen_count() == 0
    assert info.weight() == pytest.approx(tarvex.Molecule.from_smiles(smiles).molecular_weight(), abs=2e-3)
    if same_as is not None:
        assert info.weight() == tarvex.find_residue_info(same_as).weight()


def test_the_entries_without_weight_are_the_listed_ones():
    from pathlib import Path

    listing = (Path(__file__).resolve().parents[3] / "data" / "residue_dictionary.md").read_text()
    unweighed = [tarvex.residue_info(i).name() for i in range(367) if tarvex.residue_info(i).weight() == 0]
    assert unweighed == listing.split("these are:")[1].split()
    assert all(tarvex.residue_info(i).hydrogen_count() == 0 for i in range(367) if tarvex.residue_info(i).weight() == 0)


def test_modified_residue_names_its_standard_parent():
    assert tarvex.find_residue_info("MSE").parent_standard_code() == tarvex.residue_code("MET")


@pytest.mark.parametrize("index, error", [(368, IndexError), (2**63, IndexError), (-1, OverflowError),
                                          (2**64, OverflowError), ("1", TypeError), (1.0, TypeError)])
def test_index_out_of_range(index, error):
    with pytest.raises(error) as raised:
        tarvex.residue_info(index)
    if error is IndexError:
        assert str(raised.value) == f"residue info index {index} out of range"
        assert tarvex.residue_info_checked(index) is None
    else:
        with pytest.raises(error):
            tarvex.residue_info_checked(index)


@pytest.mark.parametrize("code, kind, name", [("t", K.DNA, "DT"), ("T", K.RNA, None), ("J", K.AA, None),
                                              ("a", "aa", "ALA"), ("U", K.RNA, "U"), ("A", K.BUF, None),
                                              ("\u00e9", K.AA, None), ("o", 1, "PYL")])
def test_expand_one_letter(code, kind, name):
    assert tarvex.expand_one_letter(code, kind) == name


@pytest.mark.parametrize("arguments, error, message", [
    (("AB", K.AA), ValueError, "^code must contain exactly one character$"),
    (("", K.AA), ValueError, "^code must contain exactly one character$"),
    (("A", 12), ValueError, "^unsupported ResidueInfoKind code 12$"),
    (("A", "peptide"), ValueError, None),
    ((b"A", K.AA), TypeError, None),
    (("A", None), TypeError, None),
])
def test_expand_one_letter_refusals(arguments, error, message):
    with pytest.raises(error, match=message):
        tarvex.expand_one_letter(*arguments)


@pytest.mark.parametrize("seq, kind, names", [
    ("AC (MSE) g", K.AA, ["ALA", "CYS", "MSE", "GLY"]),
    ("", K.AA, []),
    (" \t\n", K.DNA, []),
    ("acgt", K.DNA, ["DA", "DC", "DG", "DT"]),
    ("A()U", K.RNA, ["A", "", "U"]),
    ("(a b)", K.BUF, ["a b"]),
])
def test_expand_sequence(seq, kind, names):
    assert tarvex.expand_one_letter_sequence(seq, kind=kind) == names


@pytest.mark.parametrize("seq, kind, message", [
    ("A(MSE", K.AA, "unmatched '(' in sequence"),
    ("AJ", K.AA, "unexpected letter in peptide sequence: J (74)"),
    ("AT", K.RNA, "unexpected letter in RNA sequence: T (84)"),
    ("ACE", K.DNA, "unexpected letter in DNA sequence: E (69)"),
    ("A", K.HOH, "unexpected letter in unknown sequence: A (65)"),
    ("\u00e9", K.AA, "unexpected letter in peptide sequence: \u00c3 (-61)"),
])
def test_expand_sequence_refusals(seq, kind, message):
    with pytest.raises(ValueError) as raised:
        tarvex.expand_one_letter_sequence(seq, kind)
    assert str(raised.value) == message


@pytest.mark.parametrize("name, tabulated", [("XYZ", False), ("gly", True), ("a very long name", False)])
def test_residue_identity_keeps_the_name_as_given(name, tabulated):
    identity = tarvex.ResidueIdentity.new(name)
    assert (identity.name(), identity.is_tabulated()) == (name, tabulated)
    assert int(identity.code()) == tarvex.find_residue_info_index(name)
    assert identity.info().code() == identity.code()


def test_residue_rows_look_their_names_up():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    for residue in structure.residues():
        assert residue.info().code() == residue.code() == tarvex.residue_code(residue.name())
    assert {"MSE", "HOH"} <= {residue.name() for residue in structure.residues()}

"""The small structural values: AtomName, AltLocLabel, AltLocRequest,
BioTransform, BioCrystalCell, BioEntityDbRef and BioSiftsUnpResidue, with
the values their constructors accept and refuse, and the SIFTS and database
references the row views hand out."""

import inspect
import math

import pytest
import tarvex

from bio_fixtures import entry_text

OUT_OF_RANGE = "out of range integral type conversion attempted"


@pytest.mark.parametrize("raw, text", [(b"CA", "CA"), (b" CA ", " CA "), (b"", ""), (b"OXT1", "OXT1"),
                                       (b"ca", "ca")])
def test_atom_name_keeps_its_bytes(raw, text):
    name = tarvex.AtomName.from_ascii(raw)
    assert (name.as_str(), name.as_bytes()) == (text, raw)


@pytest.mark.parametrize("raw", [b"CAXYZ", b"\x80", b"C\xff", bytes(range(5))])
def test_atom_name_refuses_wide_or_non_ascii_bytes(raw):
    assert tarvex.AtomName.from_ascii(raw) is None


@pytest.mark.parametrize("value", ["CA", None, bytearray(b"CA"), 1])
def test_atom_name_takes_bytes_only(value):
    with pytest.raises(TypeError) as raised:
        tarvex.AtomName.from_ascii(value)
    assert raised.value.__notes__ == ["while processing 'bytes'"]


@pytest.mark.parametrize("value, error", [(65, None), (0, None), (255, None), (256, OverflowError),
                                          (-1, OverflowError), (2**64, OverflowError), ("A", TypeError),
                                          (None, TypeError)])
def test_altloc_label_is_one_byte(value, error):
    if error is None:
        assert tarvex.AltLocLabel(value).value() == value
    else:
        with pytest.raises(error) as raised:
            tarvex.AltLocLabel(value=value)
        assert raised.value.__notes__ == ["while processing 'value'"]


def test_altloc_requests():
    assert tarvex.AltLocRequest.Any is tarvex.AltLocRequest.Any
    assert isinstance(tarvex.AltLocRequest.Any, tarvex.AltLocRequest)
    label = tarvex.AltLocLabel(65)
    first, second = tarvex.AltLocRequest.Exact(label), tarvex.AltLocRequest.Exact(altloc=label)
    assert first is not second and first != second
    assert isinstance(tarvex.AltLocRequest.Exact(None), tarvex.AltLocRequest)
    for value in [65, "A", tarvex.AltLocRequest.Any]:
        with pytest.raises(TypeError, match="is not an instance of 'AltLocLabel'") as raised:
            tarvex.AltLocRequest.Exact(value)
        assert raised.value.__notes__ == ["while processing 'altloc'"]
    with pytest.raises(TypeError):
        tarvex.AltLocRequest()


@pytest.mark.parametrize("arguments, expected", [
    ({}, (1.0, 1.0, 1.0, 90.0, 90.0, 90.0)),
    ({"a": 10.5}, (10.5, 1.0, 1.0, 90.0, 90.0, 90.0)),
    ({"a": 0.0, "gamma": 200.0, "b": -3}, (0.0, -3.0, 1.0, 90.0, 90.0, 200.0)),
])
def test_crystal_cell_stores_any_numbers(arguments, expected):
    cell = tarvex.BioCrystalCell(**arguments)
    assert (cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma) == expected


def test_crystal_cell_declaration():
    assert str(inspect.signature(tarvex.BioCrystalCell)) == (
        "(a=1.0, b=1.0, c=1.0, alpha=90.0, beta=90.0, gamma=90.0)")
    assert tarvex.BioCrystalCell.__doc__.startswith("Crystallographic cell with edge lengths")
    cell = tarvex.BioCrystalCell(1, 2, 3, 4, 5, 6)
    assert math.isnan(tarvex.BioCrystalCell(math.nan).a)
    with pytest.raises(AttributeError):
        cell.a = 2.0
    with pytest.raises(AttributeError):
        cell.other = 1
    assert cell.a == 1.0
    with pytest.raises(TypeError) as raised:
        tarvex.BioCrystalCell(alpha="90")
    assert raised.value.__notes__ == ["while processing 'alpha'"]
    with pytest.raises(TypeError):
        tarvex.BioCrystalCell(1, 2, 3, 4, 5, 6, 7)


def test_entity_db_ref_defaults_and_copies():
    ref = tarvex.BioEntityDbRef()
    assert (ref.db_name, ref.accession_code, ref.id_code, ref.isoform) == ("", "", "", "")
    for position in [ref.seq_begin, ref.seq_end, ref.db_begin, ref.db_end]:
        assert (position.seq_num(), position.ins_code()) == (0, None)
    assert (ref.label_seq_begin, ref.label_seq_end) == (None, None)
    ref = tarvex.BioEntityDbRef(db_name="UNP", accession_code="P12345", seq_begin=tarvex.PdbSeqId(5, 65),
                                db_end=tarvex.PdbSeqId(-3), label_seq_begin=-(2**31), label_seq_end=7)
    assert (ref.db_name, ref.accession_code, ref.seq_begin.seq_num(), ref.seq_begin.ins_code()) == (
        "UNP", "P12345", 5, "A")
    assert (ref.db_end.seq_num(), ref.label_seq_begin, ref.label_seq_end) == (-3, -(2**31), 7)
    assert ref.seq_begin is not ref.seq_begin


@pytest.mark.parametrize("keyword, value, error", [
    ("db_name", 1, TypeError), ("isoform", b"x", TypeError), ("seq_begin", 5, TypeError),
    ("db_end", tarvex.BioRowSpan(0, 0), TypeError), ("label_seq_end", 2**31, OverflowError),
    ("label_seq_begin", "1", TypeError),
])
def test_entity_db_ref_refusals(keyword, value, error):
    with pytest.raises(error) as raised:
        tarvex.BioEntityDbRef(**{keyword: value})
    assert raised.value.__notes__ == [f"while processing '{keyword}'"]


def test_entity_db_ref_is_keyword_only():
    with pytest.raises(TypeError):
        tarvex.BioEntityDbRef("UNP")


@pytest.mark.parametrize("arguments, expected", [((), (None, 0, 0)), ((77, 2, 65535), (77, 2, 65535)),
                                                 ((None, 255, 0), (None, 255, 0))])
def test_sifts_residue_values(arguments, expected):
    value = tarvex.BioSiftsUnpResidue(*arguments)
    assert (value.residue, value.accession_index, value.number) == expected


@pytest.mark.parametrize("keyword, value, error", [("number", 65536, OverflowError),
                                                   ("accession_index", 256, OverflowError),
                                                   ("residue", -1, OverflowError), ("number", 1.5, TypeError)])
def test_sifts_residue_refusals(keyword, value, error):
    with pytest.raises(error) as raised:
        tarvex.BioSiftsUnpResidue(**{keyword: value})
    assert raised.value.__notes__ == [f"while processing '{keyword}'"]


def test_rows_hand_out_sifts_and_database_references():
    structure = tarvex.BioStructure.from_pdb(entry_text("1A8O.pdb"))
    for residue in structure.residues():
        mapping = residue.sifts_unp()
        assert isinstance(mapping, tarvex.BioSiftsUnpResidue)
    for entity in structure.entities():
        refs = entity.dbrefs()
        assert all(isinstance(ref, tarvex.BioEntityDbRef) for ref in refs)
        assert [ref.db_name for ref in refs] == [ref.db_name for ref in entity.dbrefs()]


"""Coordinates that are no finite number and atom tables without the columns
every atom needs: each reader refuses them with its typed error, naming the
record or row and the field or column, instead of reading NaN positions or
an empty structure."""

import json

import pytest
import tarvex

from bio_fixtures import atom_line

S = tarvex.BioStructure

SITE_COLUMNS = ["group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                "label_asym_id", "label_seq_id", "Cartn_x", "Cartn_y", "Cartn_z"]
GOOD_ROW = ["ATOM", "1", "N", "N", ".", "ALA", "A", "1", "1.0", "2.0", "3.0"]


def mmcif_text(columns, rows):
    text = "data_t\nloop_\n" + "".join(f"_atom_site.{c}\n" for c in columns)
    return text + "".join(" ".join(row) + "\n" for row in rows)


def mmjson_text(columns, rows):
    return json.dumps({"data_t": {"atom_site": {c: [row[i] for row in rows] for i, c in enumerate(columns)}}})


def pdb_line(x="   1.000", y="   2.000", z="   3.000", record="ATOM  "):
    line = atom_line(7, " CA", "ALA", "A", 1, 0.0, 0.0, 0.0, "C", record=record)
    return line[:30] + x + y + z + line[54:]


@pytest.mark.parametrize("record", ["ATOM  ", "HETATM"])
@pytest.mark.parametrize("axis, text", [
    ("x", "     nan"), ("y", "     inf"), ("z", "   1e999"), ("x", "    -inf"), ("y", "     NaN"),
    ("z", "-1.0e400"),
])
def test_pdb_refuses_a_non_finite_coordinate(record, axis, text):
    fields = {"x": "   1.000", "y": "   2.000", "z": "   3.000", axis: text}
    source = atom_line(1, " N", "ALA", "A", 1, 0.0, 0.0, 0.0, "N") + pdb_line(**fields, record=record) + "END\n"
    with pytest.raises(tarvex.BioPdbReadError) as caught:
        S.from_pdb(source)
    assert str(caught.value) == (f"PDB input failed at line 2 during Record: AtomFields(NonFiniteCoordinate "
                                 f"{{ field: \"{axis}\", text: \"{text}\" }})")


def test_pdb_keeps_blank_and_extreme_finite_coordinates():
    # A blank field reads as 0 as it always did; the largest written values stay.
    structure = S.from_pdb(pdb_line(x="        ", y="-9999.99", z="99999999") + "END\n")
    assert structure.coordinates().positions == [[0.0, -9999.99, 99999999.0]]


@pytest.mark.parametrize("cell", ["?", ".", "abc", "nan", "inf", "1e999", "-1e999"])
@pytest.mark.parametrize("axis", [0, 1, 2])
def test_mmcif_refuses_a_non_finite_coordinate(cell, axis):
    bad = GOOD_ROW[:]
    bad[1] = "9"
    bad[8 + axis] = cell
    with pytest.raises(tarvex.BioMmcifReadError) as caught:
        S.from_mmcif(mmcif_text(SITE_COLUMNS, [GOOD_ROW, bad]))
    assert str(caught.value).endswith(
        f'atom-site row 1 (id "9") has a non-finite {["Cartn_x", "Cartn_y", "Cartn_z"][axis]}: "{cell}"')


@pytest.mark.parametrize("cell, shown", [("null", "?"), ('"abc"', "abc"), ('"nan"', "nan"), ("1e999", "1e999"),
                                         ("-1E+999", "-1E+999")])
def test_mmjson_refuses_a_non_finite_coordinate(cell, shown):
    good = mmjson_text(SITE_COLUMNS, [GOOD_ROW[:8] + [1.0, 2.0, 3.0], GOOD_ROW[:8] + [1.0, 2.0, 1234.5]])
    text = good.replace("1234.5", cell)
    with pytest.raises(tarvex.BioReadError) as caught:
        S.from_text(text)
    assert str(caught.value).endswith(f'atom-site row 1 (id "1") has a non-finite Cartn_z: "{shown}"')
    assert S.from_text(good).coordinates().positions[1] == [1.0, 2.0, 1234.5]


@pytest.mark.parametrize("column", ["id", "type_symbol", "label_alt_id", "label_asym_id", "Cartn_x", "Cartn_y",
                                    "Cartn_z"])
def test_an_atom_table_without_a_required_column_is_refused(column):
    where = SITE_COLUMNS.index(column)
    columns = SITE_COLUMNS[:where] + SITE_COLUMNS[where + 1:]
    row = GOOD_ROW[:where] + GOOD_ROW[where + 1:]
    message = f"atom-site table lacks the required column _atom_site.{column}"
    with pytest.raises(tarvex.BioMmcifReadError) as caught:
        S.from_mmcif(mmcif_text(columns, [row]))
    assert message in str(caught.value)
    with pytest.raises(tarvex.BioReadError) as caught:
        S.from_text(mmjson_text(columns, [row]))
    assert message in str(caught.value)


def test_optional_columns_and_a_block_without_atoms_still_read():
    # Every optional column left out, and no atom table at all.
    assert S.from_mmcif(mmcif_text(SITE_COLUMNS, [GOOD_ROW])).coordinates().positions == [[1.0, 2.0, 3.0]]
    bare = ["id", "type_symbol", "label_alt_id", "label_asym_id", "label_atom_id", "label_comp_id",
            "label_seq_id", "Cartn_x", "Cartn_y", "Cartn_z"]
    assert S.from_mmcif(mmcif_text(bare, [["1", "C", ".", "A", "CA", "GLY", "1", "0", "0", "0"]])).num_atoms() == 1
    assert S.from_mmcif("data_t\n_cell.length_a 10.0\n").num_atoms() == 0
    # Tags of the category as pairs: one row; without a coordinate, refused.
    pairs = "data_t\n" + "".join(f"_atom_site.{c} {v}\n" for c, v in zip(SITE_COLUMNS, GOOD_ROW))
    assert S.from_mmcif(pairs).num_atoms() == 1
    with pytest.raises(tarvex.BioMmcifReadError) as caught:
        S.from_mmcif(pairs.replace("_atom_site.Cartn_y 2.0\n", ""))
    assert "lacks the required column _atom_site.Cartn_y" in str(caught.value)

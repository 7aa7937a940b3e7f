"""Molecule.to_svg, to_png, write_svg and write_png: what a caller gets back,
what lands in files, and how bad requests fail."""

import pathlib
import struct
import xml.etree.ElementTree as ElementTree
import zlib

import pytest
import tarvex
from data_files import DRUGS

ASPIRIN = "CC(=O)Oc1ccccc1C(=O)O"


def drug_sample(step):
    molecules = []
    for line in DRUGS.read_text().splitlines()[::step]:
        if not line.strip():
            continue
        try:
            molecules.append(tarvex.Molecule.from_smiles(line.split()[0]))
        except tarvex.SmilesError:
            pass
    return molecules


def png_image(data):
    """(width, height, bit depth, colour type) and the unfiltered RGBA rows,
    every chunk's CRC checked."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, header, idat = 8, None, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length : at + 12 + length])[0] == zlib.crc32(kind + body)
        if kind == b"IHDR":
            header = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height = header[0], header[1]
    raw = zlib.decompress(idat)
    stride = 4 * width
    assert len(raw) == height * (stride + 1)
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1) : (y + 1) * (stride + 1)]
        assert line[0] == 0  # no row filter
        rows.append(line[1:])
    return header, rows


def test_drugs_draw_as_well_formed_svg_of_the_requested_size_and_the_same_bytes_twice():
    for molecule in drug_sample(37):
        svg = molecule.to_svg(320, 240)
        root = ElementTree.fromstring(svg.encode("iso-8859-1"))
        assert root.tag == "{http://www.w3.org/2000/svg}svg"
        assert (root.get("width"), root.get("height")) == ("320px", "240px")
        assert molecule.to_svg(320, 240) == svg
        assert not molecule.has_2d_coordinates()  # the layout was the drawing's own


def test_png_has_the_requested_size_and_white_opaque_corners():
    header, rows = png_image(tarvex.Molecule.from_smiles(ASPIRIN).to_png(300, 200))
    assert header == (300, 200, 8, 6)
    for row in (rows[0], rows[-1]):
        assert row[:4] == b"\xff\xff\xff\xff" and row[-4:] == b"\xff\xff\xff\xff"
    drawn = sum(1 for row in rows for k in range(0, len(row), 4) if row[k : k + 3] != b"\xff\xff\xff")
    assert drawn > 1000  # the molecule is there


def test_pngs_of_drugs_decode():
    for molecule in drug_sample(701):
        header, _ = png_image(molecule.to_png(150, 150))
        assert header == (150, 150, 8, 6)


def test_png_canvases_of_any_shape_decode_and_the_first_image_comes_back_byte_for_byte():
    molecule = tarvex.Molecule.from_smiles(ASPIRIN)
    first = molecule.to_png(300, 300)
    # A row longer than the encoder's blocks, thousands of short rows, a
    # canvas too large to be kept for the next image, and a single pixel.
    for width, height in ((20000, 3), (3, 20000), (2100, 2100), (1, 1)):
        header, rows = png_image(molecule.to_png(width, height))
        assert header == (width, height, 8, 6) and len(rows) == height
    assert molecule.to_png(300, 300) == first


@pytest.mark.parametrize(
    "call, exception, kind",
    [
        (lambda m: m.to_svg(0, 300), tarvex.DrawingError, "InvalidDimensions"),
        (lambda m: m.to_png(300, 0), tarvex.DrawingError, "InvalidDimensions"),
        (lambda m: m.to_png(100000, 100000), tarvex.DrawingError, "PixmapAllocation"),
        (lambda m: m.to_svg(-1, 10), OverflowError, None),
        (lambda m: m.to_svg(2**32, 10), OverflowError, None),
        (lambda m: m.to_svg(300), TypeError, None),
        (lambda m: m.to_svg(300.0, 300), TypeError, None),
        (lambda m: m.write_png(pathlib.Path("x.png"), 10, 10), TypeError, None),
    ],
)
def test_bad_requests_raise_typed_errors(call, exception, kind):
    with pytest.raises(exception) as raised:
        call(tarvex.Molecule.from_smiles(ASPIRIN))
    if kind is not None:
        assert raised.value.kind == kind
        assert raised.value.domain == "drawing"


def test_dimension_error_carries_both_sizes():
    with pytest.raises(tarvex.DrawingError) as raised:
        tarvex.Molecule.from_smiles("C").to_svg(0, 300)
    assert str(raised.value) == "invalid drawing dimensions 0x300"
    assert (raised.value.width, raised.value.height) == (0, 300)


def test_degenerate_molecules_still_draw():
    empty = tarvex.MoleculeBuilder.new().build()
    assert empty.to_svg(100, 100).endswith("</svg>\n")
    ring = tarvex.Molecule.from_smiles("c1ccccc1")
    builder = ring.to_builder()
    builder.set_2d_coordinates([[0.0, 0.0]] * 6)  # every atom on one point
    ElementTree.fromstring(builder.build().to_svg(100, 100).encode("iso-8859-1"))
    long_chain = tarvex.Molecule.from_smiles("C" * 10000)
    assert long_chain.to_svg(300, 300).endswith("</svg>\n")


def test_files_hold_what_the_text_methods_return(tmp_path, monkeypatch):
    molecule = tarvex.Molecule.from_smiles(ASPIRIN).with_2d_coordinates()
    target = tmp_path / "a.svg"
    target.write_text("x" * 100000)
    molecule.write_svg(str(target), 300, 300)
    assert target.read_text(encoding="utf-8") == molecule.to_svg(300, 300)
    picture = tmp_path / "a.png"
    molecule.write_png(str(picture), 120, 80)
    assert png_image(picture.read_bytes())[0] == (120, 80, 8, 6)

    monkeypatch.setenv("HOME", str(tmp_path))
    molecule.write_svg("~/home.svg", 50, 50)
    assert (tmp_path / "home.svg").is_file()


def test_unwritable_paths_raise_drawing_write_errors(tmp_path):
    molecule = tarvex.Molecule.from_smiles(ASPIRIN)
    with pytest.raises(tarvex.DrawingWriteError) as raised:
        molecule.write_png(str(tmp_path), 50, 50)
    assert raised.value.kind == "Io"
    assert raised.value.filename == str(tmp_path)
    assert isinstance(raised.value, OSError)
    missing = tmp_path / "no" / "such.svg"
    with pytest.raises(tarvex.DrawingWriteError):
        molecule.write_svg(str(missing), 50, 50)
    # A failed drawing leaves an existing file alone.
    kept = tmp_path / "kept.svg"
    kept.write_text("old")
    with pytest.raises(tarvex.DrawingError):
        molecule.write_svg(str(kept), 0, 50)
    assert kept.read_text() == "old"


def texts_of_class(svg, class_name):
    root = ElementTree.fromstring(svg.encode("iso-8859-1"))
    return "".join(
        element.text for element in root.iter("{http://www.w3.org/2000/svg}text") if element.get("class") == class_name
    )


def test_substance_groups_of_a_molfile_are_drawn():
    source = pathlib.Path(__file__).resolve().parents[2] / "data" / "molfile" / "sgroups.mol"
    svg = tarvex.Molecule.from_mol(source.read_text()).to_svg(300, 300)
    assert texts_of_class(svg, "note") == "4.87"  # the data group's value
    assert texts_of_class(svg, "connect") == "HTn"  # the repeat unit's connection and label

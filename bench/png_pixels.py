"""Draws every drug of a SMILES file as a 300 x 300 PNG, decodes each image
with a small PNG reader of its own (chunk CRCs, header, one zlib stream whose
Adler-32 zlib checks, every row filter) and digests its pixels. With --out it
writes one line per drug (row, pixel digest, file size); with --against it
compares the pixels with such a file and prints the rows that differ. Ends
with the counts and the mean file size. An encoder change must keep every
image decodable and every pixel as it was. About a minute on one core.

Usage: PYTHONPATH=<build>/python python bench/png_pixels.py
           [--out FILE | --against FILE] [smi file]
"""

import hashlib
import struct
import sys
import zlib

import tarvex

import data_files

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("no PNG signature")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad {kind!r} chunk at {at}")
        yield kind, body
        at += 12 + length
        if kind == b"IEND":
            if at != len(data):
                raise ValueError("bytes after IEND")
            return
    raise ValueError("no IEND chunk")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(kind, row, previous, bpp):
    if kind == 0:
        return row
    out = bytearray(row)
    for x in range(len(out)):
        a = out[x - bpp] if x >= bpp else 0
        b = previous[x]
        c = previous[x - bpp] if x >= bpp else 0
        if kind == 1:
            out[x] = (out[x] + a) & 0xFF
        elif kind == 2:
            out[x] = (out[x] + b) & 0xFF
        elif kind == 3:
            out[x] = (out[x] + (a + b) // 2) & 0xFF
        elif kind == 4:
            out[x] = (out[x] + paeth(a, b, c)) & 0xFF
        else:
            raise ValueError(f"row filter {kind}")
    return bytes(out)


def decode(data):
    """(width, height, straight RGBA pixel bytes) of an 8-bit RGBA PNG."""
    header = None
    stream = bytearray()
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            stream += body
    width, height, depth, colour, compression, filtering, interlace = header
    if (depth, colour, compression, filtering, interlace) != (8, 6, 0, 0, 0):
        raise ValueError(f"unexpected header {header}")
    inflater = zlib.decompressobj()
    raw = inflater.decompress(bytes(stream)) + inflater.flush()
    if not inflater.eof or inflater.unused_data:
        raise ValueError("the zlib stream is cut short or followed by bytes")
    row_bytes = 4 * width
    if len(raw) != height * (row_bytes + 1):
        raise ValueError(f"{len(raw)} bytes of image data for {width} x {height}")
    pixels = bytearray()
    previous = bytes(row_bytes)
    for y in range(height):
        at = y * (row_bytes + 1)
        previous = unfilter(raw[at], raw[at + 1:at + 1 + row_bytes], previous, 4)
        pixels += previous
    return width, height, bytes(pixels)


def main():
    args = sys.argv[1:]
    out_path = against_path = None
    if args[:1] == ["--out"]:
        out_path, args = args[1], args[2:]
    elif args[:1] == ["--against"]:
        against_path, args = args[1], args[2:]
    path = args[0] if args else str(data_files.DRUGS)
    expected = {}
    if against_path:
        with open(against_path) as handle:
            for line in handle:
                row, digest, _ = line.split()
                expected[int(row)] = digest
    lines = []
    drawn = differing = failing = total_bytes = 0
    with open(path) as handle:
        for row, line in enumerate(handle):
            text = line.split("\t")[0].split(" ")[0].strip()
            try:
                molecule = tarvex.Molecule.from_smiles(text)
            except ValueError:
                continue
            try:
                data = molecule.to_png(300, 300)
                width, height, pixels = decode(data)
                if (width, height) != (300, 300):
                    raise ValueError(f"size {width} x {height}")
            except Exception as error:  # a bad image is reported, not fatal
                failing += 1
                print(f"{row}\tfailed: {type(error).__name__}: {error}")
                continue
            drawn += 1
            total_bytes += len(data)
            digest = hashlib.sha256(pixels).hexdigest()[:32]
            lines.append(f"{row} {digest} {len(data)}\n")
            if against_path and expected.get(row) != digest:
                differing += 1
                print(f"{row}\tpixels differ\t{text}")
    if out_path:
        with open(out_path, "w") as handle:
            handle.writelines(lines)
    mean = total_bytes / drawn if drawn else 0
    print(f"drawn {drawn}, failed {failing}, differing {differing}, mean PNG bytes {mean:.1f}")
    return 1 if failing or differing else 0


if __name__ == "__main__":
    sys.exit(main())

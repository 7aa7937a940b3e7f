// The deflate stream of a PNG image's rows, made for drawings: a white
// canvas with lines, glyphs and their antialiased edges. Each byte either
// continues a copy of the pixel before it (distance 4: runs of one colour)
// or of the pixel above it (distance one row: white rows, vertical strokes,
// repeated rows of a glyph), taken greedily at the longer of the two, or is
// a literal. Blocks of at most 16,384 symbols are coded with Huffman codes
// built from their own counts (length-limited to 15 bits, the code-length
// code to 7). Matching only ever compares 8 bytes at a time at two fixed
// distances, so the cost per byte stays small where a general match finder
// would hash every byte of the white runs.
//
// The output is a raw deflate stream (no zlib header or checksum), valid for
// any input, made in bands of rows so that no copy of a whole large image is
// needed: rows longer than the 32 KiB window are matched at distance 4 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvex::draw {

// The bits of a deflate stream not yet whole bytes, carried between calls.
struct DeflateBits {
  std::uint64_t pending = 0;
  int count = 0;
};

// Appends the deflate blocks of `data` from `start` on to `out`: rows of
// `row_bytes` bytes each (the last may be shorter), the bytes before
// `start` sent by an earlier call and copied from, not sent again. With
// `last` the final block is marked so and the stream ends on a byte.
void deflate_rows(std::span<const std::uint8_t> data, std::size_t start, std::size_t row_bytes,
                  bool last, DeflateBits& bits, std::vector<std::uint8_t>& out);

}  // namespace tarvex::draw

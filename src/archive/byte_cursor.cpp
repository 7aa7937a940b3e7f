/*
 * Decodes unsigned LEB128 numbers, seven bits per byte with the lowest group first, for the
 * readers built on ByteCursor.
 */
#include "archive/byte_cursor.hpp"

namespace tarvex::archive {

bool ByteCursor::leb128(std::uint64_t& out, int max_bytes, int width, MissingByte missing) {
  std::uint64_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    if (pos_ == end_) {
      return missing == MissingByte::OutOfBounds ? fail("Reader out of bounds") : fail_short(1);
    }
    const std::uint8_t b = *pos_++;
    const int shift = 7 * i;
    if (shift < 64) value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      // Excess high bits are dropped without an error: FF 03 is 511, which width 8 cuts to 255.
      if (width < 64) value &= (std::uint64_t{1} << width) - 1;
      out = value;
      return true;
    }
  }
  return fail("Bits overflow");
}

}  // namespace tarvex::archive

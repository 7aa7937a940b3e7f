// The storage codec "tx-storage-v1": the compact, untagged value encoding
// that archive 2 sections may use instead of the wire codec. Only read.
//
// A value is written in the one form its kind has and carries no type marks:
// unsigned numbers as LEB128 (at most 3, 5 or 10 bytes for 16, 32 and 64
// bits), 8-bit numbers and booleans as one raw byte, texts and lists as their
// length followed by the contents, records as their entry count followed by
// (field number, value) entries. An option marker 1 means present and every
// other byte absent. A record field the layout does not define cannot be
// skipped and fails the read.
//
// Like `WireReader`, every read returns false on the first broken rule and
// keeps its message; nesting is bounded at 128 levels.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive/byte_cursor.hpp"
#include "archive/wire_codec.hpp"

namespace tarvex::archive {

class StorageReader : public ByteCursor {
 public:
  using ByteCursor::ByteCursor;
  // LEB128 of at most 2, 3, 5 or 10 bytes for 8, 16, 32 and 64 bits.
  bool leb128(std::uint64_t& out, int width) {
    return ByteCursor::leb128(out, width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10, width);
  }
  bool u8(std::uint8_t& out) { return byte(out); }
  bool u16(std::uint16_t& out) {
    std::uint64_t v = 0;
    if (!leb128(v, 16)) return false;
    out = static_cast<std::uint16_t>(v);
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::uint64_t v = 0;
    if (!leb128(v, 32)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  }
  bool u64(std::uint64_t& out) { return leb128(out, 64); }
  bool i32(std::int32_t& out) {
    std::uint32_t v = 0;
    if (!u32(v)) return false;
    out = unzigzag32(v);
    return true;
  }
  bool f64(double& out) {
    std::uint64_t v = 0;
    if (!u64(v)) return false;
    out = std::bit_cast<double>(v);
    return true;
  }
  bool flag(bool& out) {
    std::uint8_t b = 0;
    if (!byte(b)) return false;
    if (b > 1) return fail(bad_boolean_byte(b));
    out = b == 1;
    return true;
  }
  bool option(bool& present) {
    std::uint8_t b = 0;
    if (!byte(b)) return false;
    present = b == 1;
    return true;
  }
  bool count(std::uint64_t& out) { return u64(out); }
  // A list's element count; a record's entry count.
  bool list(std::uint64_t& out) { return u64(out); }
  bool record(std::uint64_t& fields) { return u64(fields); }

  // A byte text taken byte by byte: a short input fails for one byte.
  bool byte_text(std::string& out);
  // A byte string taken en bloc: a short input names the whole length.
  bool bytes_en_bloc(std::string& out);
  // A text that must be valid UTF-8, taken en bloc.
  bool utf8_text(std::string& out);

};

}  // namespace tarvex::archive

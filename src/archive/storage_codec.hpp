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

class StorageReader : public ByteCursor, public NumberForms<StorageReader> {
 public:
  using ByteCursor::ByteCursor;
  // A number of `width` bits as plain LEB128.
  bool number(std::uint64_t& out, int width) { return leb128(out, leb128_max_bytes(width), width); }
  bool u8(std::uint8_t& out) { return byte(out); }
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

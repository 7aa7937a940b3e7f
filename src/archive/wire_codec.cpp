#include "archive/wire_codec.hpp"

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/utf8.hpp"

namespace tarvex::archive {

namespace {

// The bytes of each byte value as a number (at most three, padded to four)
// and how many there are.
struct ByteForms {
  std::uint8_t bytes[256][4];
  std::uint8_t length[256];
};

constexpr ByteForms make_byte_forms() {
  ByteForms forms{};
  for (unsigned b = 0; b < 256; ++b) {
    auto& out = forms.bytes[b];
    if (b < 63) {
      out[0] = static_cast<std::uint8_t>(0xC0 | b);
      forms.length[b] = 1;
    } else {
      out[0] = 0xFF;
      out[1] = static_cast<std::uint8_t>(b);
      out[2] = 0x01;
      forms.length[b] = b < 128 ? 2 : 3;
    }
  }
  return forms;
}

constexpr ByteForms kByteForms = make_byte_forms();

}  // namespace

void WireWriter::byte_text(std::string_view text) {
  sequence(text.size());
  // Each byte's form is stored as a whole word and the position moved by
  // its length: room for one word more than the longest text.
  std::uint8_t* p = room(3 * text.size() + 4);
  std::uint8_t* const start = p;
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    std::memcpy(p, kByteForms.bytes[b], 4);
    p += kByteForms.length[b];
  }
  pos_ += static_cast<std::size_t>(p - start);
}

std::string_view tag_kind_name(std::uint8_t tag) {
  switch (tag >> 6) {
    case 0:
      return "Reserved";
    case 1:
      return "Prefix";
    case 2:
      return "Sequence";
    default:
      return "Continuation";
  }
}

std::string tag_debug(std::uint8_t tag) {
  std::string text = "Tag { kind: ";
  text += tag_kind_name(tag);
  const unsigned data = tag & 0x3F;
  if (data == 63) {
    text += ", data: None }";
  } else {
    text += ", data: Some(" + std::to_string(data) + ") }";
  }
  return text;
}

std::string bad_boolean_byte(std::uint8_t byte) {
  char text[32];
  std::snprintf(text, sizeof text, "Bad boolean byte 0x%02x", static_cast<unsigned>(byte));
  return text;
}

// ---- WireReader --------------------------------------------------------------------

namespace {

// The seven-bit groups of the bytes of a little-endian word, packed: pairs
// of groups into fourteen bits, pairs of those into twenty-eight, then the
// two halves into fifty-six.
std::uint64_t packed_groups(std::uint64_t w) {
  w &= 0x7F7F7F7F7F7F7F7Full;
  w = (w & 0x007F007F007F007Full) | ((w & 0x7F007F007F007F00ull) >> 1);
  w = (w & 0x00003FFF00003FFFull) | ((w & 0x3FFF00003FFF0000ull) >> 2);
  return (w & 0x000000000FFFFFFFull) | ((w & 0x0FFFFFFF00000000ull) >> 4);
}

// A LEB128 value of at most ten bytes at `p` (ten bytes readable): its length
// in bytes, or 0 when the tenth byte still continues.
int leb128_ten(const std::uint8_t* p, std::uint64_t& out) {
  std::uint64_t low;
  std::memcpy(&low, p, 8);
  const std::uint64_t stops = ~low & 0x8080808080808080ull;
  if (stops != 0) {
    const int length = std::countr_zero(stops) / 8 + 1;
    const std::uint64_t kept = length == 8 ? low : low & ((std::uint64_t{1} << (8 * length)) - 1);
    out = packed_groups(kept);
    return length;
  }
  std::uint64_t value = packed_groups(low) | (static_cast<std::uint64_t>(p[8] & 0x7F) << 56);
  if ((p[8] & 0x80) == 0) {
    out = value;
    return 9;
  }
  if ((p[9] & 0x80) != 0) return 0;
  out = value | (static_cast<std::uint64_t>(p[9] & 0x7F) << 63);
  return 10;
}

}  // namespace

bool WireReader::short_number_tuple(std::uint64_t* out, std::size_t k) {
  if (k >= 63 || pos_ == end_ || *pos_ != (0x80 | k) || depth_ >= kDepthLimit) return false;
  const std::uint8_t* p = pos_ + 1;
  for (std::size_t i = 0; i < k; ++i) {
    if (p == end_) return false;
    if (*p >= 0xC0 && *p != 0xFF) {
      out[i] = *p++ & 0x3F;
      continue;
    }
    // The long form as `number_slow` reads it with more than ten bytes left.
    if constexpr (std::endian::native != std::endian::little) return false;
    if (*p != 0xFF || end_ - p <= 10) return false;
    const int length = leb128_ten(p + 1, out[i]);
    if (length == 0) return false;
    p += 1 + length;
  }
  pos_ = p;
  return true;
}

bool WireReader::number_slow(std::uint64_t& out, int width) {
  const int max_bytes = width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10;
  // The long form with all its bytes present (coordinates, flags of 64 bits)
  // is read without a bounds check per byte; a value that runs over its
  // width is left to the general reading, which reports it.
  if (end_ - pos_ > max_bytes && *pos_ == 0xFF) {
    const std::uint8_t* p = pos_ + 1;
    if constexpr (std::endian::native == std::endian::little) {
      // A 64-bit value (a coordinate's bits) a word at a time.
      if (width == 64) {
        const int length = leb128_ten(p, out);
        if (length != 0) {
          pos_ = p + length;
          return true;
        }
      }
    }
    std::uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      const std::uint8_t b = p[i];
      const int shift = 7 * i;
      if (shift < 64) value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (width < 64) value &= (std::uint64_t{1} << width) - 1;
        out = value;
        pos_ = p + i + 1;
        return true;
      }
    }
  }
  std::uint8_t tag = 0;
  if (!byte(tag)) return false;
  if (tag < 0xC0) return fail("Expected continuation");
  const unsigned data = tag & 0x3F;
  if (data < 63) {
    out = data;
    return true;
  }
  return leb128(out, max_bytes, width);
}

bool WireReader::flag_slow(bool& out) {
  std::uint8_t tag = 0;
  if (!byte(tag)) return false;
  if (tag == 0xC0 || tag == 0xC1) {
    out = tag == 0xC1;
    return true;
  }
  return fail("Bad boolean tag " + tag_debug(tag));
}

bool WireReader::sequence_slow(std::uint64_t& count) {
  std::uint8_t tag = 0;
  if (!byte(tag)) return false;
  if ((tag >> 6) != 2) return fail("Expected Sequence but was " + tag_debug(tag));
  const unsigned data = tag & 0x3F;
  if (data < 63) {
    count = data;
    return true;
  }
  return leb128(count, 10, 64);
}

bool WireReader::record(std::uint64_t& fields) {
  std::uint64_t count = 0;
  if (!sequence(count)) return false;
  if (count % 2 != 0) {
    return fail("Expected even length for pair sequence, but got " + std::to_string(count));
  }
  fields = count / 2;
  return true;
}

bool WireReader::option_slow(bool& present) {
  std::uint8_t tag = 0;
  if (!byte(tag)) return false;
  if (tag == 0x80 || tag == 0x81) {
    present = tag == 0x81;
    return true;
  }
  return fail("Expected zero-to-single sequence, was " + tag_debug(tag));
}

bool WireReader::prefix(std::uint64_t& length, std::string_view what) {
  std::uint8_t tag = 0;
  if (!byte(tag)) return false;
  if ((tag >> 6) != 1) {
    return fail("Expected length prefix for " + std::string(what) + ", but got " +
                std::string(tag_kind_name(tag)));
  }
  const unsigned data = tag & 0x3F;
  if (data < 63) {
    length = data;
    return true;
  }
  return leb128(length, 10, 64);
}

bool WireReader::take(std::uint64_t length, const std::uint8_t*& bytes) {
  if (length > remaining()) return fail_short(length);
  bytes = pos_;
  pos_ += length;
  return true;
}

bool WireReader::byte_text(std::string& out) {
  std::uint64_t count = 0;
  if (!sequence(count)) return false;
  if (!enter()) return false;
  out.clear();
  out.reserve(reserve_cap(count, 1));
  for (std::uint64_t i = 0; i < count; ++i) {
    // The common short form of a byte below 63 is taken without the general
    // number path.
    if (pos_ != end_ && *pos_ >= 0xC0 && *pos_ != 0xFF) {
      out.push_back(static_cast<char>(*pos_ & 0x3F));
      ++pos_;
      continue;
    }
    // So is the two-byte form of an ASCII byte from 63 up (letters).
    if (end_ - pos_ >= 2 && pos_[0] == 0xFF && pos_[1] < 0x80) {
      out.push_back(static_cast<char>(pos_[1]));
      pos_ += 2;
      continue;
    }
    std::uint8_t b = 0;
    if (!u8(b)) return false;
    out.push_back(static_cast<char>(b));
  }
  leave();
  return true;
}

bool WireReader::utf8_text(std::string& out) {
  std::uint64_t length = 0;
  if (!prefix(length, "bytes")) return false;
  const std::uint8_t* bytes = nullptr;
  if (!take(length, bytes)) return false;
  out.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  if (!is_utf8(out)) return fail(utf8_problem(out));
  return true;
}

bool WireReader::skip() {
  std::uint64_t pending = 1;
  while (pending > 0) {
    std::uint8_t tag = 0;
    if (!byte(tag)) return false;
    --pending;
    const unsigned data = tag & 0x3F;
    switch (tag >> 6) {
      case 0:
        return fail("Cannot skip over kind Reserved");
      case 1: {
        std::uint64_t length = data;
        if (data == 63 && !leb128(length, 10, 64)) return false;
        const std::uint8_t* ignored = nullptr;
        if (!take(length, ignored)) return false;
        break;
      }
      case 2: {
        std::uint64_t count = data;
        if (data == 63 && !leb128(count, 10, 64)) return false;
        if (pending + count < pending) return fail("Overflow while skipping over value");
        pending += count;
        break;
      }
      default:
        if (data == 63) {
          for (int i = 0;; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            if ((b & 0x80) == 0) break;
            if (i == 18) return fail("Bits overflow");
          }
        }
        break;
    }
  }
  return true;
}

// ---- PackedReader --------------------------------------------------------------------

bool PackedReader::boolean(bool& out) {
  if (pos_ == end_) return fail("Reader out of bounds");
  const std::uint8_t b = *pos_++;
  if (b > 1) return fail(bad_boolean_byte(b));
  out = b == 1;
  return true;
}

bool PackedReader::bytes(std::string& out) {
  std::uint64_t length = 0;
  if (!u64(length)) return false;
  if (length > remaining()) return fail("Reader out of bounds");
  out.assign(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(length));
  pos_ += length;
  return true;
}

}  // namespace tarvex::archive

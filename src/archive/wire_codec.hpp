// The wire codec "tx-wire-v1": the self-describing value encoding of every
// archive section this library writes.
//
// Every value opens with one tag byte: bits 7-6 give its kind (00 reserved,
// 01 prefixed bytes, 10 sequence, 11 number), bits 5-0 its data. Data 0 to 62
// is the length, count or number itself; data 63 means the whole value follows
// as unsigned LEB128. Records are sequences of 2k values, k pairs of a field
// number and the field's value, so a reader can step over a field it does not
// know. A packed payload (property values, the text of a generic kind) is
// prefixed bytes holding an untagged compact form.
//
// `WireWriter` appends values to a byte buffer and never fails. `WireReader`
// takes values from one section payload; every read returns false on the
// first rule broken and keeps that rule's message, after which the reader is
// not used again. Reading never trusts a count for allocation (see
// `reserve_cap`) and bounds nesting at 128 levels.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_cursor.hpp"

namespace tarvex::archive {

using Bytes = std::vector<std::uint8_t>;

// How many elements of `element_size` bytes a reader may reserve before they
// arrive: at most one mebibyte's worth, never more than announced.
constexpr std::size_t reserve_cap(std::uint64_t announced, std::size_t element_size) {
  const std::uint64_t cap = (std::uint64_t{1} << 20) / (element_size == 0 ? 1 : element_size);
  return static_cast<std::size_t>(announced < cap ? announced : cap);
}

constexpr std::uint32_t zigzag32(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
constexpr std::int32_t unzigzag32(std::uint32_t u) {
  return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}

// A double read as its 64-bit pattern through the reader's `u64`.
template <class Reader>
bool read_f64(Reader& reader, double& out) {
  std::uint64_t bits = 0;
  if (!reader.u64(bits)) return false;
  out = std::bit_cast<double>(bits);
  return true;
}

// The number forms of a reader, built on its `number(out, width)` of up to
// 64 bits: unsigned numbers of fixed width, a signed 32-bit number
// zigzag-coded, and a double as its 64-bit pattern.
template <class Reader>
class NumberForms {
 public:
  bool u16(std::uint16_t& out) { return narrow(out, 16); }
  bool u32(std::uint32_t& out) { return narrow(out, 32); }
  bool u64(std::uint64_t& out) { return self().number(out, 64); }
  bool i32(std::int32_t& out) {
    std::uint32_t v = 0;
    if (!u32(v)) return false;
    out = unzigzag32(v);
    return true;
  }
  bool f64(double& out) { return read_f64(self(), out); }

 private:
  template <class T>
  bool narrow(T& out, int width) {
    std::uint64_t v = 0;
    if (!self().number(v, width)) return false;
    out = static_cast<T>(v);
    return true;
  }
  Reader& self() { return static_cast<Reader&>(*this); }
};

// Plain unsigned LEB128, shortest form.
inline void append_leb128(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Appends values to the end of a byte buffer. The buffer is grown ahead of
// each value and written through a pointer; it is cut to its written size
// when the writer goes out of scope (or at `flush`).
//
// A writer over a working buffer that is reused from call to call writes
// from a given position and leaves the buffer at its grown size, so that
// later calls find the room already there; `size()` tells where it ended.
class WireWriter {
 public:
  explicit WireWriter(Bytes& out) : out_(out), pos_(out.size()) {}
  struct Working {};
  WireWriter(Bytes& buffer, std::size_t at, Working) : out_(buffer), pos_(at), trim_(false) {}
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;
  ~WireWriter() { flush(); }

  [[gnu::always_inline]] void number(std::uint64_t v) {
    std::uint8_t* p = room(11);
    if (v < 63) {
      *p = static_cast<std::uint8_t>(0xC0 | v);
      ++pos_;
      return;
    }
    *p++ = 0xFF;
    pos_ += 1 + put_leb128(p, v);
  }
  void int32(std::int32_t v) { number(zigzag32(v)); }
  void flag(bool v) { byte(v ? 0xC1 : 0xC0); }
  void float64(double v) { number(std::bit_cast<std::uint64_t>(v)); }
  // The key of field `index` (below 63).
  void key(unsigned index) { byte(static_cast<std::uint8_t>(0xC0 | index)); }
  void sequence(std::uint64_t count) { header(0x80, count); }
  // The header of a record of `fields` fields.
  void record(std::uint64_t fields) { sequence(2 * fields); }
  void none() { byte(0x80); }
  void some() { byte(0x81); }
  void byte(std::uint8_t b) {
    *room(1) = b;
    ++pos_;
  }
  // Raw bytes with no header.
  void raw(std::span<const std::uint8_t> bytes) {
    std::uint8_t* p = room(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p);
    pos_ += bytes.size();
  }
  void raw(std::string_view bytes) {
    raw({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  // Plain LEB128 with no tag (inside a packed payload).
  void leb128(std::uint64_t v) { pos_ += put_leb128(room(10), v); }
  // A prefixed-bytes header for `length` bytes.
  void prefix_header(std::uint64_t length) { header(0x40, length); }
  // A text of the molecule state records: a sequence of its bytes as numbers.
  void byte_text(std::string_view text);
  // A text written as prefixed bytes (Metadata texts, attachment labels).
  void prefixed(std::span<const std::uint8_t> bytes) {
    prefix_header(bytes.size());
    raw(bytes);
  }
  void prefixed(std::string_view text) {
    prefixed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  // Bulk writing through a local pointer, for runs of small values whose
  // total size is bounded: `open(n)` makes room for at most n bytes, the
  // static `put_*` functions write at the pointer and return it advanced,
  // and `close` records where the run ended. A local pointer lets the
  // compiler keep it in a register, where the writer's own position would
  // be reloaded after every byte stored.
  [[nodiscard]] std::uint8_t* open(std::size_t n) { return room(n); }
  void close(const std::uint8_t* p) { pos_ = static_cast<std::size_t>(p - out_.data()); }
  static std::uint8_t* put_byte(std::uint8_t* p, std::uint8_t b) {
    *p = b;
    return p + 1;
  }
  static std::uint8_t* put_number(std::uint8_t* p, std::uint64_t v) {
    if (v < 63) {
      *p = static_cast<std::uint8_t>(0xC0 | v);
      return p + 1;
    }
    *p++ = 0xFF;
    return p + put_leb128(p, v);
  }
  static std::uint8_t* put_sequence(std::uint8_t* p, std::uint64_t n) {
    if (n < 63) {
      *p = static_cast<std::uint8_t>(0x80 | n);
      return p + 1;
    }
    *p++ = 0xBF;
    return p + put_leb128(p, n);
  }
  static std::uint8_t* put_flag(std::uint8_t* p, bool v) { return put_byte(p, v ? 0xC1 : 0xC0); }
  static std::uint8_t* put_key(std::uint8_t* p, unsigned index) {
    return put_byte(p, static_cast<std::uint8_t>(0xC0 | index));
  }
  // The most bytes a number, or a sequence header, can take.
  static constexpr std::size_t kMaxNumber = 11;

  // Cuts the buffer to what was written (not a working buffer).
  void flush() {
    if (trim_) out_.resize(pos_);
  }
  [[nodiscard]] std::size_t size() const { return pos_; }
  // The bytes written so far, from the start of the buffer.
  [[nodiscard]] std::uint8_t* data() { return out_.data(); }

 private:
  static std::size_t put_leb128(std::uint8_t* p, std::uint64_t v) {
    std::size_t n = 0;
    while (v >= 0x80) {
      p[n++] = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    p[n++] = static_cast<std::uint8_t>(v);
    return n;
  }
  // A pointer to at least `n` writable bytes at the write position.
  std::uint8_t* room(std::size_t n) {
    if (out_.size() - pos_ < n) [[unlikely]] grow(n);
    return out_.data() + pos_;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    out_.resize(std::max(2 * out_.size(), pos_ + n + 256));
  }
  void header(std::uint8_t base, std::uint64_t n) {
    std::uint8_t* p = room(11);
    if (n < 63) {
      *p = static_cast<std::uint8_t>(base | n);
      ++pos_;
      return;
    }
    *p++ = static_cast<std::uint8_t>(base | 63);
    pos_ += 1 + put_leb128(p, n);
  }

  Bytes& out_;
  std::size_t pos_;
  bool trim_ = true;
};

// The kind of a tag byte and its debug form, as the messages show it:
// "Tag { kind: Sequence, data: Some(2) }"; data 63 shows as None.
std::string_view tag_kind_name(std::uint8_t tag);
std::string tag_debug(std::uint8_t tag);

class WireReader : public ByteCursor, public NumberForms<WireReader> {
 public:
  using ByteCursor::ByteCursor;

  // A number of `width` bits (8, 16, 32, 64). The one-byte form is taken
  // here; everything else (and every failure) in `number_slow`.
  bool number(std::uint64_t& out, int width) {
    if (pos_ != end_ && *pos_ >= 0xC0 && *pos_ != 0xFF) {
      out = *pos_++ & 0x3F;
      return true;
    }
    return number_slow(out, width);
  }
  // A list of exactly `k` numbers of 64 bits (below 63) in the forms the
  // writer gives them, each a one-byte number or the long form with all
  // its bytes present (a point's coordinates), read at once into `out` as
  // the list and number rules read it; false with nothing read otherwise.
  bool short_number_tuple(std::uint64_t* out, std::size_t k);

  bool u8(std::uint8_t& out) {
    std::uint64_t v = 0;
    if (!number(v, 8)) return false;
    out = static_cast<std::uint8_t>(v);
    return true;
  }
  bool flag(bool& out) {
    if (pos_ != end_ && (*pos_ == 0xC0 || *pos_ == 0xC1)) {
      out = *pos_++ == 0xC1;
      return true;
    }
    return flag_slow(out);
  }

  // A sequence header; the count of values that follow.
  bool sequence(std::uint64_t& count) {
    if (pos_ != end_ && *pos_ >= 0x80 && *pos_ < 0xBF) {
      count = *pos_++ & 0x3F;
      return true;
    }
    return sequence_slow(count);
  }
  bool list(std::uint64_t& count) { return sequence(count); }
  // A record header: an even count; `fields` is half of it.
  bool record(std::uint64_t& fields);
  // An option marker, exactly 0x80 or 0x81.
  bool option(bool& present) {
    if (pos_ != end_ && (*pos_ == 0x80 || *pos_ == 0x81)) {
      present = *pos_++ == 0x81;
      return true;
    }
    return option_slow(present);
  }
  // A prefixed-bytes header; `what` names the value in the message.
  bool prefix(std::uint64_t& length, std::string_view what);
  // `length` raw bytes.
  bool take(std::uint64_t length, const std::uint8_t*& bytes);

  // A text of the molecule state records: a sequence of byte numbers.
  bool byte_text(std::string& out);
  // A text written as prefixed bytes, which must be valid UTF-8.
  bool utf8_text(std::string& out);

  // Steps over one complete value of any kind, without recursion.
  bool skip();

  // The current nesting level.
  [[nodiscard]] int depth() const { return depth_; }

  // The reader's position, for a packed payload read in place.
  [[nodiscard]] const std::uint8_t* position() const { return pos_; }
  // Steps over `n` bytes the caller has already matched; at most remaining().
  void advance(std::size_t n) { pos_ += n; }

 private:
  bool number_slow(std::uint64_t& out, int width);
  bool flag_slow(bool& out);
  bool sequence_slow(std::uint64_t& count);
  bool option_slow(bool& present);
};

// The short forms of values read straight from a byte range, for records
// whose fields are nearly always written in them. A read takes a value only
// in a form the general reader reads to the same value and otherwise returns
// false with the position unchanged, so that the general reader takes over
// at that value (and reports whatever is wrong with it).
class WireScan {
 public:
  WireScan(const std::uint8_t* at, const std::uint8_t* end) : p_(at), end_(end) {}

  [[nodiscard]] const std::uint8_t* position() const { return p_; }
  [[nodiscard]] std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  void seek(const std::uint8_t* at) { p_ = at; }

  // Exactly the byte `b`.
  [[gnu::always_inline]] bool byte(std::uint8_t b) {
    if (p_ == end_ || *p_ != b) return false;
    ++p_;
    return true;
  }
  // A number of `width` bits, as `WireReader::number` reads it.
  [[gnu::always_inline]] bool number(std::uint64_t& out, int width) {
    if (p_ == end_) return false;
    const std::uint8_t tag = *p_;
    if (tag >= 0xC0 && tag != 0xFF) {
      out = tag & 0x3F;
      ++p_;
      return true;
    }
    return tag == 0xFF && long_number(out, width);
  }
  // Reads a field's value with `value` when its key, field `id`, comes next;
  // on any other form the position stays before the key.
  template <class Value>
  [[gnu::always_inline]] bool field(unsigned id, Value&& value) {
    const std::uint8_t* at = p_;
    if (byte(static_cast<std::uint8_t>(0xC0 | id)) && value()) return true;
    p_ = at;
    return false;
  }
  // The same for a chain of fields read in order: on success `id` moves on
  // to the next field, on failure it names the first field not read.
  template <class Value>
  [[gnu::always_inline]] bool next_field(unsigned& id, Value&& value) {
    if (!field(id, value)) return false;
    ++id;
    return true;
  }

 private:
  // The form 0xFF and a LEB128 value.
  bool long_number(std::uint64_t& out, int width) {
    const int max_bytes = width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10;
    std::uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (p_ + 1 + i == end_) return false;
      const std::uint8_t b = p_[1 + i];
      const int shift = 7 * i;
      if (shift < 64) value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) {
        if (width < 64) value &= (std::uint64_t{1} << width) - 1;
        out = value;
        p_ += 2 + i;
        return true;
      }
    }
    return false;
  }

 public:
  template <class T>
  [[gnu::always_inline]] bool number_as(T& out, int width) {
    std::uint64_t v = 0;
    if (!number(v, width)) return false;
    out = static_cast<T>(v);
    return true;
  }
  // An 8-bit enumeration code below `limit`.
  template <class T>
  [[gnu::always_inline]] bool code(T& out, std::uint8_t limit) {
    const std::uint8_t* at = p_;
    std::uint64_t v = 0;
    if (!number(v, 8)) return false;
    if (v >= limit) {
      p_ = at;
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  [[gnu::always_inline]] bool flag(bool& out) {
    if (p_ == end_ || (*p_ != 0xC0 && *p_ != 0xC1)) return false;
    out = *p_++ == 0xC1;
    return true;
  }
  // An optional number: none, or some and the number.
  template <class T>
  [[gnu::always_inline]] bool optional_number(std::optional<T>& out, int width) {
    if (p_ == end_) return false;
    if (*p_ == 0x80) {
      ++p_;
      out.reset();
      return true;
    }
    if (*p_ != 0x81) return false;
    ++p_;
    std::uint64_t v = 0;
    if (!number(v, width)) {
      --p_;
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  [[gnu::always_inline]] bool optional_int32(std::optional<std::int32_t>& out) {
    std::optional<std::uint32_t> v;
    if (!optional_number(v, 32)) return false;
    if (v) {
      out = unzigzag32(*v);
    } else {
      out.reset();
    }
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// The untagged compact form inside a packed payload: plain LEB128 numbers,
// byte booleans, length-prefixed byte strings. Reads past the end fail with
// "Reader out of bounds".
class PackedReader : public ByteCursor, public NumberForms<PackedReader> {
 public:
  PackedReader(const std::uint8_t* data, std::size_t size) : ByteCursor({data, size}) {}

  bool number(std::uint64_t& out, int width) {
    return leb128(out, leb128_max_bytes(width), width, MissingByte::OutOfBounds);
  }
  bool boolean(bool& out);
  bool bytes(std::string& out);
};

// The "Bad boolean byte 0x02" message of a byte boolean.
std::string bad_boolean_byte(std::uint8_t byte);

}  // namespace tarvex::archive

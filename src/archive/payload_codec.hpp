// The fixed-width little-endian primitives of the untagged archive layouts:
// raw4, the legacy payload, and the canonical and derived sections of
// archive 1.x.
//
// `PayloadReader` is a cursor over one payload. Every read checks that its
// bytes exist (else `UnexpectedEof`), bool and presence bytes must be 0 or 1,
// texts are at most 10,000,000 bytes of UTF-8, and every count is bounded:
// at most 1,000,000 and at most the unread bytes divided by the smallest
// size of one element, tested before anything is reserved. A read returns
// false with its `PickleError` kept; the reader is not used after a failure.
//
// `PayloadWriter` writes the same primitives for the canonical writers. It
// keeps the first failure it meets, goes on writing, and reports that
// failure instead of the bytes at the end.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/wire_codec.hpp"
#include "core/rings/ring_info.hpp"
#include "archive/pickle_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/groups.hpp"
#include "model/property_value.hpp"

namespace tarvex::archive {

using errors::PickleError;

inline constexpr std::uint64_t kPayloadCountLimit = 1'000'000;
inline constexpr std::uint64_t kPayloadTextLimit = 10'000'000;

class PayloadReader {
 public:
  explicit PayloadReader(std::span<const std::uint8_t> data) : data_(data) {}

  [[nodiscard]] std::size_t remaining() const { return data_.size() - pos_; }
  [[nodiscard]] const PickleError& error() const { return *error_; }
  [[nodiscard]] PickleError take_error() { return std::move(*error_); }
  bool fail(PickleError error) {
    error_.emplace(std::move(error));
    return false;
  }
  bool eof() { return fail(PickleError::UnexpectedEof{}); }

  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (remaining() < n) return eof();
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool u8(std::uint8_t& out) {
    if (remaining() < 1) return eof();
    out = data_[pos_++];
    return true;
  }
  bool i8(std::int8_t& out) {
    std::uint8_t b = 0;
    if (!u8(b)) return false;
    out = static_cast<std::int8_t>(b);
    return true;
  }
  bool u16(std::uint16_t& out) { return fixed(out); }
  bool u32(std::uint32_t& out) { return fixed(out); }
  bool u64(std::uint64_t& out) { return fixed(out); }
  bool i32(std::int32_t& out) {
    std::uint32_t v = 0;
    if (!u32(v)) return false;
    out = static_cast<std::int32_t>(v);
    return true;
  }
  bool f64(double& out) { return read_f64(*this, out); }
  // A byte that must be 0 or 1; also every presence byte.
  bool flag(bool& out);
  // A byte that must be below `limit`, else InvalidEnumValue of `type`.
  bool code(std::uint8_t& out, std::uint8_t limit, std::string_view type);

  // u32 length, at most 10,000,000 (tested before the bytes are), the bytes,
  // which must be UTF-8.
  bool text(std::string& out);
  bool optional_text(std::optional<std::string>& out);
  // A u32 count, at most 1,000,000 and at most the unread bytes divided by
  // `element_size`.
  bool bounded_count(std::uint32_t& out, std::size_t element_size);
  // A bounded count (element size 1) that must equal `expected`.
  bool exact_count(std::uint64_t expected);

  // A presence byte, then the number when present.
  template <class T>
  bool optional_number(std::optional<T>& out) {
    out.reset();
    bool present = false;
    if (!flag(present)) return false;
    if (!present) return true;
    T v = 0;
    if (!fixed(v)) return false;
    out = v;
    return true;
  }
  // An optional u32 taken as its signed bit pattern.
  bool optional_i32(std::optional<std::int32_t>& out) {
    std::optional<std::uint32_t> v;
    if (!optional_number(v)) return false;
    out.reset();
    if (v) out = static_cast<std::int32_t>(*v);
    return true;
  }
  // An optional text the model keeps as a plain text (absent: empty).
  bool text_or_empty(std::string& out) {
    std::optional<std::string> value;
    if (!optional_text(value)) return false;
    out = value ? std::move(*value) : std::string();
    return true;
  }
  // A count bounded with `element_size`, then that many texts.
  bool text_list(std::vector<std::string>& out, std::size_t element_size);

 private:
  template <class T>
  bool fixed(T& out) {
    if (remaining() < sizeof(T)) return eof();
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      value |= static_cast<T>(static_cast<T>(data_[pos_ + i]) << (8 * i));
    }
    pos_ += sizeof(T);
    out = value;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::optional<PickleError> error_;
};

class PayloadWriter {
 public:
  std::vector<std::uint8_t> out;
  std::optional<PickleError> first_error;

  void record(PickleError error) {
    if (!first_error) first_error.emplace(std::move(error));
  }

  void u8(std::uint8_t v) { out.push_back(v); }
  void flag(bool v) { out.push_back(v ? 1 : 0); }
  void u16(std::uint16_t v) { fixed(v); }
  void u32(std::uint32_t v) { fixed(v); }
  void u64(std::uint64_t v) { fixed(v); }
  void f64(double v) { fixed(std::bit_cast<std::uint64_t>(v)); }

  // A count or index as u32; a value beyond it is recorded and not written.
  void legacy_u32(std::uint64_t v);
  // A list's count: beyond 1,000,000 is recorded (and still written), then
  // as `legacy_u32`.
  void count(std::uint64_t n);
  // u32 length and the bytes of a UTF-8 text of at most 10,000,000 bytes;
  // a refused text is recorded and not written.
  void checked_text(std::string_view text);
  // The same without the UTF-8 test.
  void text(std::string_view text);
  void optional_text(const std::optional<std::string>& value);
  // An empty-key check, then the text.
  void key_text(std::string_view key);

 private:
  template <class T>
  void fixed(T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
  }
};

// ---- property values of raw4 (seven kinds) ----------------------------------------

// Code byte (the archive `Value` numbering) and payload.
bool read_native_property_value(PayloadReader& r, model::PropertyValue& out);
void write_native_property_value(PayloadWriter& w, const model::PropertyValue& value);

// ---- fields that raw4 and the legacy payload lay out alike -----------------------

// The atom fields from the chiral tag to the explicit hydrogen count.
bool read_atom_stereo_fields(PayloadReader& r, model::AtomProperties& body);
// A substance group's optional data field: its seven texts and its values,
// whose count is bounded with `value_size`.
bool read_sgroup_data(PayloadReader& r, std::optional<model::SGroupData>& out,
                      std::size_t value_size);
// The optional field position and the tag that end a group's display.
bool read_sgroup_display_tail(PayloadReader& r, model::SGroupDisplay& display);
// The expansion state, class name and component number of a group.
bool read_sgroup_class_fields(PayloadReader& r, model::SubstanceGroup& group);

// How a writer puts its texts: the legacy payload refuses a text that is not
// UTF-8 (`checked_text`), raw4 writes texts as held (`text`).
enum class TextForm : std::uint8_t { AsHeld, CheckedUtf8 };

// The atom fields from the chiral tag to the explicit hydrogen count.
void write_atom_stereo_fields(PayloadWriter& w, const model::AtomProperties& body);
// The optional field position and the tag that end a group's display.
void write_sgroup_display_tail(PayloadWriter& w, const model::SGroupDisplay& display,
                               TextForm form);
// The seven texts of a group's data field, each absent when empty.
void write_sgroup_data_texts(PayloadWriter& w, const model::SGroupData& data, TextForm form);
// The expansion state, class name and component number of a group.
void write_sgroup_class_fields(PayloadWriter& w, const model::SubstanceGroup& group, TextForm form);
// A bond's order, stereo and direction codes and its aromatic and
// conjugated flags.
void write_bond_kind_fields(PayloadWriter& w, const model::Bond& bond);
// The x, y and z of every point.
void write_points(PayloadWriter& w, std::span<const std::array<double, 3>> points);

// A count bounded with `element_size`, then that many rows read by `row`.
template <class T, class Row>
bool read_rows(PayloadReader& r, std::vector<T>& out, std::size_t element_size, Row&& row) {
  std::uint32_t count = 0;
  if (!r.bounded_count(count, element_size)) return false;
  out.reserve(reserve_cap(count, sizeof(T)));
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!row(out.emplace_back())) return false;
  }
  return true;
}

// ---- ring-information records ------------------------------------------------------

// The record body against `atom_count` atoms and `bond_count` bonds: the
// initialised flag, the find type, the four index tables, the relevant cycle
// count, the fused-ring matrix and the fused-bond counts; rebuilt into ring
// information by the ring model, whose refusal is InvalidArchive.
bool read_ring_info_body(PayloadReader& r, std::uint64_t atom_count, std::uint64_t bond_count,
                         core::RingInfo& out);
// Writes the body; a number beyond 32 bits fails at once.
std::optional<PickleError> write_ring_info_body(PayloadWriter& w, const core::RingInfo& info);

}  // namespace tarvex::archive

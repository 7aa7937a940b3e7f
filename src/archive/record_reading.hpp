// The reading rules that the record readers of both codecs share, written once
// over the reader type: record frames, field checks, lists with bounded
// reservation, fixed-length number tuples, pairs, property values and tagged
// enumerations. Where the codecs differ (a field number the record does not
// define, a short or long tuple, the form of a `Value` or of a tagged
// enumeration) an overload per reader type says how.
//
// Every function returns false on failure, with the message kept in the
// reader. Internal to the archive readers.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "archive/storage_codec.hpp"
#include "archive/wire_codec.hpp"
#include "model/property_value.hpp"

namespace tarvex::archive::reading {

inline std::string expected_tag(std::string_view type, std::uint64_t id) {
  return "Type " + std::string(type) + " expected tag " + std::to_string(id);
}
inline std::string invalid_variant(std::string_view type, std::uint64_t code) {
  return "Type " + std::string(type) + " received invalid variant tag " + std::to_string(code);
}
inline std::string unknown_field_text(std::string_view type, std::uint64_t id) {
  return "Type " + std::string(type) + " is missing invalid field tag " + std::to_string(id);
}
inline constexpr std::string_view kUndecodedEntries =
    "Caller did not decode all available map entries";

// A field number the record does not define: skipped in the wire codec,
// refused in the storage codec.
inline bool unknown_field(WireReader& r, std::string_view, std::uint32_t) { return r.skip(); }
inline bool unknown_field(StorageReader& r, std::string_view type, std::uint32_t id) {
  return r.fail(unknown_field_text(type, id));
}

// The first required field not seen, in ascending field order.
template <class R>
bool check_fields(R& r, std::string_view type, std::uint64_t seen, std::uint64_t required) {
  const std::uint64_t missing = required & ~seen;
  if (missing == 0) return true;
  return r.fail(expected_tag(type, static_cast<std::uint64_t>(std::countr_zero(missing))));
}

constexpr std::uint64_t all_fields(unsigned count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The entries of a record whose frame has been read and entered: `fields`
// entries still to read, the fields in `seen` already read; `field(id)`
// reads each value or steps over an unknown id; then the required-field
// check, and the level is left.
template <class R, class Field>
bool read_record_rest(R& r, std::string_view type, std::uint64_t required, std::uint64_t fields,
                      std::uint64_t seen, Field&& field) {
  for (std::uint64_t i = 0; i < fields; ++i) {
    std::uint32_t id = 0;
    if (!r.u32(id)) return false;
    bool known = false;
    if (!field(id, known)) return false;
    if (known) {
      if (id < 64) seen |= std::uint64_t{1} << id;
    } else if (!unknown_field(r, type, id)) {
      return false;
    }
  }
  if (!check_fields(r, type, seen, required)) return false;
  r.leave();
  return true;
}

// A record: its frame, then every entry as `read_record_rest` reads them.
template <class R, class Field>
bool read_record(R& r, std::string_view type, std::uint64_t required, Field&& field) {
  std::uint64_t fields = 0;
  if (!r.record(fields)) return false;
  if (!r.enter()) return false;
  return read_record_rest(r, type, required, fields, 0, field);
}

// A list: its count, one level, then `item()` per element; at most a
// mebibyte of `element_size`-byte elements is reserved in advance.
template <class R, class T, class Item>
bool read_list(R& r, std::vector<T>& out, Item&& item) {
  std::uint64_t count = 0;
  if (!r.list(count)) return false;
  if (!r.enter()) return false;
  out.clear();
  out.reserve(reserve_cap(count, sizeof(T)));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!item(out.emplace_back())) return false;
  }
  r.leave();
  return true;
}

template <class R>
bool read_u64_list(R& r, std::vector<std::uint64_t>& out) {
  return read_list(r, out, [&](std::uint64_t& v) { return r.u64(v); });
}

// In the wire codec a short list of numbers below 63 (a ring row, a
// membership row, a valence row) is a run of one-byte tags: when the list
// is one, it is taken in one pass, each number through `convert`, and true
// is returned; otherwise nothing is read.
template <class T, class Convert>
bool read_short_run(WireReader& r, std::vector<T>& out, Convert convert) {
  const std::uint8_t* p = r.position();
  const std::size_t available = r.remaining();
  if (available == 0 || *p < 0x80 || *p >= 0xBF || r.depth() >= WireReader::kDepthLimit) {
    return false;
  }
  const std::size_t n = *p & 0x3F;
  if (n >= available ||
      !std::all_of(p + 1, p + 1 + n, [](std::uint8_t b) { return b >= 0xC0 && b != 0xFF; })) {
    return false;
  }
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = convert(static_cast<std::uint32_t>(p[1 + i] & 0x3F));
  r.advance(n + 1);
  return true;
}

inline bool read_u64_list(WireReader& r, std::vector<std::uint64_t>& out) {
  return read_short_run(r, out, [](std::uint32_t v) { return std::uint64_t{v}; }) ||
         read_list(r, out, [&](std::uint64_t& v) { return r.u64(v); });
}

template <class R>
bool read_u64_rows(R& r, std::vector<std::vector<std::uint64_t>>& out) {
  return read_list(r, out, [&](std::vector<std::uint64_t>& row) { return read_u64_list(r, row); });
}

template <class R>
bool read_flag_list(R& r, std::vector<bool>& out) {
  std::uint64_t count = 0;
  if (!r.list(count)) return false;
  if (!r.enter()) return false;
  out.clear();
  out.reserve(reserve_cap(count, 1));
  for (std::uint64_t i = 0; i < count; ++i) {
    bool v = false;
    if (!r.flag(v)) return false;
    out.push_back(v);
  }
  r.leave();
  return true;
}

// A fixed-length tuple of `k` numbers of 64 bits.
template <class R, std::size_t K>
bool read_fixed(R& r, std::array<std::uint64_t, K>& out) {
  std::uint64_t count = 0;
  if (!r.list(count)) return false;
  if (!r.enter()) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    if (!r.u64(v)) return false;
    if (i >= K) return r.fail("Out of capacity when constructing array");
    out[i] = v;
  }
  if (count < K) {
    return r.fail("Array with length " + std::to_string(count) + " does not have the expected " +
                  std::to_string(K) + " number of elements");
  }
  r.leave();
  return true;
}

// A fixed-length tuple of `K` values read by `item(index)`; an index of K or
// more is read into the tuple's spare slot and then refused.
template <class R, class Item>
bool read_fixed_items(R& r, std::size_t k, Item&& item) {
  std::uint64_t count = 0;
  if (!r.list(count)) return false;
  if (!r.enter()) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!item(i < k ? static_cast<std::size_t>(i) : k)) return false;
    if (i >= k) return r.fail("Out of capacity when constructing array");
  }
  if (count < k) {
    return r.fail("Array with length " + std::to_string(count) + " does not have the expected " +
                  std::to_string(k) + " number of elements");
  }
  r.leave();
  return true;
}

template <class R, std::size_t K>
bool read_point(R& r, std::array<double, K>& out) {
  std::array<std::uint64_t, K> bits{};
  bool read = false;
  if constexpr (std::is_same_v<R, WireReader>) read = r.short_number_tuple(bits.data(), K);
  if (!read && !read_fixed(r, bits)) return false;
  for (std::size_t i = 0; i < K; ++i) out[i] = std::bit_cast<double>(bits[i]);
  return true;
}

// Reads an option marker and, when present, `value()` inside one level.
template <class R, class Value>
bool read_optional(R& r, bool& present, Value&& value) {
  if (!r.option(present)) return false;
  if (!present) return true;
  if (!r.enter()) return false;
  if (!value()) return false;
  r.leave();
  return true;
}

// ---- tuples of two values -------------------------------------------------------------

inline bool tuple_short(WireReader& r) { return r.fail("No more tuple elements to decode"); }
inline bool tuple_short(StorageReader& r) { return r.fail("No remaining elements"); }
inline bool tuple_rest(WireReader& r, std::uint64_t extra) {
  for (std::uint64_t i = 0; i < extra; ++i) {
    if (!r.skip()) return false;
  }
  return true;
}
inline bool tuple_rest(StorageReader& r, std::uint64_t extra) {
  return extra == 0 || r.fail(std::string(kUndecodedEntries));
}

template <class R, class First, class Second>
bool read_pair(R& r, First&& first, Second&& second) {
  std::uint64_t count = 0;
  if (!r.list(count)) return false;
  if (!r.enter()) return false;
  if (count == 0) return tuple_short(r);
  if (!first()) return false;
  if (count == 1) return tuple_short(r);
  if (!second()) return false;
  if (!tuple_rest(r, count - 2)) return false;
  r.leave();
  return true;
}

template <class R>
bool read_text_pairs(R& r, std::vector<std::pair<std::string, std::string>>& out) {
  return read_list(r, out, [&](std::pair<std::string, std::string>& pair) {
    return read_pair(
        r, [&] { return r.byte_text(pair.first); }, [&] { return r.byte_text(pair.second); });
  });
}

// ---- codec-specific values ----------------------------------------------------------------

// The last text or list value a wire reader decoded, with the payload bytes
// it came from: the rows of one section repeat such values (every atom of a
// perceived molecule lists the same computed keys), and a repeat shares the
// value instead of building it again.
struct WireValueReuse {
  std::uint8_t variant = 0;
  std::span<const std::uint8_t> payload;
  model::PropertyValue value;
};

// One archive `Value`, converted to the model kind of the same name.
// `reuse`, when given, is consulted and updated for the kinds that own
// memory; it must not outlive the bytes being read.
bool property_value(WireReader& r, model::PropertyValue& out, WireValueReuse* reuse = nullptr);
bool property_value(StorageReader& r, model::PropertyValue& out);

// A tagged enumeration whose members 0 to `last - 1` carry nothing and whose
// member `last` carries a text.
bool tagged_enum(WireReader& r, std::string_view type, std::uint8_t last, std::uint8_t& code,
                 std::string& text);
bool tagged_enum(StorageReader& r, std::string_view type, std::uint8_t last, std::uint8_t& code,
                 std::string& text);

}  // namespace tarvex::archive::reading

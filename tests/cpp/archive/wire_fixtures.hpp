// Archive 2 fixtures written value by value in the wire codec: records from
// (field, value bytes) pairs, default atom and bond records whose fields a
// test replaces or leaves out, and the container around the three sections.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/wire_codec.hpp"
#include "byte_builder.hpp"

namespace tarvex::archive::testing {

using Bytes = std::vector<std::uint8_t>;
using Fields = std::map<unsigned, Bytes>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Runs a single value through the real writer into a fresh buffer, so the bytes can be stored in a
// field and placed later.
inline Bytes number(std::uint64_t v) {
  Bytes out;
  WireWriter(out).number(v);
  return out;
}

inline Bytes text(std::string_view t) {
  Bytes out;
  WireWriter(out).byte_text(t);
  return out;
}

// Items must already be encoded: only their count is written ahead of them, so an empty list still
// yields a count of zero. Use cat to join bytes without a count.
inline Bytes seq(const std::vector<Bytes>& items) {
  Bytes out;
  WireWriter(out).sequence(items.size());
  for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// A present optional is the byte 0x81 followed by the value; an absent one is kNone, the single
// byte 0x80.
inline Bytes some(const Bytes& value) { return cat({{0x81}, value}); }
inline const Bytes kNone = {0x80};

// A record of the given fields in ascending field order.
inline Bytes record(const Fields& fields) {
  Bytes out;
  // The count comes from the map itself, so a field that with() erased is missing from both the
  // count and the body, and the record stays well formed.
  WireWriter(out).record(fields.size());
  for (const auto& [key, value] : fields) {
    const Bytes k = number(key);
    out.insert(out.end(), k.begin(), k.end());
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

// Applies replacements (a value) and removals (nullopt) to default fields.
inline Fields with(Fields fields, const std::map<unsigned, std::optional<Bytes>>& changes) {
  for (const auto& [key, value] : changes) {
    if (value) {
      fields[key] = *value;
    } else {
      fields.erase(key);
    }
  }
  return fields;
}

inline Fields carbon_fields() {
  Fields f;
  for (unsigned k = 0; k < 20; ++k) f[k] = {0xC0};
  f[0] = {0xC6};
  // These fields default to an absent optional, so a test that fills one passes some(value) rather
  // than the bare value.
  for (const unsigned k : {2u, 4u, 6u, 7u, 11u, 15u, 16u, 18u, 19u}) f[k] = kNone;
  return f;
}

inline Bytes atom(const std::map<unsigned, std::optional<Bytes>>& changes = {}) {
  return record(with(carbon_fields(), changes));
}

// Changes are applied last, so an entry for field 0 or 1 overrides begin or end.
inline Bytes bond(std::uint64_t begin, std::uint64_t end,
                  const std::map<unsigned, std::optional<Bytes>>& changes = {}) {
  Fields f;
  for (unsigned k = 0; k < 11; ++k) f[k] = {0xC0};
  f[0] = number(begin);
  f[1] = number(end);
  f[2] = {0xC1};
  f[7] = kNone;
  f[9] = kNone;
  return record(with(f, changes));
}

// A property row (key, Value, computed flag).
inline Bytes property_row(std::string_view key, const Bytes& value, bool computed = false) {
  return record({{0, text(key)}, {1, value}, {2, {static_cast<std::uint8_t>(computed ? 0xC1 : 0xC0)}}});
}
inline Bytes int_value(std::int32_t v) {
  Bytes out;
  WireWriter w(out);
  w.sequence(2);
  w.number(1);
  // The payload is built apart because its length is written before it. Zigzag keeps small values
  // of either sign short: 7 becomes 14 and takes one byte, while 100000 becomes 200000 and takes
  // three.
  Bytes payload;
  append_leb128(payload, zigzag32(v));
  w.prefixed(std::span<const std::uint8_t>(payload));
  return out;
}
inline Bytes string_value(std::string_view t) {
  // Written by hand in the shape int_value gets from the writer: two items, a number, then a
  // prefixed payload holding the text's own length and bytes. The text must stay below 63 bytes,
  // or the payload length runs into the 0x40 bit. "_CIPRank", 8 bytes, gives 0x49 and 0x08.
  Bytes out{0x82, 0xC0, static_cast<std::uint8_t>(0x40 | (t.size() + 1)),
            static_cast<std::uint8_t>(t.size())};
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

// Each entry is one encoded value; a list left empty becomes an empty sequence, not a missing
// field.
struct StateFields {
  std::vector<Bytes> atoms = {};
  std::vector<Bytes> bonds = {};
  std::vector<Bytes> conformers_2d = {};
  std::vector<Bytes> conformers_3d = {};
  std::vector<Bytes> groups = {};
  std::vector<Bytes> stereo = {};
  std::vector<Bytes> properties = {};
  std::vector<Bytes> sdf_fields = {};
};

inline Bytes molecule_state(const StateFields& s,
                            const std::map<unsigned, std::optional<Bytes>>& changes = {}) {
  Fields f = {{0, seq(s.atoms)},        {1, seq(s.bonds)},  {2, seq(s.conformers_2d)},
              {3, seq(s.conformers_3d)}, {4, kNone},         {5, kNone},
              {6, seq(s.groups)},        {7, seq(s.stereo)}, {8, kNone},
              {9, seq(s.properties)},    {10, seq(s.sdf_fields)}, {11, seq({})}};
  return record(with(f, changes));
}

inline Bytes derived_state(std::uint64_t validity = 0, const Bytes& primary = kNone,
                           const Bytes& secondary = kNone, const Bytes& valence = kNone) {
  return record({{0, number(validity)}, {1, primary}, {2, secondary}, {3, valence}});
}

inline Bytes wire_metadata(std::string_view codec = "tx-wire-v1", std::uint64_t a = 1,
                           std::uint64_t b = 1) {
  Bytes out;
  WireWriter w(out);
  // The count is fixed here and must match the four key and value pairs below.
  w.record(4);
  w.key(0);
  w.prefixed(std::string_view("0.5.1-rc.2"));
  w.key(1);
  w.prefixed(codec);
  w.key(2);
  w.number(a);
  w.key(3);
  w.number(b);
  return out;
}

// One codec number goes to all three sections and is independent of the codec name in the
// metadata, so a test can make the two disagree.
inline Bytes archive2(const Bytes& state, const Bytes& derived, const Bytes& metadata = wire_metadata(),
                      std::uint8_t codec = 3) {
  return container("NIVLAR", 2, 0,
                   {{1, 1, 1, codec, metadata}, {2, 1, 1, codec, state}, {3, 1, 1, codec, derived}});
}

}  // namespace tarvex::archive::testing

// Writing archive fixtures byte by byte from the documented layouts, and the
// decoded state of a molecule value.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/decoded_state.hpp"

namespace tarvex::archive::testing {

// Little-endian fixed-width fields, texts as a u32 length and the bytes.
struct ByteBuilder {
  std::vector<std::uint8_t> out;

  ByteBuilder& u8(std::uint8_t v) {
    out.push_back(v);
    return *this;
  }
  ByteBuilder& u16(std::uint16_t v) { return fixed(v, 2); }
  ByteBuilder& u32(std::uint32_t v) { return fixed(v, 4); }
  ByteBuilder& u64(std::uint64_t v) { return fixed(v, 8); }
  ByteBuilder& f64(double v) { return fixed(std::bit_cast<std::uint64_t>(v), 8); }
  ByteBuilder& text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
    return *this;
  }
  ByteBuilder& raw(std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ByteBuilder& zeros(std::size_t n) {
    out.insert(out.end(), n, 0);
    return *this;
  }

 private:
  ByteBuilder& fixed(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
};

// A container: magic, version, sections (id, version, flags, codec, payload).
struct SectionSpec {
  std::uint16_t id;
  std::uint16_t version;
  std::uint8_t flags;
  std::uint8_t codec;
  std::vector<std::uint8_t> payload;
};

inline std::vector<std::uint8_t> container(std::string_view magic, std::uint16_t major,
                                           std::uint16_t minor,
                                           const std::vector<SectionSpec>& sections) {
  ByteBuilder b;
  for (const char c : magic) b.u8(static_cast<std::uint8_t>(c));
  while (b.out.size() < 8) b.u8(0);
  b.u16(major).u16(minor).u16(static_cast<std::uint16_t>(sections.size()));
  for (const SectionSpec& s : sections) {
    b.u16(s.id).u16(s.version).u8(s.flags).u8(s.codec).u32(static_cast<std::uint32_t>(s.payload.size()));
    b.raw(s.payload);
  }
  return b.out;
}

// The decoded state of a molecule value: its blocks, its derived cache, no
// explicit validity bits.
inline DecodedMoleculeState decoded_from(const ops::Molecule& m) {
  DecodedMoleculeState state;
  state.topology = m.topology();
  state.coordinates = m.coordinates();
  state.properties = m.properties();
  const ops::DerivedCache& derived = m.derived();
  if (derived.ring_info) state.derived.primary_rings = *derived.ring_info;
  if (derived.ring_families) state.derived.secondary_rings = *derived.ring_families;
  state.derived.valence = derived.valence_cache;
  state.derived.legacy_flag_a = (derived.validity & 0x08) != 0;
  state.derived.legacy_flag_b = (derived.validity & 0x10) != 0;
  return state;
}

}  // namespace tarvex::archive::testing

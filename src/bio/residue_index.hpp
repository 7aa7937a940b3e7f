// The residues a reader has opened so far, found again by chain and
// address: structure files may return to a residue after others (atoms of
// one residue written apart, waters after the polymer), and a reader that
// searched its chain's residues one by one for every new address would take
// time quadratic in the chain's length. Readers compare an atom's address
// with the previous atom's first and ask the index only when it differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bio/source_ids.hpp"

namespace tarvex::bio {

struct ResidueKey {
  std::uint64_t number_and_code = 0;
  std::uint64_t name_and_segment = 0;
  friend bool operator==(const ResidueKey&, const ResidueKey&) = default;
};

struct ResidueKeyHash {
  std::size_t operator()(const ResidueKey& k) const {
    return std::hash<std::uint64_t>{}(k.number_and_code * 0x9E3779B97F4A7C15ull ^ k.name_and_segment);
  }
};

// The key under which residue_address_eq holds exactly when keys are equal.
inline ResidueKey residue_key(const ResidueAddress& a) {
  ResidueKey key;
  const std::uint64_t number = a.sequence_number ? static_cast<std::uint32_t>(*a.sequence_number) : 0;
  key.number_and_code = number | (std::uint64_t{a.sequence_number.has_value()} << 32) |
                        (std::uint64_t{static_cast<std::uint8_t>(a.insertion_code.value_or(0) & ~0x20)} << 33) |
                        (std::uint64_t{a.name.len} << 41);
  std::uint64_t name = 0, segment = 0;
  for (int i = 0; i < 4; ++i) name |= std::uint64_t{a.name.bytes[i]} << (8 * i);
  const std::string_view seg = a.segment.text();
  for (std::size_t i = 0; i < seg.size(); ++i) segment |= std::uint64_t{static_cast<std::uint8_t>(seg[i])} << (8 * i);
  key.name_and_segment = name | (segment << 32);
  return key;
}

// The residues seen so far by (chain serial, residue key): open addressing
// in one table that doubles, so a new residue costs no allocation of its own.
class ResidueIndex {
 public:
  // The position of the residue in its chain, or nothing.
  [[nodiscard]] std::optional<std::uint32_t> find(std::uint32_t chain, const ResidueKey& key) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = slot_of(chain, key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return std::nullopt;
      if (slot.chain == chain && slot.key == key) return slot.position;
    }
  }
  void insert(std::uint32_t chain, const ResidueKey& key, std::uint32_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(Slot{key, chain, position, true});
    ++count_;
  }

 private:
  struct Slot {
    ResidueKey key;
    std::uint32_t chain = 0;
    std::uint32_t position = 0;
    bool used = false;
  };
  [[nodiscard]] std::size_t slot_of(std::uint32_t chain, const ResidueKey& key) const {
    const std::uint64_t h = (ResidueKeyHash{}(key) ^ chain) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  void place(const Slot& slot) {
    std::size_t i = slot_of(slot.chain, slot.key);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.used) place(slot);
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace tarvex::bio

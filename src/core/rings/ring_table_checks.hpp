// The checks a ring record's tables must pass before a record is rebuilt
// from them: consistent table lengths and row sizes, atom and bond indices
// within the given extents, a square symmetric fused-ring matrix with a
// false diagonal, fused-bond counts within their rings. `Tables` is a stored
// record or a ring record (anything with those fields, rows of either form).
// The first failure is one fixed text ("ring atom index out of range", ...);
// the archive reader and writer give the same texts as the ring model.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/rings/ring_info.hpp"

namespace tarvex::core {

template <class Tables>
std::optional<std::string_view> check_ring_tables(const Tables& stored, std::uint64_t atom_extent,
                                                  std::uint64_t bond_extent) {
  if (!stored.initialized) {
    const bool empty = stored.find_type == RingFindType::NotSearched && stored.atom_rings.empty() &&
                       stored.bond_rings.empty() && stored.atom_ring_families.empty() &&
                       stored.bond_ring_families.empty() && !stored.relevant_cycle_count &&
                       stored.fused_rings.empty() && stored.num_fused_bonds.empty();
    if (!empty) return "uninitialized ring state contains materialized data";
    return std::nullopt;
  }
  if (stored.atom_rings.size() != stored.bond_rings.size()) {
    return "ring atom/bond table length mismatch";
  }
  if (stored.atom_ring_families.size() != stored.bond_ring_families.size()) {
    return "ring-family atom/bond table length mismatch";
  }
  for (std::size_t ring = 0; ring < stored.atom_rings.size(); ++ring) {
    const auto& atoms = stored.atom_rings[ring];
    const auto& bonds = stored.bond_rings[ring];
    if (atoms.size() != bonds.size()) return "ring atom/bond size mismatch";
    for (const std::uint64_t atom : atoms) {
      if (atom >= atom_extent) return "ring atom index out of range";
    }
    for (const std::uint64_t bond : bonds) {
      if (bond >= bond_extent) return "ring bond index out of range";
    }
  }
  for (std::size_t family = 0; family < stored.atom_ring_families.size(); ++family) {
    for (const std::uint64_t atom : stored.atom_ring_families[family]) {
      if (atom >= atom_extent) return "ring-family atom index out of range";
    }
    for (const std::uint64_t bond : stored.bond_ring_families[family]) {
      if (bond >= bond_extent) return "ring-family bond index out of range";
    }
  }
  const std::size_t rings = stored.atom_rings.size();
  if (!stored.fused_rings.empty()) {
    const bool square = stored.fused_rings.size() == rings &&
                        std::ranges::all_of(stored.fused_rings,
                                            [&](const auto& row) { return row.size() == rings; });
    if (!square) return "fused-ring matrix dimensions do not match ring count";
    for (std::size_t i = 0; i < rings; ++i) {
      if (stored.fused_rings[i][i]) return "fused-ring matrix diagonal must be false";
      for (std::size_t j = i + 1; j < rings; ++j) {
        if (stored.fused_rings[i][j] != stored.fused_rings[j][i]) {
          return "fused-ring matrix must be symmetric";
        }
      }
    }
  }
  if (!stored.num_fused_bonds.empty()) {
    if (stored.num_fused_bonds.size() != rings) {
      return "fused-bond count length does not match ring count";
    }
    for (std::size_t i = 0; i < rings; ++i) {
      if (stored.num_fused_bonds[i] > stored.bond_rings[i].size()) {
        return "fused-bond count exceeds ring size";
      }
    }
  }
  return std::nullopt;
}

}  // namespace tarvex::core

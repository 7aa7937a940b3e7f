// Ring information for callers that cannot run ring perception on the
// molecule at hand: a RingInfo built from given rings, a fresh symmetrized
// SSSR bundled with a value the caller hands over, and rings sorted by size.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "core/graph/source_order_sort.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/ring_errors.hpp"

namespace tarvex::core {

// A RingInfo of find type NotSearched holding the given rings in order
// (ring i gets id i). Every ring is checked before anything is built: the
// two tables must be as long as each other, each ring's atom and bond lists
// too, and every index must be an atom or bond of the counts given.
std::expected<RingInfo, errors::RingInfoError> ring_info_from_rings(
    std::uint64_t atom_count, std::uint64_t bond_count,
    const std::vector<std::vector<std::uint64_t>>& atom_rings,
    const std::vector<std::vector<std::uint64_t>>& bond_rings);

// A fresh symmetrized-SSSR RingInfo and the caller's value, moved in
// unchanged.
template <class Carried>
struct SymmSssrRingState {
  RingInfo ring_info;
  Carried carried;
};

// Computes a new ring decomposition (the record is fresh) with dative bonds
// left out of rings, like every other caller; on failure the carried value
// is dropped.
template <class Carried>
std::expected<SymmSssrRingState<Carried>, errors::RingInfoError> new_symm_sssr_ring_state(
    const RingGraphView& view, Carried carried) {
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, view.atom_count, view.bonds.size());
  if (auto found = find_symmetrized_sssr(view, info, true, false); !found) {
    return std::unexpected(std::move(found.error()));
  }
  return SymmSssrRingState<Carried>{std::move(info), std::move(carried)};
}

// Longest first; rings of equal size keep input order up to 16 rings and
// follow the source-order sort beyond.
void sort_rings_by_size_desc(std::vector<std::vector<std::uint64_t>>& rings);

}  // namespace tarvex::core

/*
 * Checks caller-supplied ring tables in one pass and fills a RingInfo from them in a second, and
 * separately orders ring lists by length.
 */
#include "core/graph/ring_tables.hpp"

#include <span>

namespace tarvex::core {

std::expected<RingInfo, errors::RingInfoError> ring_info_from_rings(
    std::uint64_t atom_count, std::uint64_t bond_count,
    const std::vector<std::vector<std::uint64_t>>& atom_rings,
    const std::vector<std::vector<std::uint64_t>>& bond_rings) {
  using errors::RingInfoError;
  // The loops below index both tables with one counter bounded by atom_rings, so unequal lengths
  // must be turned away first.
  if (atom_rings.size() != bond_rings.size()) {
    return std::unexpected(RingInfoError::Value{"ring atom/bond table length mismatch"});
  }
  for (std::size_t ring = 0; ring < atom_rings.size(); ++ring) {
    if (atom_rings[ring].size() != bond_rings[ring].size()) {
      return std::unexpected(RingInfoError::Value{"length mismatch"});
    }
    for (const std::uint64_t atom : atom_rings[ring]) {
      if (atom >= atom_count) return std::unexpected(RingInfoError::RingAtomOutOfRange{atom, atom_count});
    }
    for (const std::uint64_t bond : bond_rings[ring]) {
      if (bond >= bond_count) return std::unexpected(RingInfoError::RingBondOutOfRange{bond, bond_count});
    }
  }
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, atom_count, bond_count);
  for (std::size_t ring = 0; ring < atom_rings.size(); ++ring) {
    append_ring_rows(info, atom_rings[ring], bond_rings[ring]);
  }
  rebuild_ring_memberships(info);
  return info;
}

void sort_rings_by_size_desc(std::vector<std::vector<std::uint64_t>>& rings) {
  source_order_sort(std::span(rings), [](const std::vector<std::uint64_t>& a,
                                         const std::vector<std::uint64_t>& b) {
    // The comparison must be strict: with >= two equally long rings would each precede the other,
    // and the sort's unguarded scans could run past the ends of the list. Sizes 5, 6, 6 become 6,
    // 6, 5.
    return a.size() > b.size();
  });
}

}  // namespace tarvex::core

/*
 * Lets one molecule take over another's symmetrized rings by plain copy, but only after the atom,
 * bond and adjacency rows compare equal, since a ring row is only meaningful against the same
 * numbering.
 */
#include "core/rings/ring_adoption.hpp"

namespace tarvex::core {

std::expected<void, TopologyMismatch> adopt_ring_info_if_same_topology(
    const model::TopologyBlock& own, RingInfo& own_rings, const model::TopologyBlock& other,
    const RingInfo* other_rings) {
  if (own.atoms != other.atoms || own.bonds != other.bonds ||
      own.adjacency.offsets != other.adjacency.offsets ||
      own.adjacency.entries != other.adjacency.entries) {
    return std::unexpected(TopologyMismatch{});
  }
  const bool other_has = other_rings != nullptr && other_rings->initialized &&
                         other_rings->find_type == RingFindType::SymmSssr;
  const bool own_has = own_rings.initialized && own_rings.find_type == RingFindType::SymmSssr;
  // Rings of this kind already present are never overwritten.
  if (other_has && !own_has) own_rings = *other_rings;
  return {};
}

}  // namespace tarvex::core

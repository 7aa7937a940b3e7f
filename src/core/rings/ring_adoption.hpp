// Reusing the ring information of a molecule with the same topology.
//
// Two molecule views over one structure (a tautomer view and its source, for
// example) need the same symmetrized SSSR; when the topologies are equal row
// for row, the one that already has it lends it to the other instead of the
// rings being perceived again.
#pragma once

#include <expected>

#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The topologies differ.
struct TopologyMismatch {
  friend bool operator==(const TopologyMismatch&, const TopologyMismatch&) = default;
};

// Compares atom rows, bond rows (stereo atoms and properties included) and
// adjacency. When they are equal and `other_rings` holds initialized
// symmetrized SSSR rings that `own_rings` lacks, `own_rings` becomes a copy.
// On a mismatch nothing changes.
std::expected<void, TopologyMismatch> adopt_ring_info_if_same_topology(
    const model::TopologyBlock& own, RingInfo& own_rings, const model::TopologyBlock& other,
    const RingInfo* other_rings);

}  // namespace tarvex::core

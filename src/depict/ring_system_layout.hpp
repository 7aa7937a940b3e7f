// Ring systems laid out before chains are grown.
//
// Rings that share atoms form a ring system, and each system becomes one
// fragment, drawn in the first of these ways that applies:
//   1. from a template for the whole system (templates on; two or more
//      rings, or one ring of more than 8 atoms);
//   2. from a template for its core, the rings left after peeling those
//      attached by one atom or one bond, with the peeled rings added after;
//   3. ring by ring: each ring a regular polygon with sides of 1.5 (a corner
//      folded in where a ring double bond's configuration asks for it),
//      starting with the ring that has the fewest branched atoms, then
//      joining the ring that shares most atoms with those placed (a ring
//      sharing exactly two atoms first) through its shared atoms: spiro
//      joins on one atom, fused and bridged ones on the two ends of the
//      shared run.
// Templates are not tried for a system with two or more caller-fixed atoms.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "depict/neighbour_placement.hpp"
#include "depict/ring_templates.hpp"

namespace tarvex::depict {

// One fragment per ring system, in the order of the systems' lowest ring
// indices. Only the keys of `coordinate_map` are read.
std::expected<std::vector<EmbeddedFragment>, DepictError> build_ring_system_fragments(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, bool use_ring_templates,
    const RingTemplateLibrary& templates, RankCache* ranks = nullptr);

// The ring systems: groups of rings joined through shared atoms, each listed
// in depth-first order from its lowest ring.
std::vector<std::vector<std::uint64_t>> find_ring_systems(const core::RingInfo& ring_info);

}  // namespace tarvex::depict

// The initial layout: a molecule as one embedded fragment per connected
// component, every atom with a position.
//
// First the seeds whose shape is decided up front: the caller-fixed atoms
// (two or more), the ring systems, the non-tetrahedral centres and the
// stereo double bonds. Then growth: the unfinished fragment with the most
// atoms (the caller-fixed one first) grows from its attach points, in
// depiction-rank order, placing each pending neighbour around its anchor and
// absorbing any seed fragment it reaches; when no unfinished fragment is
// left, the unembedded atom of lowest element-degree rank starts a new one.
//
// The element-degree rank of an atom is 100000 for hydrogen, else 100 times
// its atomic number, plus its degree.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "depict/neighbour_placement.hpp"

namespace tarvex::depict {

// The fragments, fixed fragment first, then ring systems, non-tetrahedral
// seeds, double-bond seeds not absorbed, and fragments seeded from single
// atoms in seeding order. Fails with Coordinate2DError (TemplateLoading or
// Fragment), or Interrupted once the interrupt flag is set (the growth
// stops at its next attachment).
std::expected<std::vector<EmbeddedFragment>, errors::Coordinate2DError> initial_fragment_layout(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, bool use_ring_templates, RankCache* ranks = nullptr);

}  // namespace tarvex::depict

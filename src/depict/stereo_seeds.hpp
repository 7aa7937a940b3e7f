// Seed fragments with a fixed shape for stereo elements, made before chains
// are grown.
//
// A square-planar, trigonal-bipyramidal or octahedral centre gets its
// ligands at ideal positions around it (trans pairs opposite each other, an
// octahedron as a vertical axis with two pairs drawn in perspective); its
// atoms are fixed. A stereo double bond outside rings gets its two atoms, 1.5
// apart, with normals on the same side for cis and on opposite sides for
// trans: growth then places each stereo reference atom on its normal's side.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

// The seed of a non-tetrahedral centre; `ranks` are the element-degree
// ranks that order its ligands.
std::expected<EmbeddedFragment, DepictError> seed_non_tetrahedral_centre(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info, std::uint64_t centre,
    std::span<const std::int32_t> ranks, RankCache* cache = nullptr);

// The seed of a double bond with cis/trans stereo and two reference atoms
// that lies in no ring; none for any other bond.
std::expected<std::optional<EmbeddedFragment>, DepictError> seed_stereo_double_bond(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info, std::uint64_t bond,
    RankCache* cache = nullptr);

}  // namespace tarvex::depict

// Growing a fragment by one atom, and setting up the anchors it grows from.
//
// `embed_neighbour` places an atom next to an embedded anchor:
//   - an anchor with a spanned angle (two embedded neighbours bounding it)
//     gets the new atom by rotation from its last neighbour, dividing the
//     free angle evenly among the neighbours still to come, on the side with
//     fewer atoms nearby when the free angle is a half turn;
//   - an anchor without one gets it at the ideal angle of its hybridization
//     (90 degrees at a four-connected sp3 centre, 120 at sp2 or lower degree,
//     360/degree otherwise) from its normal; the stereo reference atom of a
//     seeded double bond goes to the normal's side, every other atom to the
//     opposite side.
// The new atom's normal points to the side of its bond with fewer atoms
// within 2.5, so its own neighbours will grow away from the crowd.
//
// `init_attach_geometry` derives the anchors' bounding neighbours, angles and
// normals from positions already given (caller-fixed atoms, ring templates);
// `embed_ring_from_coordinates` lays a ring in from computed coordinates.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

using CoordinateMap = std::map<std::uint64_t, Point2D>;

// The fragment of caller-fixed atoms: every mapped atom at its point,
// `fixed`, with pending neighbours, attach points and attach geometry filled.
std::expected<EmbeddedFragment, DepictError> fragment_from_coordinate_map(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, RankCache* ranks = nullptr);

// Embeds `atom` bonded to the embedded `anchor`.
std::expected<void, DepictError> embed_neighbour(EmbeddedFragment& fragment, std::uint64_t atom,
                                                 std::uint64_t anchor);

// Sets the bounding neighbours, angle, normal and turn of every attach point
// from the positions of its embedded neighbours.
std::expected<void, DepictError> init_attach_geometry(EmbeddedFragment& fragment);

// Lays the ring (atoms in ring order) in at the given coordinates: each ring
// atom gets its predecessor and successor as bounding neighbours and the
// polygon's interior angle.
void embed_ring_from_coordinates(EmbeddedFragment& fragment, std::span<const std::uint64_t> ring,
                                 const CoordinateMap& coordinates);
// The same with the coordinates listed in ring order.
void embed_ring_from_coordinates(EmbeddedFragment& fragment, std::span<const std::uint64_t> ring,
                                 std::span<const Point2D> points);

// The number of atoms strictly closer than `radius` to `point`.
std::uint64_t count_atoms_within(const EmbeddedFragment& fragment, Point2D point, double radius);

// The ideal angle between neighbours of an anchor, from its hybridization
// and degree.
double ideal_anchor_angle(const model::TopologyBlock& topology, std::uint64_t atom);

}  // namespace tarvex::depict

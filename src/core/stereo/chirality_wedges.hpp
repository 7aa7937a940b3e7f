// Tetrahedral chiral tags from wedge and hash bonds on a 2D drawing.
//
// The drawing is lifted into a pseudo-3D frame: neighbours reached through a
// wedge starting at the centre rise above the plane, those reached through a
// hash sink below it. The neighbours are put in clockwise order around the
// processed wedge and the sign of a signed volume gives the tag; a series of
// tie-breaks handles collinear, opposed and otherwise degenerate drawings,
// which get no tag rather than a guessed one. Atropisomer axes are perceived
// afterwards from the same wedges.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <tuple>

#include "core/stereo/atropisomer.hpp"
#include "errors/stereo_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Derives the tags of the narrow-end atoms of wedged and hashed bonds from
// `coordinates` (kind None: only atropisomer perception runs), then perceives
// atropisomers with `replace_existing_tags` as the re-perceive flag. Without
// `replace_existing_tags` atoms that already carry a tag keep it. A centre
// with three neighbours and one implicit hydrogen gets that hydrogen stored
// explicitly. Errors: StereoStateError (atropisomer, invalid state, valence).
std::expected<model::TopologyBlock, errors::StereoStateError> chiral_tags_from_bond_dirs(
    model::TopologyBlock topology, const AtropisomerCoordinates& coordinates,
    bool replace_existing_tags);

// The sort key of `v` around the reference `r`: (s, s * (r . v), index) with
// s = -1 when v lies clockwise of r in the drawing plane (2D cross product
// below -0.001), else +1.
std::tuple<int, double, std::uint64_t> clockwise_order_key(const std::array<double, 3>& r,
                                                           const std::array<double, 3>& v,
                                                           std::uint64_t index);

// Whether the two other neighbours of a three-neighbour centre are to be
// exchanged so that they run clockwise from the first: `v0` is the processed
// wedge's unit vector, `v1` and `v2` the others.
bool three_neighbor_swap(const std::array<double, 3>& v0, const std::array<double, 3>& v1,
                         const std::array<double, 3>& v2);

}  // namespace tarvex::core

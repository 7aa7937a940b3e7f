// Stereo inversion flags of product template atoms.
//
// Every product template atom gets a flag ("molInversionFlag") saying how
// its stereo relates to that of the reactant atom with its map number:
//   1  both have stereo and the tags differ (after the neighbour refinement)
//   2  both have stereo and the tags are equal (after the refinement)
//   3  the reactant atom has stereo, the product atom none
//   4  the product atom has stereo and the reactant atom none, or the atom
//      has no counterpart (no map number, or one no reactant atom carries).
// When both atoms have stereo and at least three neighbours, with degrees
// differing by at most one and at most one unmapped neighbour per side, the
// neighbour map numbers are compared: an odd permutation between the two
// orders flips 1 and 2, so the flag describes the spatial arrangement, not
// the written tag. An atom that already carries a flag keeps it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "errors/stereo_errors.hpp"
#include "reactions/reaction.hpp"

namespace tarvex::reactions {

std::expected<void, errors::ReactionParseError> assign_product_inversion_flags(Reaction& reaction);

// The neighbours' map numbers in adjacency order (-1 for an unmapped one),
// plus one -1 when the atom has fewer neighbours than its counterpart; with
// the number of -1 entries.
struct NeighbourMapOrder {
  std::uint32_t unmapped = 0;
  std::vector<std::int32_t> order;
};

// Lets each unmapped slot of `order` take a map number `other` has and it
// lacks; false when that cannot be done.
bool reconcile_neighbour_orders(std::vector<std::int32_t>& order, std::uint32_t unmapped,
                                std::span<const std::int32_t> other);

// The number of transpositions that turn `probe` into `reference`, position
// by position from the first.
std::expected<std::uint64_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::int32_t> reference, std::span<const std::int32_t> probe);
std::expected<std::uint64_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::uint32_t> reference, std::span<const std::uint32_t> probe);

}  // namespace tarvex::reactions

// Merging fragments that share atoms.
//
// The growing fragment takes over every other fragment it reaches: the other
// one is moved as a rigid body so that the shared atoms coincide, mirrored if
// that suits better, and its atoms are copied in. The mirror image is chosen
//   - by a stereo reference atom when the join is at a seeded stereo double
//     bond (its normal must point at the reference atom),
//   - by a third shared atom when there are three or more,
//   - otherwise by crowding: the image whose new atoms lie farther from the
//     growing fragment's atoms (sum of 1/d).
// A single shared atom is first extended to a shared bond by embedding one
// neighbour into the fragment that lacks it, where possible; otherwise the
// other fragment is turned so that its neighbours of the shared atom point
// into the free angle.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

// Merges into `main` every fragment of the list that is not done and shares
// atoms with it (first such in list order, again and again), removing each
// from the list; `cursor` keeps pointing at the same slot.
std::expected<void, DepictError> absorb_overlapping_fragments(EmbeddedFragment& main,
                                                              std::vector<EmbeddedFragment>& fragments,
                                                              std::size_t& cursor);

// Moves `other` onto `reference` through the common atoms and copies its
// atoms in. One common atom may be extended to two (appended to `common`).
std::expected<void, DepictError> merge_fragments(EmbeddedFragment& reference,
                                                 EmbeddedFragment& other,
                                                 std::vector<std::uint64_t>& common);

// The transform that puts the shared atom of `other` on that of `reference`
// with its neighbours pointing into the reference's free angle.
std::expected<Transform2D, DepictError> align_on_one_atom(const EmbeddedFragment& reference,
                                                          const EmbeddedFragment& other,
                                                          std::uint64_t atom);

// The transform that puts a and b of `other` on a and b of `reference`
// (a exactly, b in direction).
std::expected<Transform2D, DepictError> align_on_two_atoms(const EmbeddedFragment& reference,
                                                           const EmbeddedFragment& other,
                                                           std::uint64_t a, std::uint64_t b);

// Mirror choices for `other`, each about the line through a and b of
// `reference`. `flag` 1: the stereo record is other's; 2: reference's.
std::expected<void, DepictError> orient_by_stereo_neighbour(const EmbeddedFragment& reference,
                                                            EmbeddedFragment& other, int flag,
                                                            std::uint64_t a, std::uint64_t b);
std::expected<void, DepictError> orient_by_crowding(const EmbeddedFragment& reference,
                                                    EmbeddedFragment& other, std::uint64_t a,
                                                    std::uint64_t b);
std::expected<void, DepictError> orient_by_third_atom(const EmbeddedFragment& reference,
                                                      EmbeddedFragment& other, std::uint64_t a,
                                                      std::uint64_t b, std::uint64_t c);

}  // namespace tarvex::depict

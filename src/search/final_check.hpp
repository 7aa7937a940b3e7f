// The check every complete mapping passes before it counts as a match.
//
// In order: the lengths of the two lists; generic groups (with
// `use_generic_matchers`, for labelled query atoms of degree 0 or 1); the
// final hook; `uniquify` (a mapping onto a target-atom set already accepted
// is dropped); and with `use_chirality`: the tetrahedral parity of every
// chiral query atom of degree three or more against its image (the bond
// orders around both centres compared by their permutation parity), the
// enhanced stereo groups (with `use_enhanced_stereo`), and the cis/trans
// configuration of query double bonds with two stereo atoms. An accepted
// mapping's target-atom set joins the seen set under `uniquify`, so a
// mapping rejected for stereo never blocks a later one onto the same atoms.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "search/search_context.hpp"
#include "search/search_errors.hpp"

namespace tarvex::search {

// The query atoms and their target atoms, position by position.
std::expected<bool, SubstructError> final_match_check(const SearchContext& context,
                                                      std::span<const std::uint64_t> query_atoms,
                                                      std::span<const std::uint64_t> target_atoms);
// The same; with `record` false an accepted mapping's atom set is not added
// to the seen set (the search stops after it, so no later mapping could meet
// it).
std::expected<bool, SubstructError> final_match_check(const SearchContext& context,
                                                      std::span<const std::uint64_t> query_atoms,
                                                      std::span<const std::uint64_t> target_atoms,
                                                      bool record);

// The number of swaps that bring `probe` into the order of `reference` (a
// copy of the probe walked position by position, the wanted value swapped
// in from later positions); lists of unequal length or a value missing from
// the probe fail.
std::expected<std::uint32_t, errors::StereoOrderError> count_permutation_swaps(
    std::span<const std::int32_t> reference, std::span<const std::int32_t> probe);

}  // namespace tarvex::search

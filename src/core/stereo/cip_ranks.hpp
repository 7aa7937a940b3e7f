// Legacy CIP ranks: atoms ordered so that atoms with equal rank are
// equivalent for stereo purposes.
//
// Each atom starts from an invariant (element, isotope shift, atom map
// number); the ranking is then refined with the ranks of the neighbours,
// repeated in proportion to the bond order (so a double bond counts like two
// single bonds, as in CIP duplicated atoms), and with the hydrogen count,
// until no further classes split.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The one column of query atom rows the ranking reads: per atom, whether the
// row was made from a concrete atom. Only concrete atoms add their hydrogens.
struct QueryAtomFlags {
  std::vector<bool> concrete;
};

// The largest adjacency row the ranking supports.
inline constexpr std::uint64_t max_cip_neighbors = 15;

// One rank per atom, 0 for the lowest class, dense.
std::expected<std::vector<std::uint32_t>, errors::CipRankError> compute_cip_ranks(
    const model::TopologyBlock& topology, const ValenceRows& valences,
    const QueryAtomFlags* query_atoms);

// The ranks, also written to every atom as the computed property "_CIPRank"
// (UInt).
std::expected<std::vector<std::uint32_t>, errors::StereoError> set_cip_rank_properties(
    model::TopologyBlock& topology, const ValenceRows& valences, const QueryAtomFlags* query_atoms);

// Ranks, and whether their classes are settled: refinement ended because no
// class split any more, not at its cap on passes.
struct SettledCipRanks {
  std::vector<std::uint32_t> ranks;
  bool settled = false;
};

// set_cip_rank_properties, also telling whether the ranks are settled. With
// `reuse` the ranks are built in its room when they are refined (it is
// left empty), sparing an allocation to a caller that keeps its rows.
std::expected<SettledCipRanks, errors::StereoError> set_settled_cip_rank_properties(
    model::TopologyBlock& topology, const ValenceRows& valences, const QueryAtomFlags* query_atoms,
    std::vector<std::uint32_t>* reuse = nullptr);

// Writes `ranks` (one per atom) as "_CIPRank" the way
// set_settled_cip_rank_properties does.
std::expected<void, errors::StereoError> store_cip_rank_properties(
    model::TopologyBlock& topology, std::span<const std::uint32_t> ranks);

// Sets an atom's "_CIPRank" to `rank` as a plain insertion would, without
// copying a store that holds the rank alone (shared stores are swapped).
std::expected<void, errors::StereoError> store_cip_rank(model::PropertyStore& props,
                                                        std::uint32_t rank);

// Sets an atom's "_ChiralityPossible" to 1 as a plain insertion would; a
// store that held the rank alone takes a shared store holding both.
std::expected<void, errors::StereoError> store_chirality_possible(model::PropertyStore& props);

// Sets an atom's code under `code_key` to "S" (`s`) or "R" as a plain
// insertion would; a store that held the rank and the possible-centre flag
// alone takes a shared store holding all three.
std::expected<void, errors::StereoError> store_cip_code(model::PropertyStore& props,
                                                        std::string_view code_key, bool s);

// Valence rows of one entry per atom, non-negative implicit hydrogen counts,
// atom map numbers within the signed 32-bit range and at most 15 neighbours.
std::expected<void, errors::CipRankError> validate_cip_rank_inputs(
    const model::TopologyBlock& topology, const ValenceRows& valences);

// How refinement holds the entries it compares: on molecules of fewer than
// 512 atoms packed into a few numbers where they fit (at most six
// neighbours each), and on class cells (cip_class_lists.hpp) from 512 atoms
// on; always as lists, the general form the others are checked against; or
// always on class cells. All give the same ranks.
enum class CipEntryForm : std::uint8_t { PackedWhereFits, Lists, ClassLists };

// Refines `invariants` (one per atom) into ranks. With `seeded` each atom's
// first entry is its invariant alone; otherwise its atomic number followed by
// the rank of its invariant.
std::expected<std::vector<std::uint32_t>, errors::CipRankError> refine_cip_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, bool seeded, const QueryAtomFlags* query_atoms,
    CipEntryForm form = CipEntryForm::PackedWhereFits);

// refine_cip_ranks, seeded, for invariants that only cut the classes of
// `settled_ranks` (settled ranks of the same graph, hydrogens and query
// atoms): the ranks are the same, found by looking only next to the cut
// classes. Sets `settled` to whether the new ranks are settled. Invariants
// that do not fit that shape are refined in full.
std::expected<std::vector<std::uint32_t>, errors::CipRankError> refine_settled_cip_ranks(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    std::span<const std::uint64_t> invariants, const QueryAtomFlags* query_atoms,
    std::span<const std::uint32_t> settled_ranks, bool& settled,
    CipEntryForm form = CipEntryForm::PackedWhereFits);

// A stretch [first, last] of the order whose atoms share a rank.
struct TieStretch {
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const TieStretch&, const TieStretch&) = default;
};

struct RankedEntries {
  std::vector<TieStretch> ties;
  std::uint64_t distinct = 0;
};

// Ranks atoms along `order` (sorted by entry): equal neighbouring entries
// share a rank. Fills `ranks` (indexed by atom).
RankedEntries rank_sorted_entries(const std::vector<std::vector<std::int32_t>>& entries,
                                  std::span<const std::uint64_t> order,
                                  std::vector<std::uint32_t>& ranks);

// The property key of the ranks.
inline constexpr std::string_view cip_rank_key = "_CIPRank";
// The property key that marks a possible stereo centre.
inline constexpr std::string_view chirality_possible_key = "_ChiralityPossible";

}  // namespace tarvex::core

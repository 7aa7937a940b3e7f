// Where the double bonds of a Kekule structure are needed.
//
// The rings inside a selection are grouped into fused systems (rings sharing
// a bond; rings sharing only an atom stay apart). In each system the atoms
// that still lack a double bond are found from their valences, charges,
// hydrogens and bonds: an atom is a candidate when one more bond order would
// bring it exactly to its target valence. Dummy atoms whose neighbourhood
// leaves it open are "questions": candidates that may also stay without a
// double bond. Each system is then handed to the Kekule search; when it fails
// and questions exist, the search is retried with subsets of the questions
// released, for a bounded amount of search work. When no retry succeeds, a
// perfect matching in which dummy atoms may stay unpaired places the double
// bonds, so such a system fails only where no Kekule structure exists.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/ids.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Rings as atom lists in ring order and, in parallel, their bond lists: bond
// k joins atoms k and k+1, the last bond closes the ring.
struct KekuleRings {
  RingRows atoms;
  RingRows bonds;
};

struct CandidateOutcome {
  // On failure the candidate atoms of the failing system, ascending.
  std::vector<model::AtomId> problem_atoms;
  bool success = false;
};

// The rings of `ring_atoms` to kekulize, in search order: kept are rings
// whose atoms are all selected, not all dummies, and whose bonds are all
// selected. Rings holding a wedge-begin atom come first (most recently found
// first), each turned to start at its first such atom; the others follow in
// their given order. All masks and flags hold one byte per atom or bond; an
// index beyond a mask counts as unselected. Consecutive ring atoms without a
// bond fail with RingFinding (ExpectedBondNotFound).
std::expected<KekuleRings, errors::KekulizeError> select_kekulize_rings(
    const model::TopologyBlock& topology, const RingRows& ring_atoms,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags);

// How the double bonds of each system are placed: by the forward walk, with
// the full search deciding wherever the walk would have to go back
// (`place_double_bonds`), or by the full search alone (`kekulize_search`).
// Both give the same bonds; the full search alone is the reference the walk
// is checked against.
enum class KekuleSearchRoute : std::uint8_t { WalkFirst, FullSearch };

// Kekulizes the fused systems of `rings` one after another: their candidate
// bonds become Single and the search places the double bonds. Stops at the
// first system without a Kekule structure (earlier systems keep their new
// bonds, the failing one has its candidate bonds Single). `ring_info` gives
// ring membership, `valences` the explicit valences and implicit hydrogen
// counts of the system atoms, `ranks` one rank per atom.
//
// On the WalkFirst route a system whose Kekule structure is forced takes it
// without a search: no dummy atom, no direction on a bond between two
// candidates, and pairing each candidate left with a single partner, in
// turn, pairs them all. Such a structure is the only one, so every order of
// the search would have placed it. Likewise a system without dummy atoms or
// directions on those bonds whose candidates form a connected piece of odd
// size has no structure at all, and fails without a search.
std::expected<CandidateOutcome, errors::KekulizeError> mark_kekulize_candidates(
    model::TopologyBlock& topology, const KekuleRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks, KekuleSearchRoute route = KekuleSearchRoute::WalkFirst);

// Computes one rank per atom.
using KekuleRanksOnDemand =
    std::function<std::expected<std::vector<std::uint64_t>, errors::KekulizeError>()>;

// The same on the WalkFirst route with the ranks computed only when a system
// needs them, that is when its Kekule structure is neither forced nor
// impossible as above: `ranks` is called at most once, with the topology
// changed only in the bond orders of the forced systems before it.
std::expected<CandidateOutcome, errors::KekulizeError> mark_kekulize_candidates(
    model::TopologyBlock& topology, const KekuleRings& rings, const RingInfo& ring_info,
    const ValenceRows& valences, const KekuleRanksOnDemand& ranks, std::uint32_t max_backtracks);

// select_kekulize_rings over `ring_info`'s atom rings, then, when a ring is
// kept, mark_kekulize_candidates on the WalkFirst route with the ranks given
// or, when `ranks_on_demand` is set, computed by it when first needed; the
// rings are held in rows kept with the thread instead of a table per call.
std::expected<CandidateOutcome, errors::KekulizeError> kekulize_ring_systems(
    model::TopologyBlock& topology, const RingInfo& ring_info,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    std::span<const std::uint8_t> dummy_flags, std::span<const std::uint8_t> wedge_begin_flags,
    const ValenceRows& valences, std::span<const std::uint64_t> ranks,
    const KekuleRanksOnDemand* ranks_on_demand, std::uint32_t max_backtracks);

}  // namespace tarvex::core

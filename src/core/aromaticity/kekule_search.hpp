// Placing the double bonds of one fused ring system.
//
// The atoms that still need a double bond (the candidates) are paired with
// neighbouring candidates by a breadth-first walk over the system. Every
// choice that left untried partners is remembered; when an atom ends up
// without a partner the walk returns to the most recent such choice and tries
// the next partner. The number of returns is bounded, so a system without a
// Kekule structure costs at most `max_backtracks` passes over its bonds, never
// an exponential search.
//
// Returning only to the most recent choices, the walk can give up on a large
// fused system (graphene-like patches of a few hundred atoms) although a
// Kekule structure exists. When it gives up and no candidate is a dummy atom,
// a perfect matching of the candidates over the bonds the walk may use
// (kekulize_matching.hpp) decides instead, so the search fails only where no
// Kekule structure exists. Whatever the walk places by itself is unchanged.
//
// Everything the walk tries is ordered by the atom ranks (then atom indices),
// so canonical ranks make the result independent of the input atom order.
// Atoms at the narrow end of a wedge or dash start the walk, and a double bond
// across a wedged or dashed bond is taken only as a last resort: stereo
// notation is kept on single bonds where possible.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "errors/kekulize_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct KekuleSearchOutcome {
  // One flag per atom: 1 while the atom still needs a double bond.
  std::vector<std::uint8_t> candidate_flags;
  // One flag per bond. On success 1 exactly for the bonds made Double; on
  // failure the flags as they stood when the search gave up (the bonds
  // themselves are Single again).
  std::vector<std::uint8_t> double_bonds_added;
  std::vector<std::uint64_t> done;
  // On failure the system's atoms, in system order, still flagged; empty on
  // success.
  std::vector<std::uint64_t> open_candidates;
  std::uint32_t backtracks = 0;
  // Every candidate other than a dummy atom got a partner.
  bool success = false;
};

// Places double bonds among `system_atoms`. `candidate_flags` has one entry
// per atom, `double_bonds_added` one per bond (all 0), `done` lists atoms
// that count as finished before the walk starts, `ranks` one rank per atom.
// The inputs are not changed; the topology's bond orders (and the direction
// of bonds made Double) are. On an unsuccessful outcome every bond made
// Double here is Single again. When the matching places the bonds, bonds left
// Single keep the direction they came with, and the done list holds every
// system atom. Errors report inconsistent inputs before any
// bond changes, or a bond missing between adjacent atoms.
std::expected<KekuleSearchOutcome, errors::KekulizeError> kekulize_search(
    model::TopologyBlock& topology, std::span<const std::uint64_t> system_atoms,
    std::span<const std::uint8_t> candidate_flags,
    std::span<const std::uint8_t> double_bonds_added, std::span<const std::uint64_t> done,
    std::span<const std::uint64_t> ranks, std::uint32_t max_backtracks);

// Buffers of `place_double_bonds`, kept between calls so that the systems of
// a molecule, and the molecules kekulized one after another, cost no
// allocations. Between calls every atom flag is clear.
struct KekuleWalkScratch {
  std::vector<std::uint8_t> atom_flags;
  std::vector<std::uint64_t> queue;
  std::vector<std::uint64_t> start_order;
  struct Link {
    std::uint64_t neighbor;
    std::uint64_t bond;
  };
  std::vector<Link> links;
  struct Changed {
    std::uint64_t bond;
    model::BondOrder order;
    model::BondDirection direction;
  };
  std::vector<Changed> changed;
  std::vector<std::uint8_t> no_double_bonds;
  // Set by the caller when no bond of the topology is a wedge or dash: the
  // walk then looks for no narrow ends.
  bool no_wedges_or_dashes = false;
};

// The placement `kekulize_search` makes, reporting only whether it
// succeeded. Most systems are kekulized by the walk without ever returning
// to an earlier choice; such a walk needs no record of its choices, and this
// runs it in the scratch buffers. When the walk would have to return (or the
// inputs are unusual), the bonds it placed are put back as they were and
// `kekulize_search` decides from the start, so bonds, directions and errors
// are exactly those of `kekulize_search` with no double bonds added before.
std::expected<bool, errors::KekulizeError> place_double_bonds(
    KekuleWalkScratch& scratch, model::TopologyBlock& topology,
    std::span<const std::uint64_t> system_atoms, std::span<const std::uint8_t> candidate_flags,
    std::span<const std::uint64_t> done, std::span<const std::uint64_t> ranks,
    std::uint32_t max_backtracks);

// Sorts atom indices by ascending rank, equal ranks by ascending index. An
// index without a rank sorts after every ranked one.
void sort_by_rank(std::vector<std::uint64_t>& atoms, std::span<const std::uint64_t> ranks);

// The atoms of `atoms`, in order, whose flag is 1.
std::vector<std::uint64_t> collect_open_candidates(std::span<const std::uint64_t> atoms,
                                                   std::span<const std::uint8_t> candidate_flags);

}  // namespace tarvex::core

// Murcko scaffolds: a molecule reduced to its ring framework.
//
// - `murcko_scaffold`: implicit hydrogens become explicit counts, then atoms
//   with at most one neighbour are pruned round after round; a pruned atom's
//   bond order moves onto its neighbour as explicit hydrogens (toluene gives
//   benzene, cyclohexanone cyclohexane). A chain prunes to nothing.
// - `net_scaffold`: ring atoms and the linkers between ring systems stay,
//   every atom bonded to them becomes a dummy atom (substitution points stay
//   visible), the rest goes.
// - `murcko_decompose`: ring atoms, the atoms on one shortest path between
//   each pair of rings and atoms double-bonded to those stay; atoms that lose
//   a neighbour get their hydrogens and chirality fixed. Needs the ring
//   information of a sanitised molecule.
//
// The first two end by rebuilding radicals, valences, ring information and
// stereo (finalize_scaffold_state). The source's ring information goes on to
// the scaffold only when no atom was removed; a scaffold that lost atoms
// holds the rings of its own fast search. Each works on a state it may leave
// unusable on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "core/fragments/scaffold_state.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/core_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

std::expected<void, errors::ScaffoldError> murcko_scaffold(ScaffoldState& state);
std::expected<void, errors::ScaffoldError> net_scaffold(ScaffoldState& state);
std::expected<void, errors::ScaffoldError> murcko_decompose(ScaffoldState& state);

// Whether a walk from `atom` over atoms not yet visited meets a ring atom
// (the atom itself is not tested). Marks what it visits; a visited atom
// blocks the walk, so the caller marks the atoms the walk must not enter.
bool branch_reaches_ring_atom(const model::TopologyBlock& topology, std::uint64_t atom,
                              const RingInfo& ring_info, std::vector<std::uint8_t>& visited);

// One byte per atom, 1 for the atoms `net_scaffold` keeps: ring atoms (a
// non-empty membership row) and the atoms outside rings with at least two
// neighbours whose branch (`branch_reaches_ring_atom` from the neighbour
// with only the atom itself marked) meets a ring atom.
std::vector<std::uint8_t> net_scaffold_kept_atoms(const model::TopologyBlock& topology,
                                                  const RingInfo& ring_info);

// Above this many atoms `murcko_decompose` takes its shortest paths from a
// breadth-first search per ring instead of the cubic all-pairs relaxation;
// the paths are as short, but ties may be broken differently.
inline constexpr std::uint64_t kDecomposeRelaxationLimit = 1024;

}  // namespace tarvex::core

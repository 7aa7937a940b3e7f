// Local moves on a laid-out fragment that keep every bond length and ring
// shape: mirroring the smaller side of an acyclic bond, mirroring one ring
// (and what hangs on it) of a spiro pair, and pulling a terminal atom towards
// its neighbour. The clean-up stages and the random sampling decide when to
// apply them. Parts holding a caller-fixed atom are never moved.
//
// Also the graph walks those callers share: the atoms behind a bond, the run
// of simple ring atoms next to an atom, and neighbours ordered by a key.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

// Whether a bond lies in a ring (its membership row exists and is not empty).
bool bond_in_ring(const core::RingInfo& rings, std::uint64_t bond);
bool atom_in_ring(const core::RingInfo& rings, std::uint64_t atom);

// Mirrors one side of an acyclic bond across the bond's line: `side` picks
// the begin atom as the pivot (the far side is the end atom's), and of the
// two sides the smaller one moves. Nothing moves when the moving side holds
// a fixed atom.
std::expected<void, DepictError> flip_about_bond(EmbeddedFragment& fragment, std::uint64_t bond,
                                                 bool side);

// Mirrors the first ring through a spiro atom, with everything attached to
// it beyond the spiro atom, across the ring's symmetry axis through the
// spiro atom. The caller has checked that the atom is a spiro centre of
// exactly two rings.
void flip_spiro_side(EmbeddedFragment& fragment, std::uint64_t spiro);

// Moves a terminal atom to 0.9 of its distance from its neighbour, unless it
// would come closer than 0.75.
std::expected<void, DepictError> shorten_terminal_bond(EmbeddedFragment& fragment,
                                                       std::uint64_t atom);

// Appends (atom, ring neighbour, ring neighbour) for every ring atom with
// exactly two ring bonds reachable from `atom` through ring bonds, stopping
// at fusion atoms.
void collect_ring_path(const EmbeddedFragment& fragment, std::uint64_t atom,
                       std::vector<std::array<std::uint64_t, 3>>& triples);

// The atom's neighbours ordered by ascending key, adjacency order on ties.
std::vector<std::uint64_t> neighbours_by_rank(const model::TopologyBlock& topology,
                                              std::uint64_t atom,
                                              std::span<const std::int32_t> keys);

// The atoms reachable from `start` without entering `excluded`, depth first
// in pre-order, `start` first.
std::vector<std::uint64_t> branch_atoms(const model::TopologyBlock& topology,
                                        std::uint64_t start, std::uint64_t excluded);

}  // namespace tarvex::depict

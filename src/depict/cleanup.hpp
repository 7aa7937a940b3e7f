// The clean-up stages run on every laid-out fragment, in this order:
//
//   1. collision removal by flips (unless random sampling ran): for the first
//      collision (atoms too close, or crossing bonds), mirror about each
//      acyclic bond inside the shortest path between the two atoms, and then
//      about spiro atoms on it; a move stays when it lowers the number of
//      collisions, or keeps it and lowers the total crowding. At most 15
//      passes, and three tries per bond or spiro atom.
//   2. terminal and ring-path relief: terminal atoms in a collision are
//      turned a little about their neighbours; then, collision by collision
//      (at most 15), terminal bonds on an acyclic path between the atoms are
//      shortened, or ring atoms on an all-ring path are pulled 0.7 towards
//      the middle of their ring neighbours.
//   3. path angle expansion (optional, on by default): the angles along the
//      shortest path between two colliding atoms are opened 5 degrees at a
//      time, up to 15 degrees each, by turning the smaller side; a sweep that
//      raises the collision count is undone. At most 20 iterations.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

std::expected<void, DepictError> remove_collisions_by_flips(EmbeddedFragment& fragment);

std::expected<void, DepictError> relieve_terminal_and_ring_paths(EmbeddedFragment& fragment);

std::expected<void, DepictError> expand_path_angles(EmbeddedFragment& fragment);

// The atoms of the fragment reachable from `start` through the molecule's
// bonds without entering `blocked_a` or `blocked_b`, breadth first.
std::vector<std::uint64_t> side_atoms(const EmbeddedFragment& fragment, std::uint64_t start,
                                      std::uint64_t blocked_a, std::uint64_t blocked_b);

// Whether the atom is a spiro centre: four neighbours, exactly two rings
// meeting only at it, two neighbours in each ring alone.
bool is_spiro_centre(const EmbeddedFragment& fragment, std::uint64_t atom);

}  // namespace tarvex::depict

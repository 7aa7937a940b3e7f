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
//   4. untangling: while crossing bonds or atoms closer than a third of a
//      bond remain, every acyclic bond between two branching atoms is tried
//      as a mirror line in turn, and a flip stays when it lowers ten times
//      the crossings plus those pairs; then the smaller side of each such
//      bond is turned 30 or 60 degrees either way about the bond's end, a
//      turn staying on the same condition. At most three sweeps of each;
//      neither moves a fixed atom.
//   5. readable stereocentres: a tetrahedral centre with two neighbours
//      drawn within 6 degrees of one direction from it (on top of each
//      other, or one on the bond to the other) cannot show its configuration
//      with a wedge. A neighbour is turned 12 or 24 degrees about the
//      centre, or else the centre or a neighbour is shifted 0.3, 0.6 or 0.9
//      in one of eight directions: the smallest move that leaves fewer such
//      centres, parts this centre's neighbours by 12 degrees and adds no
//      close pair or crossing, the fewest faults and stretched bonds among
//      those; at most two moves per centre, none of a fixed atom.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

std::expected<void, DepictError> remove_collisions_by_flips(EmbeddedFragment& fragment);

std::expected<void, DepictError> relieve_terminal_and_ring_paths(EmbeddedFragment& fragment);

std::expected<void, DepictError> expand_path_angles(EmbeddedFragment& fragment);

std::expected<void, DepictError> untangle_by_flips(EmbeddedFragment& fragment);

std::expected<void, DepictError> spread_stereocentre_neighbours(EmbeddedFragment& fragment);

// The atoms of the fragment reachable from `start` through the molecule's
// bonds without entering `blocked_a` or `blocked_b`, breadth first.
std::vector<std::uint64_t> side_atoms(const EmbeddedFragment& fragment, std::uint64_t start,
                                      std::uint64_t blocked_a, std::uint64_t blocked_b);

// Whether the atom is a spiro centre: four neighbours, exactly two rings
// meeting only at it, two neighbours in each ring alone.
bool is_spiro_centre(const EmbeddedFragment& fragment, std::uint64_t atom);

}  // namespace tarvex::depict

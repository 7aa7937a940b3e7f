// Crowding and collisions of a laid-out fragment.
//
// Two atoms collide when they are closer than 0.7 scaled by their size
// factors (1.0 for carbon, 1.3 for every other element). Every call also
// rewrites each atom's crowding, the sum of 1/d^2 over the other atoms (1000
// for a coincident pair). Crossing bonds are reported by the pair of their
// end atoms that lie farthest apart in the molecular graph, which is the pair
// the repair steps try to pull apart.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "depict/graph_search.hpp"

namespace tarvex::depict {

using AtomPair = std::pair<std::uint64_t, std::uint64_t>;

// Close pairs first, each as (later atom, earlier atom) in ascending order;
// then, with `check_crossings`, one pair per crossing (end of the first
// bond, end of the second) in bond-index order. Without `include_bonded`
// bonded atoms are never a close pair. Callers that never read the crowding
// may skip rewriting it; `close_count`, when given, receives the number of
// close pairs at the front of the list.
std::vector<AtomPair> find_collisions(EmbeddedFragment& fragment, GraphDistances& distances,
                                      bool check_crossings, bool include_bonded,
                                      bool update_crowding = true,
                                      std::size_t* close_count = nullptr);

// The sum of every atom's crowding as the last collision search left it.
double total_crowding(const EmbeddedFragment& fragment);

}  // namespace tarvex::depict

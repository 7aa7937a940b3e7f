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
#include "depict/graph_distances.hpp"

namespace tarvex::depict {

using AtomPair = std::pair<std::uint64_t, std::uint64_t>;

// Close pairs first, each as (later atom, earlier atom) in ascending order;
// then, with `check_crossings`, one pair per crossing (end of the first
// bond, end of the second) in bond-index order. Without `include_bonded`
// bonded atoms are never a close pair. Callers that never read the crowding
// may skip rewriting it.
std::vector<AtomPair> find_collisions(EmbeddedFragment& fragment, GraphDistances& distances,
                                      bool check_crossings, bool include_bonded,
                                      bool update_crowding = true);

// The ends of two crossing bonds, the first bond's first.
struct CrossingBonds {
  std::uint64_t a1, a2, b1, b2;
};

// The same search with the crossings left as bond pairs: naming the atom
// pair of a crossing takes graph distances, which a caller that needs only
// the first collision and the count should not pay for every crossing.
struct CollisionReport {
  std::vector<AtomPair> close;
  std::vector<CrossingBonds> crossings;
  [[nodiscard]] std::size_t size() const { return close.size() + crossings.size(); }
};
CollisionReport collision_report(EmbeddedFragment& fragment, bool check_crossings,
                                 bool include_bonded, bool update_crowding = true);

// The close pairs of the same search without bonded ones or, when there
// are none, its crossings: one search for a caller that reads the crossings
// only of a fragment without close pairs. No crowding is rewritten.
CollisionReport close_pairs_else_crossings(const EmbeddedFragment& fragment);

// The number of close pairs plus `crossing_weight` per crossing, as the
// same search finds them, without listing them or rewriting any crowding.
// The count stops once it exceeds `limit`: any result above `limit` means
// only that. Callers comparing a move against the current count need no
// more.
std::size_t collision_count(const EmbeddedFragment& fragment, bool check_crossings,
                            bool include_bonded, std::size_t crossing_weight = 1,
                            std::size_t limit = static_cast<std::size_t>(-1));

// The crossings of the same search alone, in bond-index order.
std::vector<CrossingBonds> crossing_bonds(const EmbeddedFragment& fragment);

// The pair of ends, one of each bond, farthest apart in the graph (the
// earliest of (a1, b1), (a1, b2), (a2, b1), (a2, b2) on ties).
AtomPair crossing_pair(const CrossingBonds& crossing, GraphDistances& distances);

// The sum of every atom's crowding as the last collision search left it.
double total_crowding(const EmbeddedFragment& fragment);

// The atoms' positions in ascending atom order.
std::vector<Point2D> positions_of(const EmbeddedFragment& fragment);

// The same sum for such positions, as a search would leave it, with no
// atom's crowding rewritten: for callers that need the total only now and
// then, possibly for positions the fragment has since left.
double total_crowding_of(const std::vector<Point2D>& positions);
// The same for the fragment's positions as they are now.
double total_crowding_of(const EmbeddedFragment& fragment);

}  // namespace tarvex::depict

// The faults a reader sees in a drawing, as the untangling stage counts
// them: ten per pair of bonds crossing at a point inside both, one per pair
// of atoms closer than a third of a bond (pairs merely closer than the
// collision distance are left to the stages before it).
//
// A move changes only the pairs with a moving atom, or a bond with a moving
// end, so a move is judged by the faults among those pairs before and after
// it. Pairs are found by sweeps along the longer side of the atoms' box
// (only atoms closer along it than a third of a bond can touch, only bonds
// whose ranges along it overlap can cross) when the atoms all have finite
// places, and otherwise by scanning every pair; a move of a few atoms scans
// the pairs it takes part in. Every fault is also a collision of the
// stages before (touching atoms are close, bonds crossing inside both
// cross), so the untangling takes its first count from their search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "depict/geometry.hpp"

namespace tarvex::depict {

// What a pair of crossing bonds counts; a pair of touching atoms counts one.
inline constexpr std::size_t kCrossingFaults = 10;

// Two atoms closer than this, a third of a bond, count as a fault.
inline constexpr double kTouchingDistance = 0.5;
inline bool touching(Point2D p, Point2D q) {
  return (p - q).length_squared() < kTouchingDistance * kTouchingDistance;
}

class Tangles {
 public:
  // Atoms are slots into `points`, which the caller keeps and moves atoms
  // in; bonds are pairs of slots. Whether every place is finite is read
  // now.
  Tangles(const std::vector<Point2D>& points,
          std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds);

  // The faults over every pair.
  [[nodiscard]] std::size_t count_all();

  // Marks the atoms a move moves, and with them the bonds it moves.
  void set_moving(std::span<const std::size_t> slots);
  // The faults over the pairs with a moving member.
  [[nodiscard]] std::size_t count_moving();
  // The pairs a scan of the moving members measures: what a move costs.
  [[nodiscard]] std::size_t moving_cost() const;

 private:
  // The bonds' boxes as the atoms stand now, for crossing().
  void box_bonds();
  [[nodiscard]] bool crossing(std::size_t i, std::size_t j) const;
  [[nodiscard]] std::size_t swept(bool all);

  const std::vector<Point2D>* points_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds_;
  bool all_finite_ = true;
  std::vector<char> moving_;
  std::vector<std::size_t> moving_slots_;
  std::vector<char> bond_moves_;
  std::vector<std::size_t> moving_bonds_;
  // Orders of the sweeps (atoms by x, bonds by their left end) and the
  // bonds' boxes.
  struct Swept {
    double left;
    std::size_t index;
  };
  std::vector<Swept> by_x_;
  std::vector<Swept> bonds_by_x_;
  struct Box {
    double min_x, max_x, min_y, max_y;
  };
  std::vector<Box> boxes_;
};

}  // namespace tarvex::depict

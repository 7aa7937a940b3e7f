/*
 * Counts drawing faults over all pairs or over the pairs a move touches, reading points that the
 * caller moves between calls. set_moving fills the flags and lists that count_moving and
 * moving_cost read, so it has to run before them. Counts use the sweeps when all points were
 * finite at construction and, for a move, enough atoms take part; otherwise they loop over pairs.
 * Both paths refresh the bond boxes before calling crossing.
 */
#include "depict/tangles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "depict/sweep_order.hpp"

namespace tarvex::depict {

namespace {

// Moves of at least this many atoms are measured by the sweeps.
constexpr std::size_t kSweptMoves = 8;

}  // namespace

// Keeps a pointer to the points, so the caller's vector must outlive this object and keep its
// length, since the flags and sweep orders are sized once. Those sizes come from bonds_, because
// the parameter has already been moved from.
Tangles::Tangles(const std::vector<Point2D>& points,
                 std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds)
    : points_(&points),
      bonds_(std::move(bonds)),
      moving_(points.size(), 0),
      bond_moves_(bonds_.size(), 0),
      by_x_(points.size()),
      bonds_by_x_(bonds_.size()),
      boxes_(bonds_.size()) {
  // A NaN coordinate would leave the sweep keys without a consistent order to sort by, so such
  // input goes to the pair loops.
  all_finite_ = std::all_of(points.begin(), points.end(), [](Point2D p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  for (std::size_t k = 0; k < by_x_.size(); ++k) by_x_[k].index = k;
  for (std::size_t k = 0; k < bonds_by_x_.size(); ++k) bonds_by_x_[k].index = k;
}

void Tangles::box_bonds() {
  const std::vector<Point2D>& points = *points_;
  for (std::size_t k = 0; k < bonds_.size(); ++k) {
    const Point2D p = points[bonds_[k].first];
    const Point2D q = points[bonds_[k].second];
    boxes_[k] = {std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)};
  }
}

bool Tangles::crossing(std::size_t i, std::size_t j) const {
  // Bonds whose boxes are apart never cross: the same test the exact one
  // opens with, made here on the boxes already at hand.
  const Box& p = boxes_[i];
  const Box& q = boxes_[j];
  if (p.max_x < q.min_x || q.max_x < p.min_x || p.max_y < q.min_y || q.max_y < p.min_y) {
    return false;
  }
  const std::vector<Point2D>& points = *points_;
  const auto [a, b] = bonds_[i];
  const auto [c, d] = bonds_[j];
  // Bonds that share an atom meet there by construction, which is no fault.
  if (a == c || a == d || b == c || b == d) return false;
  return segments_properly_cross(points[a], points[b], points[c], points[d]);
}

std::size_t Tangles::count_all() {
  if (all_finite_) return swept(true);
  const std::vector<Point2D>& points = *points_;
  std::size_t total = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (touching(points[i], points[j])) ++total;
    }
  }
  box_bonds();
  for (std::size_t i = 0; i < bonds_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) total += crossing(i, j) ? kCrossingFaults : 0;
  }
  return total;
}

// Each slot should be listed once: the scan in count_moving would count a repeated slot's pairs
// again. A bond counts as moving when either end does.
void Tangles::set_moving(std::span<const std::size_t> slots) {
  moving_slots_.assign(slots.begin(), slots.end());
  std::fill(moving_.begin(), moving_.end(), 0);
  for (const std::size_t k : slots) moving_[k] = 1;
  moving_bonds_.clear();
  for (std::size_t i = 0; i < bonds_.size(); ++i) {
    bond_moves_[i] = (moving_[bonds_[i].first] != 0 || moving_[bonds_[i].second] != 0) ? 1 : 0;
    if (bond_moves_[i] != 0) moving_bonds_.push_back(i);
  }
}

// With 3 of 40 atoms and 4 of 42 bonds moving this gives 120 + 168 + 1 = 289; the added one keeps
// the cost above zero.
std::size_t Tangles::moving_cost() const {
  return moving_slots_.size() * points_->size() + moving_bonds_.size() * bonds_.size() + 1;
}

std::size_t Tangles::count_moving() {
  if (all_finite_ && moving_slots_.size() >= kSweptMoves) return swept(false);
  const std::vector<Point2D>& points = *points_;
  std::size_t total = 0;
  for (const std::size_t i : moving_slots_) {
    for (std::size_t j = 0; j < points.size(); ++j) {
      // A pair with both atoms moving turns up from each side and is kept where j is below i: for
      // moving slots 2 and 5, it counts at i = 5. This also drops an atom's pair with itself.
      if (moving_[j] != 0 && j >= i) continue;
      if (touching(points[i], points[j])) ++total;
    }
  }
  box_bonds();
  for (const std::size_t i : moving_bonds_) {
    for (std::size_t j = 0; j < bonds_.size(); ++j) {
      if (bond_moves_[j] != 0 && j >= i) continue;
      total += crossing(i, j) ? kCrossingFaults : 0;
    }
  }
  return total;
}

std::size_t Tangles::swept(bool all) {
  const std::vector<Point2D>& points = *points_;
  std::size_t total = 0;
  // The sweeps run along the longer side of the atoms' box, where fewer
  // atoms and bonds share a strip; the axis changes only the order pairs
  // are met in.
  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -min_x;
  double min_y = min_x;
  double max_y = -min_x;
  for (const Point2D p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const bool along_y = max_y - min_y > max_x - min_x;
  auto before = [](const Swept& a, const Swept& b) { return a.left < b.left; };
  // The orders of the last count are the starting points.
  for (Swept& entry : by_x_) entry.left = along_y ? points[entry.index].y : points[entry.index].x;
  resort_kept_order(by_x_, before);
  for (std::size_t u = 0; u < by_x_.size(); ++u) {
    const Point2D p = points[by_x_[u].index];
    const double start = by_x_[u].left;
    const bool moves_u = all || moving_[by_x_[u].index] != 0;
    // Keys ascend, so the first entry 0.5 or more ahead ends the scan: from 2.0, an atom at 2.5
    // stops it, matching the strict comparison in touching.
    for (std::size_t v = u + 1; v < by_x_.size() && by_x_[v].left - start < kTouchingDistance; ++v) {
      if (!moves_u && moving_[by_x_[v].index] == 0) continue;
      if (touching(points[by_x_[v].index], p)) ++total;
    }
  }
  // The sweep keys below are read from the boxes, so they must be current first.
  box_bonds();
  for (Swept& entry : bonds_by_x_) {
    entry.left = along_y ? boxes_[entry.index].min_y : boxes_[entry.index].min_x;
  }
  resort_kept_order(bonds_by_x_, before);
  for (std::size_t u = 0; u < bonds_by_x_.size(); ++u) {
    const std::size_t i = bonds_by_x_[u].index;
    const double end = along_y ? boxes_[i].max_y : boxes_[i].max_x;
    const bool moves_u = all || bond_moves_[i] != 0;
    // A bond starting exactly at this one's end is still tested, because crossing rejects only
    // boxes that are strictly apart.
    for (std::size_t v = u + 1; v < bonds_by_x_.size() && bonds_by_x_[v].left <= end; ++v) {
      const std::size_t j = bonds_by_x_[v].index;
      if (!moves_u && bond_moves_[j] == 0) continue;
      total += crossing(i, j) ? kCrossingFaults : 0;
    }
  }
  return total;
}

}  // namespace tarvex::depict

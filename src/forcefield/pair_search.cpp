/*
 * Finds close pairs of points without comparing them all, and tells when a list of such pairs has
 * gone out of date. The PointGrid constructor sorts the points into groups and has bin lay a grid
 * over each one. candidates_after then reads the cell of its point and the cells around it,
 * translating between a point's number in its group and its index in the whole set.
 * PairListTracker works apart from the grid: built records the coordinates of a build, and stale
 * measures later ones against them.
 */
#include "forcefield/pair_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvex::forcefield {

namespace {

// Counted in doubles because the product for widely spread points could overflow an integer before
// bin has widened the cells.
double grid_cells(const double extent[3], double cell) {
  double cells = 1.0;
  for (int axis = 0; axis < 3; ++axis) cells *= std::floor(extent[axis] / cell) + 1.0;
  return cells;
}

}  // namespace

PointGrid::PointGrid(std::span<const double> xyz, double radius, std::span<const std::uint64_t> group) {
  const auto points = static_cast<std::uint32_t>(xyz.size() / 3);
  group_of_.assign(points, 0);
  local_.resize(points);
  std::uint32_t groups = points == 0 ? 0 : 1;
  // A group list shorter than the points is ignored, and they all form one group.
  if (group.size() >= points && points > 0) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(points);
    for (std::uint32_t p = 0; p < points; ++p) keys[p] = {group[p], p};
    // Sorting brings equal group values together, so they can be renumbered without gaps in
    // ascending order: values 7, 3, 7 become groups 1, 0, 1.
    std::sort(keys.begin(), keys.end());
    groups = 0;
    for (std::uint32_t k = 0; k < points; ++k) {
      if (k > 0 && keys[k].first != keys[k - 1].first) ++groups;
      group_of_[keys[k].second] = groups;
    }
    ++groups;
  }
  group_start_.assign(groups + 1, 0);
  // Counts go one place late so that the running sum turns them into start offsets: groups of 2
  // and 3 points give 0, 2, 5.
  for (std::uint32_t p = 0; p < points; ++p) ++group_start_[group_of_[p] + 1];
  for (std::uint32_t g = 0; g < groups; ++g) group_start_[g + 1] += group_start_[g];
  global_.resize(points);
  std::vector<std::uint32_t> filled(group_start_.begin(), group_start_.end() - 1);
  for (std::uint32_t p = 0; p < points; ++p) {
    local_[p] = filled[group_of_[p]] - group_start_[group_of_[p]];
    global_[filled[group_of_[p]]++] = p;
  }
  groups_.resize(groups);
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::span<const std::uint32_t> members(global_.data() + group_start_[g], group_start_[g + 1] - group_start_[g]);
    diagonal_ = std::max(diagonal_, bin(groups_[g], xyz, members, radius));
  }
}

double PointGrid::bin(Cells& cells, std::span<const double> xyz, std::span<const std::uint32_t> point, double radius) {
  cells.points = static_cast<std::uint32_t>(point.size());
  if (cells.points == 0) return 0.0;
  double low[3];
  double high[3];
  for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = xyz[std::size_t{3} * point[0] + axis];
  bool finite = true;
  for (const std::uint32_t p : point) {
    for (int axis = 0; axis < 3; ++axis) {
      const double value = xyz[std::size_t{3} * p + axis];
      finite = finite && std::isfinite(value);
      low[axis] = std::min(low[axis], value);
      high[axis] = std::max(high[axis], value);
    }
  }
  double extent[3];
  for (int axis = 0; axis < 3; ++axis) extent[axis] = high[axis] - low[axis];
  double diagonal = finite ? std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2])
                           : std::numeric_limits<double>::infinity();
  // Measured distances carry rounding, so the diagonal is taken a little
  // long: it bounds every distance from above.
  diagonal *= 1.0 + 1e-12;
  // The negated comparison also catches a radius that is NaN. Extents too large to square reach
  // this branch as well, through an infinite diagonal.
  if (!finite || !std::isfinite(diagonal) || !(radius < std::numeric_limits<double>::infinity())) {
    cells.every_pair = true;
    return diagonal;
  }
  // Cells at least `radius` wide (a hair wider, so that rounding never
  // puts two points within the radius two cells apart), and no more cells
  // than points: a molecule strung out along a line or in far-apart pieces
  // gets wider cells, which still hold every close pair.
  const double most = std::max(1.0, static_cast<double>(cells.points));
  const double widest = std::max({extent[0], extent[1], extent[2]});
  double cell = radius * (1.0 + 1e-9);
  // Ten points along a line of 100 with radius 5 start at a width of 10; that makes 11 cells, one
  // too many, so the loop below doubles the width to 20 and leaves 6.
  if (!(cell > widest / most)) cell = widest / most;
  if (!(cell > 0.0)) cell = 1.0;  // every point at one place
  while (grid_cells(extent, cell) > most) cell *= 2.0;
  for (int axis = 0; axis < 3; ++axis) {
    cells.dims[axis] = static_cast<std::size_t>(std::floor(extent[axis] / cell)) + 1;
  }
  const std::size_t count = cells.dims[0] * cells.dims[1] * cells.dims[2];
  cells.cell_of.resize(cells.points);
  cells.cell_start.assign(count + 1, 0);
  for (std::uint32_t k = 0; k < cells.points; ++k) {
    std::size_t index[3];
    for (int axis = 0; axis < 3; ++axis) {
      const auto at = static_cast<std::size_t>((xyz[std::size_t{3} * point[k] + axis] - low[axis]) / cell);
      index[axis] = std::min(at, cells.dims[axis] - 1);
    }
    const std::size_t c = (index[2] * cells.dims[1] + index[1]) * cells.dims[0] + index[0];
    cells.cell_of[k] = static_cast<std::uint32_t>(c);
    ++cells.cell_start[c + 1];
  }
  for (std::size_t c = 0; c < count; ++c) cells.cell_start[c + 1] += cells.cell_start[c];
  cells.members.resize(cells.points);
  std::vector<std::uint32_t> filled(cells.cell_start.begin(), cells.cell_start.end() - 1);
  for (std::uint32_t k = 0; k < cells.points; ++k) cells.members[filled[cells.cell_of[k]]++] = k;
  return diagonal;
}

void PointGrid::candidates_after(std::uint32_t i, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (i >= group_of_.size()) return;
  const std::uint32_t g = group_of_[i];
  const Cells& cells = groups_[g];
  const std::uint32_t* global = global_.data() + group_start_[g];
  const std::uint32_t k = local_[i];
  // bin returned early for such a group, so cell_of is empty and must not be read here.
  if (cells.every_pair) {
    for (std::uint32_t m = k + 1; m < cells.points; ++m) out.push_back(global[m]);
    return;
  }
  const std::size_t c = cells.cell_of[k];
  // Undoes the numbering in bin, where x runs fastest: with dims 4, 3, 2, cell 17 is x 1, y 1, z
  // 1.
  const std::size_t at[3] = {c % cells.dims[0], (c / cells.dims[0]) % cells.dims[1],
                             c / (cells.dims[0] * cells.dims[1])};
  std::size_t from[3];
  std::size_t to[3];
  for (int axis = 0; axis < 3; ++axis) {
    // The index is unsigned, so subtracting 1 from 0 would wrap to a huge value.
    from[axis] = at[axis] == 0 ? 0 : at[axis] - 1;
    to[axis] = std::min(at[axis] + 1, cells.dims[axis] - 1);
  }
  for (std::size_t z = from[2]; z <= to[2]; ++z) {
    for (std::size_t y = from[1]; y <= to[1]; ++y) {
      for (std::size_t x = from[0]; x <= to[0]; ++x) {
        const std::size_t cell = (z * cells.dims[1] + y) * cells.dims[0] + x;
        for (std::uint32_t m = cells.cell_start[cell]; m < cells.cell_start[cell + 1]; ++m) {
          // Numbers in a group follow the point indices.
          if (cells.members[m] > k) out.push_back(global[cells.members[m]]);
        }
      }
    }
  }
  // The cells were visited in grid order, which mixes the point indices.
  std::sort(out.begin(), out.end());
}

bool PairListTracker::stale(std::span<const double> xyz) const {
  if (complete) return false;
  // Before the first build the reference is empty, so any points count as moved.
  if (reference.size() != xyz.size()) return true;
  // Two points that each moved d may have closed on each other by 2 d.
  double largest = 0.0;
  for (std::size_t p = 0; p + 2 < xyz.size(); p += 3) {
    double moved = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double delta = xyz[p + axis] - reference[p + axis];
      moved += delta * delta;
    }
    // A coordinate that stopped being a number forces a build, which
    // counts such pairs as the builder does.
    if (std::isnan(moved)) return true;
    largest = std::max(largest, moved);
  }
  // Compares squares to avoid a root: with a margin of 2, a point may move just under 1. The
  // negation makes a margin that is NaN count as stale.
  return !(4.0 * largest <= margin * margin * (1.0 - 1e-9));
}

void PairListTracker::built(std::span<const double> xyz, double reached_beyond_cutoff, bool holds_every_pair) {
  reference.assign(xyz.begin(), xyz.end());
  margin = reached_beyond_cutoff;
  complete = holds_every_pair;
  // Swapping with an empty vector gives the memory back, which clear would not; stale answers from
  // complete before it looks at the reference.
  if (complete) std::vector<double>().swap(reference);
}

}  // namespace tarvex::forcefield

#include "forcefield/pair_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvex::forcefield {

namespace {

double grid_cells(const double extent[3], double cell) {
  double cells = 1.0;
  for (int axis = 0; axis < 3; ++axis) cells *= std::floor(extent[axis] / cell) + 1.0;
  return cells;
}

}  // namespace

PointGrid::PointGrid(std::span<const double> xyz, double radius)
    : points_(static_cast<std::uint32_t>(xyz.size() / 3)) {
  if (points_ == 0) return;
  double low[3];
  double high[3];
  for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = xyz[axis];
  bool finite = true;
  for (std::size_t p = 0; p < points_; ++p) {
    for (int axis = 0; axis < 3; ++axis) {
      const double value = xyz[3 * p + axis];
      finite = finite && std::isfinite(value);
      low[axis] = std::min(low[axis], value);
      high[axis] = std::max(high[axis], value);
    }
  }
  double extent[3];
  for (int axis = 0; axis < 3; ++axis) extent[axis] = high[axis] - low[axis];
  diagonal_ = finite ? std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2])
                     : std::numeric_limits<double>::infinity();
  // Measured distances carry rounding, so the diagonal is taken a little
  // long: it bounds every distance from above.
  diagonal_ *= 1.0 + 1e-12;
  if (!finite || !std::isfinite(diagonal_) || !(radius < std::numeric_limits<double>::infinity())) {
    every_pair_ = true;
    return;
  }
  // Cells at least `radius` wide, and no more cells than points (a
  // molecule strung out along a line or in far-apart pieces gets wider
  // cells, which still hold every close pair).
  const double most = std::max(1.0, static_cast<double>(points_));
  const double widest = std::max({extent[0], extent[1], extent[2]});
  double cell = radius;
  if (!(cell > widest / most)) cell = widest / most;
  if (!(cell > 0.0)) cell = 1.0;  // every point at one place
  while (grid_cells(extent, cell) > most) cell *= 2.0;
  for (int axis = 0; axis < 3; ++axis) {
    dims_[axis] = static_cast<std::size_t>(std::floor(extent[axis] / cell)) + 1;
  }
  const std::size_t cells = dims_[0] * dims_[1] * dims_[2];
  cell_of_.resize(points_);
  cell_start_.assign(cells + 1, 0);
  for (std::uint32_t p = 0; p < points_; ++p) {
    std::size_t index[3];
    for (int axis = 0; axis < 3; ++axis) {
      const auto at = static_cast<std::size_t>((xyz[3 * p + axis] - low[axis]) / cell);
      index[axis] = std::min(at, dims_[axis] - 1);
    }
    const std::size_t c = (index[2] * dims_[1] + index[1]) * dims_[0] + index[0];
    cell_of_[p] = static_cast<std::uint32_t>(c);
    ++cell_start_[c + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) cell_start_[c + 1] += cell_start_[c];
  members_.resize(points_);
  std::vector<std::uint32_t> filled(cell_start_.begin(), cell_start_.end() - 1);
  for (std::uint32_t p = 0; p < points_; ++p) members_[filled[cell_of_[p]]++] = p;
}

void PointGrid::candidates_after(std::uint32_t i, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (i >= points_) return;
  if (every_pair_) {
    for (std::uint32_t j = i + 1; j < points_; ++j) out.push_back(j);
    return;
  }
  const std::size_t c = cell_of_[i];
  const std::size_t at[3] = {c % dims_[0], (c / dims_[0]) % dims_[1], c / (dims_[0] * dims_[1])};
  std::size_t from[3];
  std::size_t to[3];
  for (int axis = 0; axis < 3; ++axis) {
    from[axis] = at[axis] == 0 ? 0 : at[axis] - 1;
    to[axis] = std::min(at[axis] + 1, dims_[axis] - 1);
  }
  for (std::size_t z = from[2]; z <= to[2]; ++z) {
    for (std::size_t y = from[1]; y <= to[1]; ++y) {
      for (std::size_t x = from[0]; x <= to[0]; ++x) {
        const std::size_t cell = (z * dims_[1] + y) * dims_[0] + x;
        for (std::uint32_t m = cell_start_[cell]; m < cell_start_[cell + 1]; ++m) {
          if (members_[m] > i) out.push_back(members_[m]);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
}

bool PairListTracker::stale(std::span<const double> xyz) const {
  if (complete) return false;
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
  return !(4.0 * largest <= margin * margin * (1.0 - 1e-9));
}

void PairListTracker::built(std::span<const double> xyz, double reached_beyond_cutoff, bool holds_every_pair) {
  reference.assign(xyz.begin(), xyz.end());
  margin = reached_beyond_cutoff;
  complete = holds_every_pair;
  if (complete) std::vector<double>().swap(reference);
}

}  // namespace tarvex::forcefield

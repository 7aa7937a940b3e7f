// The grid that finds close pairs and the tracker that says when a pair
// list must be built again, checked against every pair measured directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "forcefield/pair_search.hpp"

namespace tarvex::forcefield {
namespace {

double grid_test_distance(const std::vector<double>& xyz, std::size_t i, std::size_t j) {
  const double dx = xyz[3 * i] - xyz[3 * j];
  const double dy = xyz[3 * i + 1] - xyz[3 * j + 1];
  const double dz = xyz[3 * i + 2] - xyz[3 * j + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct GridPointSet {
  std::string name;
  std::vector<double> xyz;
};

std::vector<GridPointSet> grid_point_sets() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> box(-6.0, 6.0);
  std::vector<GridPointSet> sets;
  GridPointSet cloud{"cloud", {}};
  for (int k = 0; k < 3 * 300; ++k) cloud.xyz.push_back(box(random));
  sets.push_back(cloud);
  // A chain strung out along one axis: cells wider than the radius.
  GridPointSet line{"line", {}};
  for (int k = 0; k < 400; ++k) line.xyz.insert(line.xyz.end(), {1.5 * k, 0.1 * (k % 3), 0.0});
  sets.push_back(line);
  // Two clusters a million angstrom apart.
  GridPointSet apart{"apart", {}};
  for (int k = 0; k < 3 * 60; ++k) apart.xyz.push_back(box(random) + (k < 90 ? 0.0 : 1e6));
  sets.push_back(apart);
  GridPointSet one_place{"one place", std::vector<double>(3 * 25, 2.5)};
  sets.push_back(one_place);
  GridPointSet stray = cloud;
  stray.name = "a coordinate not a number";
  stray.xyz[3 * 17 + 1] = std::numeric_limits<double>::quiet_NaN();
  sets.push_back(stray);
  sets.push_back(GridPointSet{"no points", {}});
  return sets;
}

TEST(PairSearch, GridCandidatesHoldEveryClosePair) {
  const double radii[] = {0.0, 1.5, 4.0, 100.0, std::numeric_limits<double>::infinity()};
  std::vector<std::uint32_t> candidates;
  for (const GridPointSet& set : grid_point_sets()) {
    const std::size_t n = set.xyz.size() / 3;
    for (double radius : radii) {
      SCOPED_TRACE(set.name + ", radius " + std::to_string(radius));
      const PointGrid grid(set.xyz, radius);
      for (std::size_t i = 0; i < n; ++i) {
        grid.candidates_after(static_cast<std::uint32_t>(i), candidates);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
          ASSERT_GT(candidates[c], i);
          if (c > 0) ASSERT_LT(candidates[c - 1], candidates[c]);
        }
        std::size_t next = 0;
        for (std::size_t j = i + 1; j < n; ++j) {
          while (next < candidates.size() && candidates[next] < j) ++next;
          const bool listed = next < candidates.size() && candidates[next] == j;
          const double d = grid_test_distance(set.xyz, i, j);
          // A pair not a number apart is counted by the builders, so the
          // grid offers it too.
          if (d <= radius || std::isnan(d)) ASSERT_TRUE(listed) << i << " " << j << " at " << d;
          if (std::isfinite(d)) ASSERT_LE(d, grid.diagonal());
        }
      }
    }
  }
}

// Points in groups (the fragments whose pairs between them do not count):
// a point's candidates are the close points of its own group, and the
// diagonal bounds the distances within a group.
TEST(PairSearch, GroupedPointsAreCandidatesWithinTheirGroupOnly) {
  std::vector<double> xyz = grid_point_sets()[0].xyz;
  const std::size_t n = xyz.size() / 3;
  std::vector<std::uint64_t> group(n);
  for (std::size_t p = 0; p < n; ++p) group[p] = (p * 7919) % 5 == 0 ? 1000 : p % 3;
  std::vector<std::uint32_t> candidates;
  for (double radius : {2.0, 50.0}) {
    const PointGrid grid(xyz, radius, group);
    double widest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      grid.candidates_after(static_cast<std::uint32_t>(i), candidates);
      for (std::uint32_t j : candidates) ASSERT_EQ(group[j], group[i]);
      for (std::size_t j = i + 1; j < n; ++j) {
        if (group[j] != group[i]) continue;
        const double d = grid_test_distance(xyz, i, j);
        widest = std::max(widest, d);
        if (d <= radius) ASSERT_TRUE(std::binary_search(candidates.begin(), candidates.end(), j)) << i << " " << j;
      }
    }
    EXPECT_GE(grid.diagonal(), widest);
  }
}

TEST(PairSearch, TrackerRebuildsOnlyWhenAPointMayHaveComeWithinReach) {
  const std::vector<double> start = {0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 4.0, 0.0};
  const auto moved = [&](std::size_t point, double by) {
    std::vector<double> out = start;
    out[3 * point + 2] += by;
    return out;
  };
  PairListTracker exact;
  exact.built(start, 0.0, false);
  EXPECT_FALSE(exact.stale(start));
  // A list built at its cut-off alone is out of date at the first move.
  EXPECT_TRUE(exact.stale(moved(1, 1e-12)));

  PairListTracker skin;
  skin.built(start, 2.0, false);
  EXPECT_FALSE(skin.stale(moved(2, 0.99)));
  EXPECT_TRUE(skin.stale(moved(2, 1.01)));
  EXPECT_TRUE(skin.stale(moved(0, std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(skin.stale(std::vector<double>(start.begin(), start.end() - 3)));

  PairListTracker complete;
  complete.built(start, 0.0, true);
  EXPECT_FALSE(complete.stale(moved(0, 500.0)));
}

}  // namespace
}  // namespace tarvex::forcefield

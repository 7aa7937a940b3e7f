// The faults untangling counts: over every pair, and over the pairs a move
// takes part in.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "depict/tangles.hpp"

namespace tarvex::depict {
namespace {

using Bonds = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Every pair of atoms closer than 0.5 counts one, every pair of bonds
// without a shared atom that cross inside both counts ten; with a moving
// set, only pairs with a moving atom, or a bond with a moving end.
std::size_t plain_count(const std::vector<Point2D>& points, const Bonds& bonds,
                        const std::vector<bool>* moving) {
  auto counts = [&](std::size_t a) { return moving == nullptr || (*moving)[a]; };
  std::size_t total = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      if ((counts(i) || counts(j)) && (points[i] - points[j]).length_squared() < 0.25) ++total;
    }
  }
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    for (std::size_t j = i + 1; j < bonds.size(); ++j) {
      const auto [a, b] = bonds[i];
      const auto [c, d] = bonds[j];
      if (!counts(a) && !counts(b) && !counts(c) && !counts(d)) continue;
      if (a == c || a == d || b == c || b == d) continue;
      if (segments_properly_cross(points[a], points[b], points[c], points[d])) total += 10;
    }
  }
  return total;
}

TEST(Tangles, CountAsEveryPairCountsWhateverTheRoute) {
  // Crowded random drawings of chains with branches, with and without an
  // atom at a non-finite place, and moves of one atom to more than half of
  // them: the sweeps, the scans of a move's pairs and the full scans all
  // count what the pairs themselves give. Moving the moved atoms changes
  // the whole count by the change of the move's own count.
  std::mt19937 random(53);
  std::uniform_real_distribution<double> coordinate(0.0, 7.0);
  for (const int count : {12, 40, 90}) {
    for (const bool with_nan : {false, true}) {
      std::vector<Point2D> points;
      // The largest drawing is taller than wide, so that its sweeps run along y.
      const double stretch = count == 90 ? 2.0 : 1.0;
      for (int i = 0; i < count; ++i) {
        points.push_back({coordinate(random), stretch * coordinate(random)});
      }
      if (with_nan) points[5] = {std::numeric_limits<double>::quiet_NaN(), 1.0};
      Bonds bonds;
      for (int i = 1; i < count; ++i) {
        bonds.emplace_back(random() % static_cast<unsigned>(i), static_cast<std::uint64_t>(i));
      }
      Tangles tangles(points, bonds);
      ASSERT_EQ(tangles.count_all(), plain_count(points, bonds, nullptr));
      ASSERT_GT(tangles.count_all(), 20u);
      for (const int size : {1, 3, 7, 8, 12, count / 2 + 1}) {
        std::vector<std::size_t> slots;
        std::vector<bool> moving(points.size(), false);
        while (slots.size() < static_cast<std::size_t>(size)) {
          const std::size_t slot = random() % points.size();
          if (moving[slot]) continue;
          moving[slot] = true;
          slots.push_back(slot);
        }
        tangles.set_moving(slots);
        const std::size_t before = tangles.count_moving();
        EXPECT_EQ(before, plain_count(points, bonds, &moving)) << count << " " << size;
        const std::size_t whole = tangles.count_all();
        for (const std::size_t slot : slots) {
          points[slot] = {points[slot].y, coordinate(random)};
        }
        const std::size_t after = tangles.count_moving();
        EXPECT_EQ(after, plain_count(points, bonds, &moving)) << count << " " << size;
        EXPECT_EQ(tangles.count_all(), whole - before + after);
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::depict

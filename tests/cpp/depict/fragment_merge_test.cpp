// Merging fragments through shared atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

#include "depict/depiction_rank.hpp"
#include "depict/fragment_merge.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;
using testing::expect_near;

TEST(MergeFragments, TwoSharedAtomsAlignTheOtherFragment) {
  // Chain 0-2-5-3: the other fragment holds 2, 5 and 3 along x; the
  // reference holds 0, 2 and 5 along y.
  auto graph = testing::graph("C C C C C C", "0-2 2-5 5-3");
  EmbeddedFragment reference = graph->fragment();
  reference.atoms[0] = at(10, 8.5);
  reference.atoms[2] = at(10, 10);
  reference.atoms[5] = at(10, 11.5);
  EmbeddedFragment other = graph->fragment();
  other.atoms[2] = at(0, 0);
  other.atoms[5] = at(1.5, 0);
  other.atoms[3] = at(3, 0.5);
  std::vector<std::uint64_t> common{2, 5};
  ASSERT_TRUE(merge_fragments(reference, other, common).has_value());
  // Rotated by +90 degrees about 2 and shifted onto (10, 10), then possibly
  // mirrored across the shared bond: atom 3 sits at x = 10 -/+ 0.5.
  const Point2D p3 = reference.atoms.at(3).position;
  EXPECT_NEAR(p3.y, 13, 1e-9);
  EXPECT_NEAR(std::abs(p3.x - 10), 0.5, 1e-9);
  EXPECT_EQ(reference.atoms.size(), 4u);
}

TEST(MergeFragments, CrowdingPicksTheEmptierSide) {
  // The reference has a crowd on the +x side of its bond 1-2; the other
  // fragment's atom 3 must end on the -x side.
  auto graph = testing::graph("C C C C C", "1-2 2-3 1-4");
  EmbeddedFragment reference = graph->fragment();
  reference.atoms[1] = at(0, 0);
  reference.atoms[2] = at(0, 1.5);
  reference.atoms[4] = at(1.3, -0.75);
  reference.atoms[0] = at(1.5, 1.5);
  EmbeddedFragment other = graph->fragment();
  other.atoms[1] = at(0, 0);
  other.atoms[2] = at(1.5, 0);
  other.atoms[3] = at(2.25, -1.3);  // lands on the crowded side first
  std::vector<std::uint64_t> common{1, 2};
  ASSERT_TRUE(merge_fragments(reference, other, common).has_value());
  EXPECT_LT(reference.atoms.at(3).position.x, 0.0);
}

TEST(MergeFragments, Errors) {
  auto graph = testing::graph("C C C", "0-1 1-2");
  auto twin = testing::graph("C C C", "0-1 1-2");
  EmbeddedFragment reference = graph->fragment();
  reference.atoms[1] = at(0, 0);
  EmbeddedFragment foreign = twin->fragment();
  foreign.atoms[1] = at(0, 0);
  std::vector<std::uint64_t> common{1};
  EXPECT_EQ(merge_fragments(reference, foreign, common).error().message(),
            "fragment topology does not match");
  EmbeddedFragment other = graph->fragment();
  other.atoms[1] = at(0, 0);
  std::vector<std::uint64_t> none;
  EXPECT_EQ(merge_fragments(reference, other, none).error().message(),
            "fragments have no common atoms");
  // One shared atom without neighbours on either side to align by.
  EXPECT_EQ(merge_fragments(reference, other, common).error().message(),
            "atom 1 has only 0 embedded neighbors");
  std::vector<std::uint64_t> missing{0};
  EXPECT_EQ(merge_fragments(reference, other, missing).error().message(),
            "atom 0 is not embedded");
}

TEST(MergeFragments, OrientByCrowdingCountsCoincidentAtomsFinitely) {
  auto graph = testing::graph("C C C C", "0-1");
  EmbeddedFragment reference = graph->fragment();
  reference.atoms[0] = at(0, 0);
  reference.atoms[1] = at(1.5, 0);
  reference.atoms[2] = at(0.75, 1);
  EmbeddedFragment other = graph->fragment();
  other.atoms[0] = at(0, 0);
  other.atoms[1] = at(1.5, 0);
  other.atoms[3] = at(0.75, 1);  // lies exactly on the reference's atom 2
  ASSERT_TRUE(orient_by_crowding(reference, other, 0, 1).has_value());
  // The 1000 share of the coincident pair makes the mirror image better.
  EXPECT_NEAR(other.atoms[3].position.y, -1, 1e-9);
}

TEST(MergeFragments, OrientByCrowdingDecidesAsTheLengthsDo) {
  // The other fragment is mirrored when the sum of 1/d (1000 below 0.001)
  // over its new atoms and the reference atoms drops by more than 1e-4,
  // the lengths measured as Point2D measures them. Random drawings, atoms
  // at and just off 0.001 from reference atoms, and new atoms at every
  // place next to where the difference passes 1e-4 (found by halving).
  auto graph = testing::graph("C C C C C C C C", "0-1");
  auto decide = [&](const EmbeddedFragment& reference, const EmbeddedFragment& other) {
    const Point2D a = reference.atoms.at(0).position;
    const Point2D b = reference.atoms.at(1).position;
    double as_is = 0.0;
    double mirrored = 0.0;
    for (const auto& [index, atom] : other.atoms) {
      if (reference.holds(index)) continue;
      const Point2D q = reflect_point_across_line(atom.position, a, b);
      for (const auto& [ri, target] : reference.atoms) {
        const double d = (target.position - atom.position).length();
        const double e = (target.position - q).length();
        as_is += d > 0.001 ? 1.0 / d : 1000.0;
        mirrored += e > 0.001 ? 1.0 / e : 1000.0;
      }
    }
    return as_is - mirrored > 1e-4;
  };
  auto check = [&](const EmbeddedFragment& reference, const EmbeddedFragment& other) {
    EmbeddedFragment moved = other;
    ASSERT_TRUE(orient_by_crowding(reference, moved, 0, 1).has_value());
    const bool mirrored = moved.atoms.at(7).position != other.atoms.at(7).position;
    EXPECT_EQ(mirrored, decide(reference, other))
        << other.atoms.at(7).position.x << " " << other.atoms.at(7).position.y;
  };
  auto fragments = [&](Point2D crowd, Point2D second_crowd, Point2D mover,
                       Point2D second_mover = {-1.5, 0.0}) {
    EmbeddedFragment reference = graph->fragment();
    reference.atoms[0] = at(0, 0);
    reference.atoms[1] = at(1.5, 0);
    reference.atoms[2] = at(crowd.x, crowd.y);
    reference.atoms[3] = at(second_crowd.x, second_crowd.y);
    EmbeddedFragment other = graph->fragment();
    other.atoms[0] = at(0, 0);
    other.atoms[1] = at(1.5, 0);
    other.atoms[6] = at(second_mover.x, second_mover.y);
    other.atoms[7] = at(mover.x, mover.y);
    return std::pair{reference, other};
  };
  std::mt19937 random(61);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (int k = 0; k < 300; ++k) {
    const auto [reference, other] =
        fragments({coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)},
                  {coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)});
    check(reference, other);
  }
  const Point2D crowd{0.75, 2.0};
  for (const double offset : {0.001, std::nextafter(0.001, 1.0), std::nextafter(0.001, 0.0), 0.0}) {
    const auto [reference, other] = fragments(crowd, {2, -1}, {crowd.x + offset, crowd.y});
    check(reference, other);
  }
  // The new atom above the bond at height y (the other one on the bond's
  // line): mirrored below it, the sum drops by more as y grows; halve down
  // to neighbouring heights on either side of the step.
  auto gain_clears = [&](double y) {
    const auto [reference, other] = fragments(crowd, {2, -1}, {0.75, y});
    return decide(reference, other);
  };
  double low = 0.0;
  double high = 1.0;
  ASSERT_FALSE(gain_clears(low));
  ASSERT_TRUE(gain_clears(high));
  while (std::nextafter(low, high) < high) {
    const double middle = 0.5 * (low + high);
    if (middle <= low || middle >= high) break;
    (gain_clears(middle) ? high : low) = middle;
  }
  double y = low;
  for (int step = 0; step < 3; ++step) y = std::nextafter(y, 0.0);
  for (int step = 0; step < 7; ++step, y = std::nextafter(y, 1.0)) {
    const auto [reference, other] = fragments(crowd, {2, -1}, {0.75, y});
    check(reference, other);
  }
}

TEST(AbsorbOverlappingFragments, CursorFollowsRemovals) {
  auto graph = testing::graph("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-6 6-7");
  auto make = [&](std::vector<std::uint64_t> atoms, double x) {
    EmbeddedFragment fragment = graph->fragment();
    double y = 0;
    for (const std::uint64_t atom : atoms) {
      fragment.atoms[atom] = at(x, y);
      y += 1.5;
    }
    return fragment;
  };
  EmbeddedFragment main = make({2, 3}, 0);
  main.atoms[2].first_neighbour = 3;
  main.atoms[3].first_neighbour = 2;
  std::vector<EmbeddedFragment> list;
  list.push_back(make({6, 7}, 5));
  list.push_back(make({3, 4}, 9));  // shares atom 3
  list.push_back(make({0}, 20));
  list.push_back(make({5}, 30));
  list[1].atoms[3].first_neighbour = 4;
  list[1].atoms[3].normal = {1, 0};
  list[1].atoms[4].first_neighbour = 3;
  std::size_t cursor = 3;
  ASSERT_TRUE(absorb_overlapping_fragments(main, list, cursor).has_value());
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_TRUE(main.holds(4));
  // A finished fragment is never merged, even when it shares atoms.
  std::vector<EmbeddedFragment> done_list;
  done_list.push_back(make({4, 5}, 40));
  done_list[0].done = true;
  std::size_t other_cursor = 0;
  ASSERT_TRUE(absorb_overlapping_fragments(main, done_list, other_cursor).has_value());
  EXPECT_EQ(done_list.size(), 1u);
}

}  // namespace
}  // namespace tarvex::depict

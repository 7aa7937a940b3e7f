// Crowding, close pairs and crossing bonds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "depict/collisions.hpp"
#include "depict/graph_distances.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;

TEST(FindCollisions, CloseDistanceScalesWithElements) {
  struct Case {
    const char* atoms;
    double distance;
    bool close;
  };
  // 0.6 apart for carbons: 0.36 < 0.49; nitrogens 0.9 apart: 0.81 / 1.69
  // < 0.49; carbon and oxygen 0.8 apart: 0.64 / 1.3 = 0.4923 is not.
  const Case cases[] = {{"C C", 0.6, true}, {"N N", 0.9, true}, {"C O", 0.8, false}};
  for (const Case& c : cases) {
    auto graph = testing::graph(c.atoms, "");
    GraphDistances distances(graph->topology);
    EmbeddedFragment fragment = graph->fragment();
    fragment.atoms[0] = at(0, 0);
    fragment.atoms[1] = at(c.distance, 0);
    const auto found = find_collisions(fragment, distances, false, true);
    EXPECT_EQ(found.size(), c.close ? 1u : 0u) << c.atoms;
    if (c.close) {
      EXPECT_EQ(found[0], (AtomPair{1, 0}));
    }
  }
}

TEST(FindCollisions, CrowdingAndBondedPairs) {
  auto graph = testing::graph("C C C", "0-1");
  GraphDistances distances(graph->topology);
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(0, 0);
  fragment.atoms[2] = at(2, 0);
  EXPECT_TRUE(find_collisions(fragment, distances, false, false).empty());
  EXPECT_EQ(find_collisions(fragment, distances, false, true).size(), 1u);
  // The coincident pair counts 1000, not infinity; both see atom 2 at 2.
  EXPECT_DOUBLE_EQ(fragment.atoms[0].crowding, 1000.25);
  EXPECT_DOUBLE_EQ(fragment.atoms[2].crowding, 0.5);
  // Every call rewrites the crowding from the current positions.
  fragment.atoms[1] = at(0, 1);
  find_collisions(fragment, distances, false, true);
  EXPECT_DOUBLE_EQ(total_crowding(fragment), 2 * (1.0 + 0.25 + 0.2));
}

TEST(FindCollisions, CrossingBondsReportTheFarthestEnds) {
  // Chain 0-1-2-3-4-5-6: bonds 0-1 and 4-5 cross. The candidate distances
  // are (0,4) 4, (0,5) 5, (1,4) 3, (1,5) 4: the pair (0, 5).
  auto graph = testing::graph("C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-6");
  GraphDistances distances(graph->topology);
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(2, 2);
  fragment.atoms[2] = at(4, 2);
  fragment.atoms[3] = at(6, 2);
  fragment.atoms[4] = at(2, -1);
  fragment.atoms[5] = at(0, 3);
  fragment.atoms[6] = at(-3, 3);
  const auto found = find_collisions(fragment, distances, true, true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (AtomPair{0, 5}));
  // Bonds meeting at an atom (3-4 and 4-5) are never reported, and without
  // the crossing search nothing is left.
  EXPECT_TRUE(find_collisions(fragment, distances, false, true).empty());
}

TEST(FindCollisions, EndTouchingASegmentIsACrossing) {
  auto graph = testing::graph("C C C C", "0-1 2-3");
  GraphDistances distances(graph->topology);
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(3, 0);
  fragment.atoms[2] = at(1.5, 0);  // on bond 0-1
  fragment.atoms[3] = at(1.5, 1.5);
  const auto found = find_collisions(fragment, distances, true, true);
  ASSERT_EQ(found.size(), 1u);
  // Unconnected atoms are 1e8 apart: the first candidate stays.
  EXPECT_EQ(found[0], (AtomPair{0, 2}));
}

TEST(FindCollisions, LargeFragmentsFindTheSamePairsAsSmallOnes) {
  // A grid of 15 x 15 atoms with some pairs pushed together: the grid
  // search must list exactly the pairs of the full scan, in its order.
  std::string atoms;
  for (int i = 0; i < 225; ++i) atoms += i % 7 == 0 ? "N " : "C ";
  auto graph = testing::graph(atoms, "");
  GraphDistances distances(graph->topology);
  EmbeddedFragment fragment = graph->fragment();
  for (int i = 0; i < 225; ++i) {
    fragment.atoms[i] = at((i % 15) * 1.1 + (i % 4 == 0 ? 0.45 : 0.0), (i / 15) * 0.95);
  }
  std::vector<AtomPair> expected;
  std::vector<std::uint64_t> keys;
  for (const auto& [index, atom] : fragment.atoms) keys.push_back(index);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Point2D d = fragment.atoms[keys[i]].position - fragment.atoms[keys[j]].position;
      const double fi = graph->topology.atoms[keys[i]].atomic_number == 6 ? 1.0 : 1.3;
      const double fj = graph->topology.atoms[keys[j]].atomic_number == 6 ? 1.0 : 1.3;
      if (d.length_squared() / (fi * fj) < 0.48999999999999994) expected.emplace_back(keys[i], keys[j]);
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(find_collisions(fragment, distances, false, true), expected);
}

TEST(FindCollisions, SmallFragmentsFindThePairsOfTheFullScan) {
  // Drug-sized fragments are swept along x: random crowded points, with and
  // without an atom at a non-finite place, give exactly the pairs of the
  // full scan, in its order.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 6.0);
  for (const bool with_nan : {false, true}) {
    std::string atoms;
    for (int i = 0; i < 60; ++i) atoms += i % 5 == 0 ? "O " : "C ";
    auto graph = testing::graph(atoms, "");
    GraphDistances distances(graph->topology);
    EmbeddedFragment fragment = graph->fragment();
    for (int i = 0; i < 60; ++i) fragment.atoms[i] = at(coordinate(random), coordinate(random));
    if (with_nan) fragment.atoms[17] = at(std::nan(""), 1.0);
    std::vector<AtomPair> expected;
    for (std::uint64_t i = 0; i < 60; ++i) {
      for (std::uint64_t j = 0; j < i; ++j) {
        const Point2D d = fragment.atoms[i].position - fragment.atoms[j].position;
        const double fi = i % 5 == 0 ? 1.3 : 1.0;
        const double fj = j % 5 == 0 ? 1.3 : 1.0;
        if (d.length_squared() / (fi * fj) < 0.48999999999999994) expected.emplace_back(i, j);
      }
    }
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(find_collisions(fragment, distances, false, true), expected) << with_nan;
  }
}

// Random chains laid out in a square of the given side, some atoms
// optionally put at a non-finite place or far away.
struct Scatter {
  int atoms;
  double side;
  bool with_nan;
  bool with_far;
};

std::unique_ptr<testing::Graph> scattered_chain(const Scatter& scatter, std::mt19937& random,
                                                EmbeddedFragment& fragment) {
  std::string atoms;
  std::string bonds;
  for (int i = 0; i < scatter.atoms; ++i) {
    atoms += i % 5 == 0 ? "O " : "C ";
    if (i > 0 && i % 9 != 0) bonds += std::to_string(i - 1) + "-" + std::to_string(i) + " ";
  }
  auto graph = testing::graph(atoms, bonds);
  fragment = graph->fragment();
  std::uniform_real_distribution<double> coordinate(0.0, scatter.side);
  for (int i = 0; i < scatter.atoms; ++i) fragment.atoms[i] = at(coordinate(random), coordinate(random));
  if (scatter.with_nan) fragment.atoms[17] = at(1.0, std::nan(""));
  if (scatter.with_far) fragment.atoms[23] = at(3e12, -1.0);
  return graph;
}

TEST(FindCollisions, EverySearchFindsThePairsOfTheFullScan) {
  // Small fragments are swept along x, large ones searched through a grid
  // (or swept when their atoms lie too far apart for one, or scanned in full
  // when one has no place): the close pairs are those of the full scan, in
  // its order, whatever the route.
  const Scatter cases[] = {{60, 6.0, false, false},  {60, 6.0, true, false},
                           {150, 9.0, false, false}, {150, 9.0, true, false},
                           {150, 9.0, false, true},  {400, 15.0, false, false}};
  std::mt19937 random(11);
  for (const Scatter& scatter : cases) {
    EmbeddedFragment fragment;
    auto graph = scattered_chain(scatter, random, fragment);
    GraphDistances distances(graph->topology);
    std::vector<AtomPair> expected;
    for (std::uint64_t i = 0; i < fragment.atoms.size(); ++i) {
      for (std::uint64_t j = 0; j < i; ++j) {
        const Point2D d = fragment.atoms[i].position - fragment.atoms[j].position;
        const double fi = i % 5 == 0 ? 1.3 : 1.0;
        const double fj = j % 5 == 0 ? 1.3 : 1.0;
        if (d.length_squared() / (fi * fj) < 0.48999999999999994) expected.emplace_back(i, j);
      }
    }
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(find_collisions(fragment, distances, false, true), expected)
        << scatter.atoms << " " << scatter.with_nan << " " << scatter.with_far;
  }
}

TEST(CollisionCount, CountsWhatTheReportListsUpToTheLimit) {
  // The count is the report's close pairs plus the weight per crossing; with
  // a limit it is exact up to the limit and above it beyond. The crossings
  // searched alone are the report's.
  const Scatter cases[] = {{30, 4.0, false, false}, {60, 7.0, true, false},
                           {150, 10.0, false, false}, {150, 10.0, false, true}};
  std::mt19937 random(5);
  for (const Scatter& scatter : cases) {
    EmbeddedFragment fragment;
    auto graph = scattered_chain(scatter, random, fragment);
    for (const bool crossings : {false, true}) {
      for (const bool bonded : {false, true}) {
        const CollisionReport report = collision_report(fragment, crossings, bonded, false);
        if (crossings) {
          const std::vector<CrossingBonds> alone = crossing_bonds(fragment);
          ASSERT_EQ(alone.size(), report.crossings.size());
          for (std::size_t k = 0; k < alone.size(); ++k) {
            EXPECT_EQ((std::array{alone[k].a1, alone[k].a2, alone[k].b1, alone[k].b2}),
                      (std::array{report.crossings[k].a1, report.crossings[k].a2,
                                  report.crossings[k].b1, report.crossings[k].b2}));
          }
        }
        for (const std::size_t weight : {std::size_t{1}, std::size_t{10}}) {
          const std::size_t full = report.close.size() + weight * report.crossings.size();
          ASSERT_GT(full, 3u);
          EXPECT_EQ(collision_count(fragment, crossings, bonded, weight), full);
          for (const std::size_t limit : {std::size_t{0}, full / 2, full - 1, full, full + 7}) {
            const std::size_t counted = collision_count(fragment, crossings, bonded, weight, limit);
            if (full <= limit) {
              EXPECT_EQ(counted, full);
            } else {
              EXPECT_GT(counted, limit);
            }
          }
        }
      }
    }
  }
}

TEST(CollisionReport, RepeatedSearchesSeeEveryChange) {
  // Searches one after another over atoms at the same places, which differ
  // only in their bonds, their elements or one atom moved: each finds what
  // its own drawing holds.
  struct Case {
    const char* atoms;
    const char* bonds;
    std::vector<Point2D> places;
    bool include_bonded;
    std::size_t close;
    std::size_t crossings;
  };
  const std::vector<Point2D> square{{0, 0}, {3, 0}, {1.5, -1}, {1.5, 1}};
  const Case cases[] = {
      {"C C C C", "0-1 2-3", square, true, 0, 1},
      {"C C C C", "0-2 1-3", square, true, 0, 0},
      {"C C C C", "0-1 2-3", square, true, 0, 1},
      {"C C", "", {{0, 0}, {0.75, 0}}, true, 0, 0},
      {"N N", "", {{0, 0}, {0.75, 0}}, true, 1, 0},
      {"N N", "0-1", {{0, 0}, {0.75, 0}}, false, 0, 0},
      {"N N", "0-1", {{0, 0}, {0.75, 0}}, true, 1, 0},
      {"N N", "", {{0, 0}, {0.75, 0}}, false, 1, 0},
      {"N N", "", {{0, 0}, {0.9100000000000001, 0}}, false, 0, 0},
      {"N N", "", {{0, 0}, {0.9099999999999999, 0}}, false, 1, 0},
  };
  for (const Case& c : cases) {
    auto graph = testing::graph(c.atoms, c.bonds);
    EmbeddedFragment fragment = graph->fragment();
    for (std::size_t i = 0; i < c.places.size(); ++i) fragment.atoms[i] = at(c.places[i].x, c.places[i].y);
    for (int repeat = 0; repeat < 2; ++repeat) {
      const CollisionReport report = collision_report(fragment, true, c.include_bonded, false);
      EXPECT_EQ(report.close.size(), c.close) << c.atoms << " / " << c.bonds;
      EXPECT_EQ(report.crossings.size(), c.crossings) << c.atoms << " / " << c.bonds;
      EXPECT_EQ(crossing_bonds(fragment).size(), c.crossings) << c.atoms << " / " << c.bonds;
      // Without bonded pairs, and the crossings only when no pair is close.
      const CollisionReport plain = collision_report(fragment, true, false, false);
      const CollisionReport first = close_pairs_else_crossings(fragment);
      EXPECT_EQ(first.close, plain.close) << c.atoms << " / " << c.bonds;
      EXPECT_EQ(first.crossings.size(), plain.close.empty() ? plain.crossings.size() : 0u)
          << c.atoms << " / " << c.bonds;
    }
  }
}

// The close pairs of the full scan, later atom first, in its order.
std::vector<AtomPair> scanned_close_pairs(const EmbeddedFragment& fragment) {
  std::vector<AtomPair> pairs;
  for (std::uint64_t i = 0; i < fragment.atoms.size(); ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      const Point2D d = fragment.atoms.at(i).position - fragment.atoms.at(j).position;
      const double fi = i % 5 == 0 ? 1.3 : 1.0;
      const double fj = j % 5 == 0 ? 1.3 : 1.0;
      if (d.length_squared() / (fi * fj) < 0.48999999999999994) pairs.emplace_back(i, j);
    }
  }
  return pairs;
}

std::vector<std::array<std::uint64_t, 4>> ends_of(const std::vector<CrossingBonds>& crossings) {
  std::vector<std::array<std::uint64_t, 4>> ends;
  for (const CrossingBonds& c : crossings) ends.push_back({c.a1, c.a2, c.b1, c.b2});
  return ends;
}

TEST(CollisionReport, AfterMovesAndCountsAsAFreshSearch) {
  // A fragment searched again and again while a few of its atoms move or
  // half of it is mirrored, wide or tall, with a count before each report
  // (a count that runs to the end keeps what it met for the next report):
  // every report lists the close pairs of the full scan and the crossings
  // of a search of the same places with nothing kept, and the count is the
  // report's size.
  struct Case {
    Scatter scatter;
    double stretch_y;
  };
  const Case cases[] = {{{40, 5.0, false, false}, 1.0},
                        {{40, 5.0, false, false}, 3.0},
                        {{150, 9.0, false, false}, 0.4},
                        {{60, 6.0, true, false}, 1.0}};
  std::mt19937 random(29);
  std::uniform_real_distribution<double> nudge(-0.4, 0.4);
  for (const Case& c : cases) {
    EmbeddedFragment fragment;
    auto graph = scattered_chain(c.scatter, random, fragment);
    EmbeddedFragment other;
    auto other_graph = scattered_chain({12, 3.0, false, false}, random, other);
    const std::uint64_t n = fragment.atoms.size();
    for (auto& [index, atom] : fragment.atoms) atom.position.y *= c.stretch_y;
    for (int step = 0; step < 12; ++step) {
      if (step % 4 == 3) {
        for (std::uint64_t i = 0; i < n / 2; ++i) {
          fragment.atoms.at(i).position.x = 2.5 - fragment.atoms.at(i).position.x;
        }
      } else {
        for (int moved = 0; moved < 3; ++moved) {
          EmbeddedAtom& atom = fragment.atoms.at(random() % n);
          atom.position += Point2D{nudge(random), nudge(random)};
        }
      }
      const std::size_t counted = collision_count(fragment, true, true);
      const CollisionReport kept = collision_report(fragment, true, true, false);
      (void)collision_report(other, true, true, false);
      const CollisionReport fresh = collision_report(fragment, true, true, false);
      EXPECT_EQ(kept.close, scanned_close_pairs(fragment)) << c.scatter.atoms << " " << step;
      EXPECT_EQ(kept.close, fresh.close) << c.scatter.atoms << " " << step;
      EXPECT_EQ(ends_of(kept.crossings), ends_of(fresh.crossings)) << c.scatter.atoms << " " << step;
      EXPECT_EQ(counted, fresh.size()) << c.scatter.atoms << " " << step;
    }
  }
}

TEST(CollisionReport, HoldsEveryTouchingPairAndEveryCrossingInsideBoth) {
  // The faults untangling counts are collisions too: atoms closer than a
  // third of a bond are close pairs, bonds crossing at a point inside both
  // are crossings. Untangling takes its first count from the report.
  const Scatter cases[] = {{40, 4.0, false, false}, {90, 6.0, false, false},
                           {150, 9.0, false, false}};
  std::mt19937 random(31);
  for (const Scatter& scatter : cases) {
    EmbeddedFragment fragment;
    auto graph = scattered_chain(scatter, random, fragment);
    const CollisionReport report = collision_report(fragment, true, true, false);
    const std::vector<std::array<std::uint64_t, 4>> crossings = ends_of(report.crossings);
    std::size_t touching = 0;
    std::size_t inside = 0;
    const auto& atoms = fragment.atoms;
    for (std::uint64_t i = 0; i < atoms.size(); ++i) {
      for (std::uint64_t j = 0; j < i; ++j) {
        if ((atoms.at(i).position - atoms.at(j).position).length_squared() >= 0.25) continue;
        ++touching;
        EXPECT_NE(std::find(report.close.begin(), report.close.end(), AtomPair{i, j}),
                  report.close.end());
      }
    }
    const auto& bonds = graph->topology.bonds;
    for (std::size_t p = 0; p < bonds.size(); ++p) {
      for (std::size_t q = p + 1; q < bonds.size(); ++q) {
        const std::uint64_t a1 = bonds[p].begin.value, a2 = bonds[p].end.value;
        const std::uint64_t b1 = bonds[q].begin.value, b2 = bonds[q].end.value;
        if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) continue;
        if (!segments_properly_cross(atoms.at(a1).position, atoms.at(a2).position,
                                     atoms.at(b1).position, atoms.at(b2).position)) {
          continue;
        }
        ++inside;
        EXPECT_NE(std::find(crossings.begin(), crossings.end(), std::array{a1, a2, b1, b2}),
                  crossings.end());
      }
    }
    EXPECT_GT(touching, 3u) << scatter.atoms;
    EXPECT_GT(inside, 3u) << scatter.atoms;
  }
}

TEST(Crowding, BitForBitThePlainPairwiseSum) {
  // Per atom, the sum over the other atoms of 1/d^2 (1000 when closer than
  // sqrt(0.001)), added pair by pair in the order (1,0), (2,0), (2,1), ...;
  // the total adds the atoms in order. Fragments of every length around the
  // lanes' width, with coincident atoms and non-finite places.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  std::mt19937 random(17);
  std::uniform_real_distribution<double> coordinate(-4.0, 4.0);
  for (const int count : {0, 1, 2, 3, 4, 5, 8, 31, 64}) {
    for (const bool odd_places : {false, true}) {
      std::string atoms;
      for (int i = 0; i < count; ++i) atoms += "C ";
      auto graph = testing::graph(atoms, "");
      EmbeddedFragment fragment = graph->fragment();
      std::vector<Point2D> positions;
      for (int i = 0; i < count; ++i) {
        Point2D p{coordinate(random), coordinate(random)};
        if (i % 6 == 5) p = positions[static_cast<std::size_t>(i - 2)];  // coincident
        if (odd_places && i % 7 == 3) p = {i % 2 == 0 ? nan : inf, 1.0};
        if (odd_places && i == count - 1) p = {-inf, -inf};
        positions.push_back(p);
        fragment.atoms[static_cast<std::uint64_t>(i)] = at(p.x, p.y);
      }
      std::vector<double> expected(positions.size(), 0.0);
      for (std::size_t i = 0; i < positions.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          const double dx = positions[i].x - positions[j].x;
          const double dy = positions[i].y - positions[j].y;
          const double d2 = dx * dx + dy * dy;
          const double share = d2 > 0.001 ? 1.0 / d2 : 1000.0;
          // The later atom's shares all come before its shares as the
          // earlier atom of a pair.
          expected[i] += share;
          expected[j] += share;
        }
      }
      double total = 0.0;
      for (const double value : expected) total += value;
      collision_report(fragment, false, true, true);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(bits(fragment.atoms[static_cast<std::uint64_t>(i)].crowding), bits(expected[i]))
            << count << " " << i;
      }
      EXPECT_EQ(bits(total_crowding_of(positions)), bits(total)) << count;
      EXPECT_EQ(bits(total_crowding_of(fragment)), bits(total)) << count;
    }
  }
}

TEST(GraphDistances, BondCountsRowByRow) {
  // A 4-ring a-b-c-d (0-1-2-3) with a tail 3-4, and an isolated atom 5.
  auto graph = testing::graph("C C C C C C", "0-1 1-2 2-3 3-0 3-4");
  GraphDistances distances(graph->topology);
  EXPECT_EQ(distances.at(0, 2), 2.0);
  EXPECT_EQ(distances.at(1, 4), 3.0);
  EXPECT_EQ(distances.at(4, 4), 0.0);
  EXPECT_EQ(distances.at(0, 5), kUnreachable);
  EXPECT_EQ(distances.at(5, 0), kUnreachable);
}

}  // namespace
}  // namespace tarvex::depict

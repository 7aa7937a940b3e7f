// The clean-up stages: flip repair, terminal and ring-path relief, path
// angle expansion.
#include <gtest/gtest.h>

#include <cmath>

#include "depict/cleanup.hpp"
#include "depict/collisions.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;
using testing::expect_near;

TEST(SpiroCentre, TwoRingsMeetingAtOneAtom) {
  auto spiro = testing::smiles("C1CCC2(C1)CCCCC2");
  EXPECT_TRUE(is_spiro_centre(spiro->fragment(), 3));
  EXPECT_FALSE(is_spiro_centre(spiro->fragment(), 2));
  auto fused = testing::smiles("C1CCC2CCCCC2C1");
  for (std::uint64_t atom = 0; atom < fused->topology.atoms.size(); ++atom) {
    EXPECT_FALSE(is_spiro_centre(fused->fragment(), atom));
  }
}

TEST(FlipRepair, LeavesCollisionFreeLayoutsAlone) {
  auto graph = testing::graph("C C C", "0-1 1-2");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[2] = at(2.25, 1.3);
  const EmbeddedFragment before = fragment;
  ASSERT_TRUE(remove_collisions_by_flips(fragment).has_value());
  for (const auto& [index, atom] : fragment.atoms) {
    expect_near(atom.position, before.atoms.at(index).position);
  }
}

TEST(FlipRepair, FlipsAwayAnOverlap) {
  // Chain 0-1-2-3-4-5 folded so that 0 and 5 coincide; flipping one of the
  // inner bonds separates them.
  auto graph = testing::graph("C C C C C C", "0-1 1-2 2-3 3-4 4-5");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[2] = at(2.25, 1.3);
  fragment.atoms[3] = at(1.5, 2.6);
  fragment.atoms[4] = at(0, 2.6);
  fragment.atoms[5] = at(-0.3, 0.1);
  GraphDistances distances(graph->topology);
  ASSERT_FALSE(find_collisions(fragment, distances, true, true).empty());
  ASSERT_TRUE(remove_collisions_by_flips(fragment).has_value());
  EXPECT_TRUE(find_collisions(fragment, distances, true, true).empty());
}

TEST(Relief, TwoTerminalAtomsTurnApart) {
  // Two methyls 0 and 3 on the atoms 1 and 2 point at each other.
  auto graph = testing::graph("C C C C", "0-1 1-2 2-3");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[1] = at(0, 0);
  fragment.atoms[2] = at(3, 0);
  fragment.atoms[0] = at(1.2, 0.9);
  fragment.atoms[3] = at(1.8, 0.9);
  ASSERT_TRUE(relieve_terminal_and_ring_paths(fragment).has_value());
  // Each turned by 0.1222 rad about its neighbour, away from the other, then
  // possibly pulled in along its bond.
  const double angle0 = std::atan2(fragment.atoms[0].position.y, fragment.atoms[0].position.x);
  const double angle3 = std::atan2(fragment.atoms[3].position.y, fragment.atoms[3].position.x - 3);
  EXPECT_NEAR(angle0, std::atan2(0.9, 1.2) + 0.1222, 1e-9);
  EXPECT_NEAR(angle3, std::atan2(0.9, -1.2) - 0.1222, 1e-9);
}

TEST(Relief, RingPathAtomsMoveTowardsTheirNeighbours) {
  // Cyclohexane with one atom pushed onto its opposite atom: the pair is
  // joined only through ring bonds, so the ring atoms are pulled inwards.
  auto graph = testing::graph("C C C C C C", core_test::ring_bonds(6, '-'));
  EmbeddedFragment fragment = graph->fragment();
  for (std::uint64_t i = 0; i < 6; ++i) {
    const double angle = i * M_PI / 3;
    fragment.atoms[i] = at(1.5 * std::cos(angle), 1.5 * std::sin(angle));
  }
  fragment.atoms[0] = at(-1.2, 0.1);  // next to atom 3
  const EmbeddedFragment before = fragment;
  ASSERT_TRUE(relieve_terminal_and_ring_paths(fragment).has_value());
  bool moved = false;
  for (const auto& [index, atom] : fragment.atoms) {
    moved = moved || testing::distance(atom.position, before.atoms.at(index).position) > 0.5;
  }
  EXPECT_TRUE(moved);
}

TEST(Relief, CoincidentRingMidpointFails) {
  auto graph = testing::graph("C C C C C C", core_test::ring_bonds(6, '-'));
  EmbeddedFragment fragment = graph->fragment();
  // Atom 1 on the midpoint of 0 and 2, and atom 4 on top of atom 1.
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1, 0);
  fragment.atoms[2] = at(2, 0);
  fragment.atoms[3] = at(3, 2);
  fragment.atoms[4] = at(1, 0.2);
  fragment.atoms[5] = at(-1, 2);
  auto result = relieve_terminal_and_ring_paths(fragment);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "reference points are coincident");
}

TEST(AngleExpansion, OpensAPathAwayFromACollision) {
  // 0-1-2-3-4 bent so that 0 and 4 are close: the angles on the path open.
  auto graph = testing::graph("C C C C C", "0-1 1-2 2-3 3-4");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0.6, 0.3);
  fragment.atoms[1] = at(1.5, 1.5);
  fragment.atoms[2] = at(0, 2.2);
  fragment.atoms[3] = at(-1.5, 1.5);
  fragment.atoms[4] = at(0.0, 0.3);
  GraphDistances distances(graph->topology);
  const double start = testing::distance(fragment.atoms[0].position, fragment.atoms[4].position);
  ASSERT_TRUE(expand_path_angles(fragment).has_value());
  EXPECT_GT(testing::distance(fragment.atoms[0].position, fragment.atoms[4].position), start);
  // Bond lengths are kept: only rotations.
  EXPECT_NEAR(testing::distance(fragment.atoms[0].position, fragment.atoms[1].position),
              std::hypot(0.9, 1.2), 1e-9);
}

TEST(SideAtoms, BreadthFirstWithoutTheBlockedAtoms) {
  auto graph = testing::graph("C C C C C C", "0-1 1-2 2-3 3-4 1-5");
  EmbeddedFragment fragment = graph->fragment();
  for (std::uint64_t i = 0; i < 6; ++i) fragment.atoms[i] = at(i, 0);
  fragment.atoms.erase(5);  // walked through but not returned
  EXPECT_EQ(side_atoms(fragment, 1, 2, 3), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(side_atoms(fragment, 3, 2, 1), (std::vector<std::uint64_t>{3, 4}));
}

TEST(SideAtoms, EveryAngleOfRealMoleculesAsAPlainWalk) {
  // The sides of every angle (previous, vertex, next) of ring and chain
  // atoms in drug-like molecules, with every third atom left out of the
  // fragment, as a breadth-first walk that queues atoms again and skips
  // them when seen lists them.
  auto plain = [](const EmbeddedFragment& fragment, std::uint64_t start, std::uint64_t a,
                  std::uint64_t b) {
    const model::TopologyBlock& topology = *fragment.topology;
    std::vector<bool> visited(topology.atoms.size(), false);
    visited[a] = visited[b] = true;
    std::vector<std::uint64_t> result;
    std::vector<std::uint64_t> queue{start};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t atom = queue[head];
      if (visited[atom]) continue;
      visited[atom] = true;
      if (fragment.holds(atom)) result.push_back(atom);
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        if (!visited[entry.neighbor.value]) queue.push_back(entry.neighbor.value);
      }
    }
    return result;
  };
  for (const char* smiles : {"CC(C)(C)c1ccc2c(c1)C1(CCN(C)CC1)CO2", "OC1C2CC3CC1CC(C2)C3",
                             "CN1CCC23C4OC5=C(O)C=CC(CC1C2C=CC4O)=C35"}) {
    auto graph = testing::smiles(smiles);
    EmbeddedFragment fragment = graph->fragment();
    const std::uint64_t n = graph->topology.atoms.size();
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i % 3 != 2) fragment.atoms[i] = at(i, 0);
    }
    std::size_t angles = 0;
    for (std::uint64_t vertex = 0; vertex < n; ++vertex) {
      const auto row = model::adjacency_neighbors(graph->topology.adjacency, vertex);
      for (const auto& first : row) {
        for (const auto& second : row) {
          const std::uint64_t p = first.neighbor.value;
          const std::uint64_t q = second.neighbor.value;
          if (p == q) continue;
          EXPECT_EQ(side_atoms(fragment, p, vertex, q), plain(fragment, p, vertex, q)) << smiles;
          ++angles;
        }
      }
    }
    EXPECT_GT(angles, 20u);
  }
}

}  // namespace
}  // namespace tarvex::depict

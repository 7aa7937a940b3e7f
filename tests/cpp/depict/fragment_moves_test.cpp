// Local moves on a laid-out fragment and the graph walks they use.
#include <gtest/gtest.h>

#include "depict/fragment_moves.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;
using testing::expect_near;

// A ten-atom chain 0-1-...-9 along x, zig-zagging in y.
EmbeddedFragment zigzag(const testing::Graph& graph) {
  EmbeddedFragment fragment = graph.fragment();
  for (std::uint64_t i = 0; i < 10; ++i) fragment.atoms[i] = at(1.3 * i, i % 2 == 0 ? 0 : 0.75);
  return fragment;
}

std::string chain_bonds(int n) {
  std::string bonds;
  for (int i = 0; i + 1 < n; ++i) bonds += std::to_string(i) + "-" + std::to_string(i + 1) + " ";
  return bonds;
}

std::vector<std::uint64_t> moved(const EmbeddedFragment& before, const EmbeddedFragment& after) {
  std::vector<std::uint64_t> out;
  for (const auto& [index, atom] : before.atoms) {
    if (testing::distance(atom.position, after.atoms.at(index).position) > 1e-9) out.push_back(index);
  }
  return out;
}

TEST(FlipAboutBond, TheSmallerSideMoves) {
  auto graph = testing::graph("C C C C C C C C C C", chain_bonds(10));
  const EmbeddedFragment start = zigzag(*graph);
  struct Case {
    std::uint64_t bond;
    bool side;
    std::vector<std::uint64_t> moving;
  };
  // Bond 6 joins atoms 6 and 7: with the begin atom as pivot the far side
  // holds 7, 8, 9 (3 of 10) and moves; with the end atom as pivot it would
  // be 0..6 (7 of 10), so the other three move, the same atoms mirrored
  // across the same line. Bond 4 (atoms 4, 5): five on each side.
  const Case cases[] = {{6, true, {8, 9}}, {6, false, {8, 9}}, {4, true, {6, 7, 8, 9}}};
  for (const Case& c : cases) {
    EmbeddedFragment fragment = start;
    ASSERT_TRUE(flip_about_bond(fragment, c.bond, c.side).has_value());
    // Atoms on the mirror line (the bond's ends) stay in place.
    EXPECT_EQ(moved(start, fragment), c.moving) << c.bond << " " << c.side;
    ASSERT_TRUE(flip_about_bond(fragment, c.bond, c.side).has_value());
    for (const auto& [index, atom] : fragment.atoms) {
      expect_near(atom.position, start.atoms.at(index).position);
      EXPECT_EQ(atom.clockwise, start.atoms.at(index).clockwise);
    }
  }
}

TEST(FlipAboutBond, FixedAtomsAndInvalidBonds) {
  auto graph = testing::graph("C C C C C C C C C C", chain_bonds(10));
  EmbeddedFragment fragment = zigzag(*graph);
  fragment.atoms[9].fixed = true;
  const EmbeddedFragment start = fragment;
  ASSERT_TRUE(flip_about_bond(fragment, 6, true).has_value());
  EXPECT_TRUE(moved(start, fragment).empty());
  // A fixed atom on the staying side does not stop the move.
  fragment.atoms[9].fixed = false;
  fragment.atoms[0].fixed = true;
  ASSERT_TRUE(flip_about_bond(fragment, 6, true).has_value());
  EXPECT_FALSE(moved(start, fragment).empty());

  EXPECT_EQ(flip_about_bond(fragment, 9, true).error().message(), "invalid collision bond 9");
  auto ring = testing::graph("C C C C C C", core_test::ring_bonds(6, '-'));
  EmbeddedFragment cyclic = ring->fragment();
  for (std::uint64_t i = 0; i < 6; ++i) cyclic.atoms[i] = at(i, 0);
  EXPECT_EQ(flip_about_bond(cyclic, 2, true).error().message(), "invalid collision bond 2");
}

TEST(ShortenTerminalBond, PullsInButNotTooFar) {
  auto graph = testing::graph("C C C", "0-1 1-2");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[2] = at(1.5, 0.8);
  ASSERT_TRUE(shorten_terminal_bond(fragment, 0).has_value());
  expect_near(fragment.atoms[0].position, {0.15, 0});
  ASSERT_TRUE(shorten_terminal_bond(fragment, 2).has_value());
  expect_near(fragment.atoms[2].position, {1.5, 0.8});  // 0.72 is not above 0.75
  EXPECT_EQ(shorten_terminal_bond(fragment, 1).error().message(),
            "atom 1 has only 2 embedded neighbors");
}

TEST(SpiroFlip, MirrorsTheFirstRingAboutItsAxis) {
  // Spiro[4.5]decane with a methyl: the rings 1-5 and 4, 6-10 share atom 4.
  auto graph = testing::smiles("CC1CCC2(C1)CCCCC2");
  ASSERT_EQ(graph->topology.atoms.size(), 11u);
  EmbeddedFragment fragment = graph->fragment();
  for (std::uint64_t i = 0; i < 11; ++i) fragment.atoms[i] = at(static_cast<double>(i), i % 3);
  const EmbeddedFragment start = fragment;
  // Which ring is first depends on the ring order; the side holding the
  // methyl carbon moves with its ring.
  const std::uint64_t spiro = 4;
  flip_spiro_side(fragment, spiro);
  const auto changed = moved(start, fragment);
  EXPECT_FALSE(changed.empty());
  flip_spiro_side(fragment, spiro);
  for (const auto& [index, atom] : fragment.atoms) {
    expect_near(atom.position, start.atoms.at(index).position);
  }
  fragment.atoms[changed.front()].fixed = true;
  flip_spiro_side(fragment, spiro);
  EXPECT_TRUE(moved(start, fragment).empty());
}

TEST(CollectRingPath, WalksSimpleRingAtoms) {
  auto cyclohexane = testing::graph("C C C C C C", core_test::ring_bonds(6, '-'));
  std::vector<std::array<std::uint64_t, 3>> triples;
  collect_ring_path(cyclohexane->fragment(), 2, triples);
  EXPECT_EQ(triples.size(), 6u);
  EXPECT_EQ(triples.front(), (std::array<std::uint64_t, 3>{2, 1, 3}));

  // Naphthalene: fusion atoms 3 and 8 in the SMILES order.
  auto naphthalene = testing::smiles("c1ccc2ccccc2c1");
  std::vector<std::array<std::uint64_t, 3>> none;
  collect_ring_path(naphthalene->fragment(), 3, none);
  EXPECT_TRUE(none.empty());
  std::vector<std::array<std::uint64_t, 3>> next_to_fusion;
  collect_ring_path(naphthalene->fragment(), 2, next_to_fusion);
  std::vector<std::uint64_t> atoms;
  for (const auto& triple : next_to_fusion) atoms.push_back(triple[0]);
  std::sort(atoms.begin(), atoms.end());
  EXPECT_EQ(atoms, (std::vector<std::uint64_t>{0, 1, 2, 9}));
}

TEST(GraphWalks, BranchAtomsAndNeighboursByRank) {
  // A ring through the excluded atom is walked around.
  auto graph = testing::graph("C C C C C", "0-1 1-2 2-3 3-0 3-4");
  EXPECT_EQ(branch_atoms(graph->topology, 1, 0), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(branch_atoms(graph->topology, 4, 3), (std::vector<std::uint64_t>{4}));
  const std::vector<std::int32_t> keys{5, 9, 1, 1, 0};
  EXPECT_EQ(neighbours_by_rank(graph->topology, 3, keys), (std::vector<std::uint64_t>{4, 2, 0}));
  // A long chain is walked without recursion.
  constexpr int kLong = 200000;
  std::string atoms;
  for (int i = 0; i < kLong; ++i) atoms += "C ";
  auto chain = testing::graph(atoms, chain_bonds(kLong));
  EXPECT_EQ(branch_atoms(chain->topology, 0, kLong).size(), static_cast<std::size_t>(kLong));
}

}  // namespace
}  // namespace tarvex::depict

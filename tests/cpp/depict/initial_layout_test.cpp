// The initial layout: seeds, growth and the order of the fragments.
#include <gtest/gtest.h>

#include "depict/initial_layout.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

std::vector<EmbeddedFragment> initial_fragments(const testing::Graph& graph,
                                                const CoordinateMap& map = {}) {
  auto fragments = initial_fragment_layout(graph.topology, graph.rings, map, false);
  EXPECT_TRUE(fragments.has_value()) << fragments.error().message();
  return fragments ? std::move(*fragments) : std::vector<EmbeddedFragment>{};
}

TEST(InitialLayout, EmptyAndSingleAtom) {
  auto empty = testing::graph_of({});
  EXPECT_TRUE(initial_fragments(*empty).empty());
  auto single = testing::graph("C", "");
  const auto fragments = initial_fragments(*single);
  ASSERT_EQ(fragments.size(), 1u);
  const EmbeddedAtom& atom = fragments[0].atoms.at(0);
  testing::expect_near(atom.position, {0, 0});
  testing::expect_near(atom.normal, {1, 0});
  EXPECT_TRUE(fragments[0].done);
}

TEST(InitialLayout, ComponentsAreSeededByElementAndDegree) {
  // Ethanol (C0, C1, O2) and methane (C3): the methane carbon (rank 600)
  // is seeded first, then the ethanol from C0 (rank 601).
  auto graph = testing::graph("C C O C", "0-1 1-2");
  const auto fragments = initial_fragments(*graph);
  ASSERT_EQ(fragments.size(), 2u);
  EXPECT_EQ(fragments[0].atoms.size(), 1u);
  EXPECT_TRUE(fragments[0].holds(3));
  EXPECT_EQ(fragments[1].atoms.size(), 3u);
  testing::expect_near(fragments[1].atoms.at(0).position, {0, 0});
  for (const EmbeddedFragment& fragment : fragments) {
    EXPECT_TRUE(fragment.done);
    for (const auto& [index, atom] : fragment.atoms) EXPECT_TRUE(atom.pending.empty());
  }
}

TEST(InitialLayout, EveryAtomInExactlyOneFragment) {
  auto graph = testing::smiles("C/C=C/c1ccc2CCCCc2c1.[Na+].C1CC1C(=O)O");
  const auto fragments = initial_fragments(*graph);
  ASSERT_EQ(fragments.size(), 3u);
  std::vector<int> seen(graph->topology.atoms.size(), 0);
  for (const EmbeddedFragment& fragment : fragments) {
    for (const auto& [index, atom] : fragment.atoms) ++seen[index];
  }
  for (const int count : seen) EXPECT_EQ(count, 1);
}

TEST(InitialLayout, CoordinateMap) {
  auto graph = testing::smiles("c1ccccc1CCCCO");
  const std::uint64_t n = graph->topology.atoms.size();
  auto bad = initial_fragment_layout(graph->topology, graph->rings, {{n, {0, 0}}}, false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "fragment layout failed: atom " + std::to_string(n) + " is out of range for " +
                std::to_string(n) + " atoms");
  // One entry makes no fixed fragment.
  const auto unfixed = initial_fragments(*graph, {{9, {5, 5}}});
  ASSERT_EQ(unfixed.size(), 1u);
  for (const auto& [index, atom] : unfixed[0].atoms) EXPECT_FALSE(atom.fixed);
  // Two entries: the fixed fragment is grown first, even though the ring
  // system is larger, and the mapped atoms keep their points.
  const auto fixed = initial_fragments(*graph, {{9, {5, 5}}, {10, {6.5, 5}}});
  ASSERT_EQ(fixed.size(), 1u);
  testing::expect_near(fixed[0].atoms.at(9).position, {5, 5});
  testing::expect_near(fixed[0].atoms.at(10).position, {6.5, 5});
  EXPECT_TRUE(fixed[0].atoms.at(9).fixed);
  EXPECT_EQ(fixed[0].atoms.size(), n);
}

}  // namespace
}  // namespace tarvex::depict

/*
 * Tests how add_graph_edge builds a graph and how it refuses bad input. Accepted edges must show
 * up alike in the edge list, adjacency lists and endpoint lookup; refused ones must return the
 * right error and change nothing.
 */
#include "ringdecomposer/graph.hpp"

#include <gtest/gtest.h>

namespace tarvex::ringdecomposer {
namespace {

using E = RingDecomposerError;

TEST(AddGraphEdge, IdsEdgesAndAdjacencyInInsertionOrder) {
  Graph graph(4);
  EXPECT_EQ(graph.add_graph_edge(2, 0), 0u);
  EXPECT_EQ(graph.add_graph_edge(0, 3), 1u);
  EXPECT_EQ(graph.add_graph_edge(3, 2), 2u);
  // Each entry is the id followed by the smaller and larger endpoint, so adding 2-0 is stored as
  // {0, 0, 2}.
  EXPECT_EQ(graph.edges(), (std::vector<GraphEdge>{{0, 0, 2}, {1, 0, 3}, {2, 2, 3}}));
  EXPECT_EQ(graph.neighbours(0), (std::vector<GraphNeighbour>{{2, 0}, {3, 1}}));
  EXPECT_EQ(graph.neighbours(2), (std::vector<GraphNeighbour>{{0, 0}, {3, 2}}));
  EXPECT_TRUE(graph.neighbours(1).empty());
  EXPECT_EQ(graph.edge_ids_by_endpoints().at({2, 3}), 2u);
  // Lookup ignores direction: this edge was added as 0-3.
  EXPECT_EQ(graph.edge_between(3, 0), 1u);
  EXPECT_EQ(graph.edge_between(1, 0), std::nullopt);
}

TEST(AddGraphEdge, RejectsBadEdgesInCheckOrderAndLeavesGraphUnchanged) {
  struct Case {
    std::uint64_t u, v;
    RingDecomposerError error;
  };
  const Case cases[] = {
      {5, 9, E::NodeOutOfRange{5, 5}},                                   // u is checked before v
      {1, 5, E::NodeOutOfRange{5, 5}}, {9, 9, E::NodeOutOfRange{9, 5}},  // range before self-loop
      {3, 3, E::SelfLoop{3}},          {2, 4, E::DuplicateEdge{2, 4}},
      {4, 2, E::DuplicateEdge{4, 2}},  // named in the caller's order
  };
  for (const Case& c : cases) {
    // A fresh graph for each case, holding just edge 2-4, which both duplicate cases collide with.
    Graph graph(5);
    ASSERT_TRUE(graph.add_graph_edge(2, 4));
    const auto result = graph.add_graph_edge(c.u, c.v);
    ASSERT_FALSE(result) << c.u << "-" << c.v;
    EXPECT_EQ(result.error(), c.error) << result.error().message();
    EXPECT_EQ(graph.edge_count(), 1u);
    EXPECT_EQ(graph.neighbours(2).size(), 1u);
  }
}

}  // namespace
}  // namespace tarvex::ringdecomposer

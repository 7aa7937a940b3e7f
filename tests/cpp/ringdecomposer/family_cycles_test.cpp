/*
 * Runs the decomposition on sample molecules and then lists actual cycles and shortest paths from
 * its result. The first test drains the cycle iterator of each family in each URF and checks the
 * cycles' shape, uniqueness, URF membership and total number. The second steps a path enumerator
 * between two hubs of a ring of squares until it is exhausted.
 */
#include "ringdecomposer/family_cycles.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "molecule_graphs.hpp"

namespace tarvex::ringdecomposer {
namespace {

using namespace testing;
using Cycle = std::vector<std::uint64_t>;

// True when the edges form one simple cycle of the given length.
bool is_simple_cycle(const Graph& graph, const Cycle& edges, std::uint64_t length) {
  // The walk below starts at the first map entry, so length must be above zero.
  if (edges.size() != length) return false;
  std::map<std::uint64_t, std::vector<std::uint64_t>> around;
  for (std::uint64_t e : edges) {
    const GraphEdge& edge = graph.edges().at(e);
    around[edge.smaller].push_back(edge.larger);
    around[edge.larger].push_back(edge.smaller);
  }
  // Two edges at every node is necessary but not enough: two separate triangles with length 6 also
  // pass this check.
  for (const auto& [node, neighbours] : around) {
    if (neighbours.size() != 2) return false;
  }
  // Walk once around from any node; a single cycle visits every node.
  std::uint64_t previous = around.begin()->first;
  std::uint64_t current = around.begin()->second[0];
  std::size_t steps = 1;
  // Steps counts the edges walked until the start comes round again. For two separate triangles it
  // stops at 3 while the map holds 6 nodes, so the result is false.
  while (current != around.begin()->first) {
    const auto& next = around[current];
    const std::uint64_t following = next[0] == previous ? next[1] : next[0];
    previous = current;
    current = following;
    ++steps;
  }
  return steps == around.size();
}

TEST(FamilyCycles, EnumeratesExactlyTheRelevantCycles) {
  for (const MoleculeGraph& molecule :
       {benzene(), naphthalene(), azulene(), cubane(), adamantane(), bicyclooctane(), norbornane(),
        cyclotriacontane(), spirodecane(), bicyclopropyl(), paracyclophane(), fused_triangles(),
        ring_of_squares(4), ring_of_squares(7)}) {
    const auto d = find_relevant_cycles(make_graph(molecule.node_count, molecule.edges));
    ASSERT_TRUE(d) << molecule.name;
    // Shared by all families of a molecule, so a cycle produced by two different families also
    // counts as repeated.
    std::set<Cycle> seen;
    // Runs on across components, because d->urfs is one flat list in the order of the components
    // and their URFs.
    std::size_t urf = 0;
    for (const DecomposedComponent& component : d->components) {
      for (const auto& families : component.urf_info.urfs) {
        const UniqueRingFamily& global = d->urfs[urf++];
        for (std::uint64_t f : families) {
          const CycleFamily& family = component.cycle_families.families[f];
          auto iter = family_cycle_iter(component, f);
          while (auto cycle = next_family_cycle(iter)) {
            EXPECT_TRUE(is_simple_cycle(d->graph, *cycle, family.weight)) << molecule.name;
            EXPECT_TRUE(seen.insert(*cycle).second) << molecule.name << ": cycle repeated";
            for (std::uint64_t e : *cycle) {
              EXPECT_TRUE(std::count(global.edges.begin(), global.edges.end(), e)) << molecule.name;
            }
          }
          EXPECT_FALSE(next_family_cycle(iter));  // stays exhausted
        }
      }
    }
    // Catches missing cycles as well as surplus ones. For ring_of_squares(4) the total is 4
    // squares plus 2^4 = 16 eight-rings, so 20.
    EXPECT_EQ(double(seen.size()), d->relevant_cycle_count) << molecule.name;
  }
}

TEST(FamilyCycles, ShortestPathEnumeratorWalksEveryBranch) {
  // Hub 1 of four squares in a ring lies two squares from the root on either side.
  const MoleculeGraph molecule = ring_of_squares(4);
  const auto d = find_relevant_cycles(make_graph(molecule.node_count, molecule.edges));
  const DecomposedComponent& component = d->components.at(0);
  const auto& nodes = component.component.original_nodes;
  // Translates a graph node into its position within the component, which is the numbering the
  // enumerator takes.
  const auto local = [&](std::uint64_t node) {
    return std::uint64_t(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
  };
  auto paths = shortest_path_enumerator(component, local(3), local(1));
  // The enumerator already holds its first path when created, so that path is recorded before the
  // first advance.
  std::set<std::vector<std::uint8_t>> seen{paths.path};
  while (next_shortest_path(paths)) {
    // Two squares are crossed at two edges each, which makes four marked entries.
    EXPECT_EQ(std::count(paths.path.begin(), paths.path.end(), 1), 4);
    seen.insert(paths.path);
  }
  // Two ways round the ring, times 2 x 2 choices through the squares on that way, give 8.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_FALSE(next_shortest_path(paths));
}

}  // namespace
}  // namespace tarvex::ringdecomposer

/*
 * Checks that a ring decomposition can be taken apart into plain tables and rebuilt, and that
 * damaged tables are refused with a definite message. A decomposition is computed from a molecule
 * graph, store copies its parts into a Stored, and restore hands those parts to
 * restore_ring_decomposition. The round-trip test compares the rebuilt value with the computed
 * one, while the refusal test edits copies of one known Stored. restore consumes its argument, so
 * a Stored that is needed again has to be copied first.
 */
#include "ringdecomposer/restore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "molecule_graphs.hpp"

namespace tarvex::ringdecomposer {
namespace {

using namespace testing;

// The arguments of restore_ring_decomposition in mutable form, so that a test can damage one table
// and leave the others as computed.
struct Stored {
  Graph graph;
  std::vector<UniqueRingFamily> urfs;
  double count;
  std::vector<StoredRingComponent> components;
};

Stored store(const RingDecomposition& d) {
  Stored stored{d.graph, d.urfs, d.relevant_cycle_count, {}};
  for (const DecomposedComponent& c : d.components) {
    // Initializers are positional, so they have to follow the member order of StoredRingComponent.
    // The empty braces hold the place of directed_paths, which the loop below fills.
    StoredRingComponent s{c.component.graph,
                          c.component.original_nodes,
                          c.component.original_edges,
                          c.shortest_paths.predecessor,
                          c.shortest_paths.distance,
                          c.shortest_paths.reachable,
                          {},
                          c.cycle_families.families,
                          c.urf_info.nof_protos,
                          c.urf_info.relations,
                          c.urf_info.urfs};
    for (const DirectedPathGraph& dag : c.shortest_paths.directed_paths) {
      s.directed_paths.push_back(dag.adjacency);
    }
    stored.components.push_back(std::move(s));
  }
  return stored;
}

std::expected<RingDecomposition, std::string> restore(Stored stored) {
  return restore_ring_decomposition(std::move(stored.graph), std::move(stored.urfs), stored.count,
                                    std::move(stored.components));
}

RingDecomposition decomposed(const MoleculeGraph& molecule) {
  // Dereferencing takes success for granted, so molecules passed here must be ones the search can
  // handle.
  return *find_relevant_cycles(make_graph(molecule.node_count, molecule.edges));
}

TEST(RestoreRingDecomposition, RoundTripsComputedDecompositions) {
  // isobutane has four atoms and three bonds, hence no ring, which covers an acyclic graph; in
  // spirodecane two rings share atom 0.
  for (const MoleculeGraph& molecule :
       {benzene(), cubane(), spirodecane(), paracyclophane(), fused_triangles(), isobutane()}) {
    const RingDecomposition original = decomposed(molecule);
    const auto restored = restore(store(original));
    // error() is evaluated only if the assertion fails, and the assertion guards the dereference
    // on the next line.
    ASSERT_TRUE(restored) << molecule.name << ": " << restored.error();
    EXPECT_EQ(*restored, original) << molecule.name;
  }
}

TEST(RestoreRingDecomposition, AcceptsAnyWholeNonNegativeCountAsStored) {
  // Benzene has one relevant cycle, so 3.0 shows that the count is taken as given and not
  // recomputed. -0.0 compares equal to zero and passes as non-negative, and 1e300 is whole
  // although it exceeds the 64-bit integer range.
  for (double count : {3.0, -0.0, 1e300}) {
    Stored stored = store(decomposed(benzene()));
    stored.count = count;
    const auto restored = restore(std::move(stored));
    ASSERT_TRUE(restored) << count;
    EXPECT_EQ(restored->relevant_cycle_count, count);
  }
}

// The full message is compared, so a case also fixes which check reports first when one change
// upsets more than one rule.
TEST(RestoreRingDecomposition, RefusesInconsistentTables) {
  using Mutation = std::function<void(Stored&)>;
  struct Case {
    const char* what;
    Mutation mutate;
    const char* message;
  };
  // fused_triangles: one component; families 0-1 triangles, 2-4 four-rings
  // (2 and 4 relevant and in one URF, 3 not relevant); URFs {0}, {1}, {2, 4}.
  const auto component = [](Stored& s) -> StoredRingComponent& { return s.components[0]; };
  const Case cases[] = {
      {"fractional count", [](Stored& s) { s.count = 2.5; },
       "invalid RDL graph or relevant-cycle count"},
      {"negative count", [](Stored& s) { s.count = -1.0; },
       "invalid RDL graph or relevant-cycle count"},
      {"infinite count", [](Stored& s) { s.count = INFINITY; },
       "invalid RDL graph or relevant-cycle count"},
      {"nan count", [](Stored& s) { s.count = NAN; }, "invalid RDL graph or relevant-cycle count"},
      {"graph without nodes",
       [](Stored& s) {
         // The count 0.0 and the empty tables are acceptable in themselves, as the last test shows
         // with three nodes, so the refusal comes from the node count of zero.
         s = Stored{Graph(0), {}, 0.0, {}};
       },
       "invalid RDL graph or relevant-cycle count"},
      {"urf node out of range", [](Stored& s) { s.urfs[0].nodes.push_back(5); },
       "RDL family index out of range"},
      {"urf edge out of range", [](Stored& s) { s.urfs[2].edges.push_back(7); },
       "RDL family index out of range"},
      {"urfs without components", [](Stored& s) { s.components.clear(); },
       "RDL component/global family count mismatch"},
      {"global urf missing", [](Stored& s) { s.urfs.pop_back(); },
       "RDL component/global family count mismatch"},
      {"fewer edges than nodes", [&](Stored& s) { component(s).graph = Graph(5); },
       "invalid RDL cyclic component dimensions"},
      {"node map too short", [&](Stored& s) { component(s).original_nodes.pop_back(); },
       "invalid RDL cyclic component dimensions"},
      {"node out of range", [&](Stored& s) { component(s).original_nodes[1] = 9; },
       "RDL component node out of range"},
      {"node twice",
       [&](Stored& s) { component(s).original_nodes[1] = component(s).original_nodes[0]; },
       "duplicate RDL component node"},
      {"edge out of range", [&](Stored& s) { component(s).original_edges[2] = 7; },
       "RDL component edge out of range"},
      {"edge twice",
       [&](Stored& s) { component(s).original_edges[2] = component(s).original_edges[0]; },
       "duplicate RDL component edge"},
      {"edges swapped",
       [&](Stored& s) {
         // Both indices stay in range and distinct after the swap, so range and duplicate checks
         // pass and the mapping comparison has to object.
         std::swap(component(s).original_edges[0], component(s).original_edges[1]);
       },
       "RDL component edge mapping mismatch"},
      {"distance rows", [&](Stored& s) { component(s).distance.pop_back(); },
       "invalid RDL shortest-path dimensions"},
      {"reachable row width", [&](Stored& s) { component(s).reachable[2].push_back(false); },
       "invalid RDL shortest-path dimensions"},
      {"dag roots", [&](Stored& s) { component(s).directed_paths.pop_back(); },
       "invalid RDL shortest-path dimensions"},
      {"root predecessor", [&](Stored& s) { component(s).predecessor[3][3] = 2; },
       "invalid RDL shortest-path row"},
      {"root distance", [&](Stored& s) { component(s).distance[3][3] = std::nullopt; },
       "invalid RDL shortest-path row"},
      {"distance out of range", [&](Stored& s) { component(s).distance[0][1] = 5; },
       "invalid RDL shortest-path row"},
      {"dag rows", [&](Stored& s) { component(s).directed_paths[0].pop_back(); },
       "invalid RDL shortest-path row"},
      {"dag arc to a non-neighbour",
       [&](Stored& s) { component(s).directed_paths[4][0].push_back(0); },
       "invalid RDL shortest-path DAG edge"},
      {"dag arc out of range", [&](Stored& s) { component(s).directed_paths[4][0].push_back(8); },
       "invalid RDL shortest-path DAG edge"},
      {"dag arc between equal distances",
       [&](Stored& s) { component(s).directed_paths[4][0].push_back(1); },
       "invalid RDL shortest-path DAG edge"},
      {"prototype weight", [&](Stored& s) { component(s).cycle_families[2].weight = 5; },
       "invalid RDL cycle-family prototype"},
      {"prototype length",
       [&](Stored& s) { component(s).cycle_families[0].prototype.push_back(0); },
       "invalid RDL cycle-family prototype"},
      {"root out of range", [&](Stored& s) { component(s).cycle_families[0].r = 5; },
       "invalid RDL cycle-family prototype"},
      {"middle not adjacent",
       [&](Stored& s) { component(s).cycle_families[2].x = component(s).cycle_families[2].p; },
       "missing RDL cycle-family closing edge"},
      {"path broken",
       [&](Stored& s) {
         const CycleFamily& f = component(s).cycle_families[2];
         // The row of f.p in the graph rooted at f.r holds its next steps along shortest paths.
         // With the row empty, the path between f.p and the root cannot be completed.
         component(s).directed_paths[f.r][f.p].clear();
       },
       "incomplete RDL cycle-family path"},
      {"group sizes",
       [&](Stored& s) {
         // 2 + 2 makes four, but the component has five families.
         component(s).nof_protos = {2, 2};
       },
       "invalid RDL family-relation dimensions"},
      {"group sizes overflow",
       [&](Stored& s) {
         // The unsigned sum wraps: 2^64 - 1 + 6 leaves 5, exactly the number of families. A check
         // that merely added the sizes would accept it.
         component(s).nof_protos = {std::numeric_limits<std::uint64_t>::max(), 6};
       },
       "invalid RDL family-relation dimensions"},
      {"relation size", [&](Stored& s) { component(s).relations[1].pop_back(); },
       "invalid RDL family-relation dimensions"},
      {"empty urf", [&](Stored& s) { component(s).urfs[1].clear(); },
       "empty RDL unique ring family"},
      {"urf family out of range", [&](Stored& s) { component(s).urfs[1] = {5}; },
       "RDL family index out of range"},
      {"urf names irrelevant family",
       [&](Stored& s) {
         // Family 3 exists but is not relevant, so its index is in range and the membership rule
         // is what fails.
         component(s).urfs[2] = {2, 3};
       },
       "invalid RDL relevant family membership"},
      {"family in two urfs", [&](Stored& s) { component(s).urfs[1] = {0}; },
       "invalid RDL relevant family membership"},
      {"relevant family in no urf",
       [&](Stored& s) { component(s).cycle_families[3].relevant = true; },
       "incomplete RDL relevant family membership"},
  };
  const Stored base = store(decomposed(fused_triangles()));
  ASSERT_EQ(base.components.size(), 1u);
  // The cases address families and URFs by index, so this pins the layout they rely on; in another
  // order a mutation could hit a different family and test another rule.
  ASSERT_EQ(base.components[0].urfs, (std::vector<std::vector<std::uint64_t>>{{0}, {1}, {2, 4}}));
  for (const Case& c : cases) {
    // A copy per case keeps one mutation from carrying over into the next.
    Stored stored = base;
    c.mutate(stored);
    const auto result = restore(std::move(stored));
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
  }
}

TEST(RestoreRingDecomposition, NoFamiliesAndNoComponentsIsAnEmptyDecomposition) {
  // No families on either side and a count of zero agree with each other, so nodes without any
  // ring are accepted.
  const auto restored = restore_ring_decomposition(Graph(3), {}, 0.0, {});
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->urfs.empty());
  EXPECT_TRUE(restored->components.empty());
  EXPECT_EQ(restored->graph.node_count(), 3u);
}

}  // namespace
}  // namespace tarvex::ringdecomposer

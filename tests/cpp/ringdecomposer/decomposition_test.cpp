#include "ringdecomposer/decomposition.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "molecule_graphs.hpp"

namespace tarvex::ringdecomposer {
namespace {

using namespace testing;
using E = RingDecomposerError;
using Ids = std::vector<std::uint64_t>;

RingDecomposition decompose(const MoleculeGraph& molecule) {
  auto result = find_relevant_cycles(make_graph(molecule.node_count, molecule.edges));
  EXPECT_TRUE(result) << molecule.name << ": " << result.error().message();
  return result ? std::move(*result) : RingDecomposition{};
}

TEST(FindRelevantCycles, CountsAndUniqueRingFamiliesOfMolecules) {
  struct Case {
    MoleculeGraph molecule;
    double relevant_cycles;
    std::size_t components;
    Ids urf_node_counts;  // in decomposition order
  };
  const Case cases[] = {
      {benzene(), 1, 1, {6}},
      {naphthalene(), 2, 1, {6, 6}},
      {azulene(), 2, 1, {5, 7}},
      {cubane(), 6, 1, {4, 4, 4, 4, 4, 4}},
      {adamantane(), 4, 1, {6, 6, 6, 6}},
      {bicyclooctane(), 3, 1, {6, 6, 6}},
      {norbornane(), 2, 1, {5, 5}},  // the six-ring is the sum of the two five-rings
      {cyclotriacontane(), 1, 1, {30}},
      {spirodecane(), 2, 2, {5, 6}},
      {bicyclopropyl(), 2, 2, {3, 3}},
      {benzene_and_cyclopentane(), 2, 2, {6, 5}},
      {isobutane(), 0, 0, {}},
      // Four twelve-rings through the bridges (either side of each benzene)
      // form one family pair and one URF.
      {paracyclophane(), 6, 1, {6, 6, 16}},
      {fused_triangles(), 4, 1, {3, 3, 5}},
      // Sixteen eight-rings, 2 x 2 shortest paths per side of each family.
      {ring_of_squares(4), 20, 1, {4, 4, 4, 4, 12}},
  };
  for (const Case& c : cases) {
    const RingDecomposition d = decompose(c.molecule);
    EXPECT_EQ(d.relevant_cycle_count, c.relevant_cycles) << c.molecule.name;
    EXPECT_EQ(d.components.size(), c.components) << c.molecule.name;
    Ids node_counts;
    for (const UniqueRingFamily& urf : d.urfs) node_counts.push_back(urf.nodes.size());
    EXPECT_EQ(node_counts, c.urf_node_counts) << c.molecule.name;
    EXPECT_EQ(d.graph, make_graph(c.molecule.node_count, c.molecule.edges)) << c.molecule.name;
    std::size_t component_urfs = 0;
    for (const DecomposedComponent& component : d.components) {
      component_urfs += component.urf_info.urfs.size();
    }
    EXPECT_EQ(component_urfs, d.urfs.size()) << c.molecule.name;
  }
}

TEST(FindRelevantCycles, EmptyGraphFailsAndGraphsWithoutCyclesGiveNothing) {
  EXPECT_EQ(find_relevant_cycles(Graph(0)).error(), E::EmptyGraph{});
  for (const MoleculeGraph& acyclic :
       {isobutane(), MoleculeGraph{"methane", 1, {}}, MoleculeGraph{"two waters", 2, {}}}) {
    const RingDecomposition d = decompose(acyclic);
    EXPECT_EQ(d.relevant_cycle_count, 0.0);
    EXPECT_TRUE(d.urfs.empty());
    EXPECT_TRUE(d.components.empty());
    EXPECT_EQ(d.graph.node_count(), acyclic.node_count);
  }
}

TEST(FindRelevantCycles, SingleRingIsOneFamilyRootedAtItsLastAtom) {
  struct Case {
    std::uint64_t size;
    std::uint64_t p, q;
    std::optional<std::uint64_t> x;
  };
  // Ring 0-1-...-(n-1): every degree ties, so the highest index roots the family.
  const Case cases[] = {
      {5, 2, 1, std::nullopt}, {6, 1, 3, 2}, {3, 1, 0, std::nullopt}, {4, 0, 2, 1}};
  for (const Case& c : cases) {
    const RingDecomposition d = decompose({"ring", c.size, ring(iota(0, c.size))});
    ASSERT_EQ(d.components.size(), 1u);
    const auto& families = d.components[0].cycle_families.families;
    ASSERT_EQ(families.size(), 1u) << c.size;
    const CycleFamily& family = families[0];
    EXPECT_EQ(family.weight, c.size);
    EXPECT_EQ(family.r, c.size - 1);
    EXPECT_EQ(family.p, c.p) << c.size;
    EXPECT_EQ(family.q, c.q) << c.size;
    EXPECT_EQ(family.x, c.x) << c.size;
    EXPECT_TRUE(family.relevant);
    EXPECT_EQ(family.prototype, std::vector<std::uint8_t>(c.size, 1));
  }
}

TEST(FindRelevantCycles, NaphthaleneRingsAreTheOnlyFamilies) {
  // The perimeter has no two shortest paths from one root: it is no family at all.
  const RingDecomposition d = decompose(naphthalene());
  ASSERT_EQ(d.components.size(), 1u);
  const DecomposedComponent& component = d.components[0];
  const auto& families = component.cycle_families.families;
  ASSERT_EQ(families.size(), 2u);
  for (const CycleFamily& family : families) {
    EXPECT_EQ(family.weight, 6u);
    EXPECT_TRUE(family.relevant);
    // The fusion atoms have the highest degree; of the two, graph atom 9 ranks higher.
    EXPECT_EQ(component.component.original_nodes[family.r], 9u);
  }
  EXPECT_EQ(component.urf_info.nof_protos, (Ids{2}));
  EXPECT_EQ(component.urf_info.urfs, (std::vector<Ids>{{0}, {1}}));
}

TEST(FindRelevantCycles, BicyclooctaneHasThreeUnrelatedEvenFamilies) {
  const RingDecomposition d = decompose(bicyclooctane());
  ASSERT_EQ(d.components.size(), 1u);
  const DecomposedComponent& component = d.components[0];
  const auto& nodes = component.component.original_nodes;
  const auto& families = component.cycle_families.families;
  ASSERT_EQ(families.size(), 3u);
  for (const CycleFamily& family : families) {
    EXPECT_EQ(family.weight, 6u);
    EXPECT_TRUE(family.relevant);
    ASSERT_TRUE(family.x);
    // Rooted at one bridgehead, closed at the other.
    EXPECT_EQ(nodes[family.r], 1u);
    EXPECT_EQ(nodes[*family.x], 0u);
  }
  const std::vector<std::vector<bool>> identity{
      {true, false, false}, {false, true, false}, {false, false, true}};
  EXPECT_EQ(component.urf_info.relations, (std::vector<std::vector<std::vector<bool>>>{identity}));
  EXPECT_EQ(component.urf_info.urfs, (std::vector<Ids>{{0}, {1}, {2}}));
}

TEST(FindRelevantCycles, CubaneFacesShareEdgesButStayApart) {
  const RingDecomposition d = decompose(cubane());
  const DecomposedComponent& component = d.components.at(0);
  const auto& info = component.urf_info;
  // Six faces, then five six-ring families that are sums of faces.
  EXPECT_EQ(info.nof_protos, (Ids{6, 5}));
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(component.cycle_families.families[i].relevant, i < 6) << i;
  }
  EXPECT_EQ(info.urfs, (std::vector<Ids>{{0}, {1}, {2}, {3}, {4}, {5}}));
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) EXPECT_EQ(info.relations[0][i][j], i == j);
  }
  EXPECT_EQ(info.relations[1], std::vector<std::vector<bool>>(5, std::vector<bool>(5, false)));
}

TEST(FindRelevantCycles, FamiliesDifferingByShorterRingsShareOneUrf) {
  const RingDecomposition d = decompose(fused_triangles());
  const DecomposedComponent& component = d.components.at(0);
  // Two triangles, then three four-ring families of which one is their sum.
  EXPECT_EQ(component.urf_info.nof_protos, (Ids{2, 3}));
  EXPECT_EQ(component.urf_info.urfs, (std::vector<Ids>{{0}, {1}, {2, 4}}));
  EXPECT_FALSE(component.cycle_families.families[3].relevant);
  EXPECT_TRUE(component.urf_info.relations[1][0][2]);
  EXPECT_EQ(d.urfs[2].nodes.size(), 5u);
  EXPECT_EQ(d.urfs[2].edges, (Ids{1, 2, 3, 4, 5, 6}));  // all but the shared 0-3 bond
}

TEST(FindRelevantCycles, ComponentsMapBackAndBridgesBelongToNone) {
  const RingDecomposition d = decompose(bicyclopropyl());
  // The search from atom 0 closes the far ring first, so it is component 0.
  ASSERT_EQ(d.components.size(), 2u);
  EXPECT_EQ(d.components[0].component.original_edges, (Ids{4, 5, 6}));
  EXPECT_EQ(d.components[0].component.original_nodes, (Ids{3, 4, 5}));
  EXPECT_EQ(d.components[1].component.original_edges, (Ids{0, 1, 2}));
  EXPECT_EQ(d.urfs[0].nodes, (Ids{3, 4, 5}));
  EXPECT_EQ(d.urfs[0].edges, (Ids{4, 5, 6}));

  // URF nodes follow the component's first-seen order, not graph order.
  const RingDecomposition triangle = decompose({"cyclopropane", 3, ring({2, 0, 1})});
  EXPECT_EQ(triangle.urfs.at(0).nodes, (Ids{0, 2, 1}));
  EXPECT_EQ(triangle.urfs.at(0).edges, (Ids{0, 1, 2}));
}

TEST(CountShortestPaths, CountsPathsAndRejectsBrokenDags) {
  const RingDecomposition d = decompose(ring_of_squares(4));
  const DecomposedComponent& component = d.components.at(0);
  const auto n = component.component.graph.node_count();
  const auto& nodes = component.component.original_nodes;
  const auto local = [&](std::uint64_t node) {
    return std::uint64_t(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
  };
  // Hub 3 roots the big rings; hub 1 is two squares away on either side.
  EXPECT_EQ(count_shortest_paths(local(3), local(1), n, component.shortest_paths), 8.0);
  EXPECT_EQ(count_shortest_paths(local(3), local(0), n, component.shortest_paths), 2.0);
  EXPECT_EQ(count_shortest_paths(local(3), local(3), n, component.shortest_paths), 1.0);

  ShortestPathInfo broken;
  broken.directed_paths = {DirectedPathGraph{3, {{}, {2}, {1}}}};  // 1 and 2 lead to each other
  EXPECT_EQ(count_shortest_paths(0, 1, 3, broken).error(), (E::InvalidShortestPathDag{0, 1}));
  EXPECT_EQ(count_shortest_paths(0, 5, 3, broken).error(), (E::InvalidShortestPathDag{0, 5}));
}

TEST(FindRelevantCycles, ExponentialCycleCountOverflowsInsteadOfBecomingInfinite) {
  // 2^1030 relevant rings around 1030 squares: far past any finite count.
  const auto result = find_relevant_cycles(make_graph(3 * 1030, ring_of_squares(1030).edges));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), E::RelevantCycleCountOverflow{});
}

}  // namespace
}  // namespace tarvex::ringdecomposer

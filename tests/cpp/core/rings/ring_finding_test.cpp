/*
 * Runs the fast, SSSR and symmetrized ring searches over a table of carbon skeletons, then pins
 * ring order, bond filtering, decomposition reuse and error texts on small graphs. A test
 * typically builds a topology, takes a graph view of it and passes that to a finder, which fills
 * or returns a RingInfo. The view points at the topology's adjacency, so the topology has to
 * outlive it. Expected ring counts are computed independently from atoms, bonds and components,
 * and a shared check rebuilds the membership rows from the rings found.
 */
#include "core/rings/ring_finding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "ring_molecules.hpp"

namespace {

using namespace tarvex::core;
using core_test::RingMolecule;
using tarvex::errors::RingInfoError;
using Rings = std::vector<std::vector<std::uint64_t>>;

// Union-find that starts with one component per atom and takes one off for each bond joining two
// separate trees. The "four components" entry has 12 atoms and 10 bonds; 8 of those join trees and
// 2 close rings, which leaves 4.
std::uint64_t component_count(const tarvex::model::TopologyBlock& topology) {
  std::vector<std::uint64_t> parent(topology.atoms.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Each step also points the atom at its grandparent, which shortens the path for later lookups.
  const auto root = [&](std::uint64_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  std::uint64_t components = topology.atoms.size();
  for (const auto& bond : topology.bonds) {
    const auto a = root(bond.begin.value);
    const auto b = root(bond.end.value);
    if (a != b) parent[a] = b, --components;
  }
  return components;
}

// Sorted because the table lists sizes in ascending order, while a finder may report its rings in
// another.
std::vector<std::uint64_t> ring_sizes(const RingInfo& info) {
  std::vector<std::uint64_t> sizes;
  for (const auto& ring : info.atom_rings) sizes.push_back(ring.size());
  std::ranges::sort(sizes);
  return sizes;
}

// An empty membership row means the atom is in no ring. Comparing two of these vectors also
// compares their row counts.
std::vector<bool> atoms_in_rings(const RingInfo& info) {
  std::vector<bool> in_ring;
  for (const auto& row : info.atom_members) in_ring.push_back(!row.empty());
  return in_ring;
}

std::vector<bool> bonds_in_rings(const RingInfo& info) {
  std::vector<bool> in_ring;
  for (const auto& row : info.bond_members) in_ring.push_back(!row.empty());
  return in_ring;
}

// Every ring closes through its bonds, and the membership rows list exactly
// the rings holding each atom and bond, one row per atom and per bond.
void expect_consistent(const tarvex::model::TopologyBlock& topology, const RingInfo& info) {
  // The size checks come first and are fatal because the loops below index by these sizes. A fatal
  // failure leaves only this function, so the calling test carries on.
  ASSERT_TRUE(info.initialized);
  ASSERT_EQ(info.atom_members.size(), topology.atoms.size());
  ASSERT_EQ(info.bond_members.size(), topology.bonds.size());
  ASSERT_EQ(info.atom_rings.size(), info.bond_rings.size());
  // Rebuilt in ascending ring number, so the final comparison also requires the stored rows to be
  // in that order.
  Rings atom_members(topology.atoms.size());
  Rings bond_members(topology.bonds.size());
  for (std::uint64_t r = 0; r < info.atom_rings.size(); ++r) {
    const auto& atoms = info.atom_rings[r];
    const auto& bonds = info.bond_rings[r];
    ASSERT_EQ(atoms.size(), bonds.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) {
      const auto& bond = topology.bonds[bonds[k]];
      const auto a = atoms[k];
      // Bond k joins atom k to the next one, and the last atom wraps round to the first: in a
      // six-ring, bond 5 joins atoms 5 and 0.
      const auto b = atoms[(k + 1) % atoms.size()];
      EXPECT_TRUE((bond.begin.value == a && bond.end.value == b) || (bond.begin.value == b && bond.end.value == a));
      atom_members[a].push_back(r);
      bond_members[bonds[k]].push_back(r);
    }
  }
  EXPECT_EQ(info.atom_members, atom_members);
  EXPECT_EQ(info.bond_members, bond_members);
}

class RingFinders : public testing::TestWithParam<RingMolecule> {};

TEST_P(RingFinders, FindTheRingsOfEachMolecule) {
  const RingMolecule& molecule = GetParam();
  const auto topology = core_test::skeleton(molecule);
  const auto view = ring_graph_view(topology);
  // The number of independent rings: bonds plus components minus atoms. Cubane gives 12 + 1 - 8 =
  // 5 and C60 gives 90 + 1 - 60 = 31, matching their SSSR sizes in the table.
  const std::uint64_t cyclomatic = topology.bonds.size() + component_count(topology) - topology.atoms.size();

  RingInfo sssr;
  Rings sssr_atoms;
  const auto count = find_sssr(view, sssr, sssr_atoms);
  ASSERT_TRUE(count.has_value()) << count.error().message();
  EXPECT_EQ(*count, cyclomatic);
  EXPECT_EQ(sssr.find_type, RingFindType::Sssr);
  // The search hands the rings back twice, in the record and through the last argument, and both
  // must agree.
  EXPECT_EQ(sssr_atoms, sssr.atom_rings);
  EXPECT_EQ(ring_sizes(sssr), molecule.sssr_sizes);
  expect_consistent(topology, sssr);

  auto symm = new_symm_sssr_ring_info(view, false);
  ASSERT_TRUE(symm.has_value()) << symm.error().message();
  EXPECT_EQ(symm->find_type, RingFindType::SymmSssr);
  EXPECT_EQ(ring_sizes(*symm), molecule.symm_sizes);
  // This can exceed the independent count: cubane has 6 relevant four-rings but only 5 in its
  // SSSR.
  EXPECT_EQ(symm->relevant_cycle_count, molecule.symm_sizes.size());
  EXPECT_EQ(symm->atom_ring_families.size(), symm->bond_ring_families.size());
  EXPECT_NE(symm->decomposition, nullptr);
  expect_consistent(topology, *symm);

  // The fast search finds one ring per back edge; only membership must agree.
  auto fast = find_rings_fast(view);
  ASSERT_TRUE(fast.has_value()) << fast.error().message();
  EXPECT_EQ(fast->find_type, RingFindType::Fast);
  EXPECT_EQ(fast->atom_rings.size(), cyclomatic);
  EXPECT_EQ(atoms_in_rings(*fast), atoms_in_rings(sssr));
  EXPECT_EQ(bonds_in_rings(*fast), bonds_in_rings(sssr));
  expect_consistent(topology, *fast);
}

INSTANTIATE_TEST_SUITE_P(Molecules, RingFinders, testing::ValuesIn(core_test::ring_molecules()),
                         [](const testing::TestParamInfo<RingMolecule>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "C60"
                           // stays and "spiro[4.5]decane" becomes "spiro_4_5_decane". The cast is
                           // needed because isalnum is undefined for negative char values.
                           for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(FastRingSearch, ReportsEachBackEdgeRingInWalkOrder) {
  const auto benzene = core_test::skeleton(6, core_test::cycle_edges(0, 6));
  const auto info = find_rings_fast(ring_graph_view(benzene));
  ASSERT_TRUE(info.has_value());
  // The ring is listed from the far end of the walk back to its start. Its bonds follow the same
  // order: 4 joins atoms 5 and 4, and the closing bond 5 joins 0 and 5.
  EXPECT_EQ(info->atom_rings, (Rings{{5, 4, 3, 2, 1, 0}}));
  EXPECT_EQ(info->bond_rings, (Rings{{4, 3, 2, 1, 0, 5}}));
}

TEST(SssrSearch, SortsBySizeThenAtomsAndNormalisesEachRing) {
  // Indole numbered with the six-membered ring first.
  const auto indole = core_test::skeleton(9, core_test::joined({core_test::cycle_edges(0, 6), {{5, 6}, {6, 7}, {7, 8}, {8, 4}}}));
  RingInfo info;
  Rings rings;
  ASSERT_TRUE(find_sssr(ring_graph_view(indole), info, rings).has_value());
  // The five-ring comes first because it is smaller, although its atoms are numbered later. It
  // runs from 4 toward 5, not 8, as 5 is the smaller neighbour.
  EXPECT_EQ(rings, (Rings{{4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5}}));

  // Bicyclo[2.2.2]octane: three relevant six-rings, the SSSR keeps two.
  const auto octane = core_test::skeleton(8, {{0, 2}, {2, 3}, {3, 1}, {0, 4}, {4, 5}, {5, 1}, {0, 6}, {6, 7}, {7, 1}});
  // The record and the ring list still hold indole's results, so the search has to replace them,
  // not append.
  ASSERT_TRUE(find_sssr(ring_graph_view(octane), info, rings).has_value());
  // Both rings have six atoms, so the atom lists decide the order: they first differ at the fifth
  // place, where 5 comes before 7.
  EXPECT_EQ(rings, (Rings{{0, 2, 3, 1, 5, 4}, {0, 2, 3, 1, 7, 6}}));
  EXPECT_EQ(info.atom_ring_families.size(), 3U);
  EXPECT_EQ(info.relevant_cycle_count, 3U);
}

TEST(RingFinders, SkipZeroOrderAndOptionalDativeBonds) {
  // A six-ring closed by a zero-order bond, and a five-ring closed by a dative one.
  const auto topology = core_test::molecule("C C C C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5~0 6-7 7-8 8-9 9-10 10>6");
  const auto view = ring_graph_view(topology);

  auto fast = find_rings_fast(view);
  ASSERT_TRUE(fast.has_value());
  // The fast search filters no bond by type, so it reports both rings.
  EXPECT_EQ(fast->atom_rings.size(), 2U);

  auto sssr = new_sssr_ring_info(view);
  ASSERT_TRUE(sssr.has_value());
  EXPECT_EQ(sssr->atom_rings.size(), 0U);

  auto without_dative = new_symm_sssr_ring_info(view, false);
  auto with_dative = new_symm_sssr_ring_info(view, true);
  ASSERT_TRUE(without_dative.has_value() && with_dative.has_value());
  EXPECT_EQ(without_dative->atom_rings.size(), 0U);
  EXPECT_EQ(with_dative->atom_rings, (Rings{{6, 7, 8, 9, 10}}));
  // Bond ids are those of the full topology, not renumbered after the zero-order bond 5 is left
  // out.
  EXPECT_EQ(with_dative->bond_rings, (Rings{{6, 7, 8, 9, 10}}));
}

TEST(SymmetrizedSssr, ReusesACachedDecompositionOnlyWhenAsked) {
  const auto cubane = core_test::skeleton(8, core_test::joined({core_test::cycle_edges(0, 4), core_test::cycle_edges(4, 4),
                                                                {{0, 4}, {1, 5}, {2, 6}, {3, 7}}}));
  const auto view = ring_graph_view(cubane);
  auto info = new_symm_sssr_ring_info(view, false);
  ASSERT_TRUE(info.has_value());
  const auto first = info->decomposition;
  // A deep copy, since the searches below write to the same record.
  const Rings rings = info->atom_rings.to_nested();

  // The third argument forces a new decomposition. With false the cached one is kept, and the
  // rings must come out the same without piling up in the membership rows.
  ASSERT_TRUE(find_symmetrized_sssr(view, *info, false, false).has_value());
  EXPECT_EQ(info->decomposition, first);
  EXPECT_EQ(info->atom_rings, rings);
  expect_consistent(cubane, *info);

  ASSERT_TRUE(find_symmetrized_sssr(view, *info, true, false).has_value());
  EXPECT_NE(info->decomposition, first);
  EXPECT_EQ(info->atom_rings, rings);
}

TEST(RingFinders, NeverReuseAStaleDecompositionWhenTheyMustRecompute) {
  // A reset that keeps the families leaves benzene's decomposition behind;
  // a finder that is told to recompute must see the new graph.
  const auto benzene = core_test::skeleton(6, core_test::cycle_edges(0, 6));
  const auto cyclopentane = core_test::skeleton(5, core_test::cycle_edges(0, 5));
  for (const bool symmetrized : {false, true}) {
    auto info = new_symm_sssr_ring_info(ring_graph_view(benzene), false);
    ASSERT_TRUE(info.has_value());
    reset_ring_info(*info, false);
    if (symmetrized) {
      ASSERT_TRUE(find_symmetrized_sssr(ring_graph_view(cyclopentane), *info, true, false).has_value());
    } else {
      Rings rings;
      ASSERT_TRUE(find_sssr(ring_graph_view(cyclopentane), *info, rings).has_value());
    }
    // Benzene's leftover decomposition would give a six-ring, so five atoms show that the new
    // graph was used. The plain SSSR search has no recompute flag and must do this by itself.
    EXPECT_EQ(info->atom_rings, (Rings{{0, 1, 2, 3, 4}}));
    EXPECT_EQ(info->atom_ring_families, (Rings{{0, 1, 2, 3, 4}}));
  }
}

TEST(RingDecompositionStep, InitialisesARecordAndMapsFamiliesToBonds) {
  // Naphthalene with the fusion bond listed last.
  const auto topology = core_test::skeleton(
      10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}, {4, 9}});
  RingInfo info;
  ASSERT_TRUE(ensure_ring_decomposition(ring_graph_view(topology), info, false, false).has_value());
  EXPECT_TRUE(info.initialized);
  // The decomposition alone marks the record initialized but lists no rings or members, so the
  // find type is what tells whether a search has run.
  EXPECT_EQ(info.find_type, RingFindType::NotSearched);
  EXPECT_TRUE(info.atom_members.empty());
  // Only the two six-rings count; the ten-membered outer ring is the sum of both and not relevant.
  EXPECT_EQ(info.relevant_cycle_count, 2U);
  ASSERT_EQ(info.bond_ring_families.size(), 2U);
  for (std::size_t f = 0; f < 2; ++f) {
    std::vector<std::uint64_t> bonds(info.bond_ring_families[f].begin(),
                                     info.bond_ring_families[f].end());
    std::ranges::sort(bonds);
    EXPECT_EQ(bonds.size(), 6U);
    // Bond 10 is the fusion bond 4-9 and belongs to both families. The sort above is what makes
    // the binary search valid.
    EXPECT_TRUE(std::ranges::binary_search(bonds, 10U));
  }
  const auto kept = info.decomposition;
  ASSERT_TRUE(ensure_ring_decomposition(ring_graph_view(topology), info, false, false).has_value());
  EXPECT_EQ(info.decomposition, kept);
}

TEST(RingFinders, ReportTypedErrors) {
  // A chain cannot close the ring 0-1-2.
  const auto chain = core_test::skeleton(3, {{0, 1}, {1, 2}});
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, 3, 2);
  // Bonds 0-1 and 1-2 exist, so the lookup fails only at the closing step, and the message names
  // the atoms in walking order, 2 then 0.
  auto missing = install_rings(ring_graph_view(chain), info, {{0, 1, 2}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().variant_name(), "ExpectedBondNotFound");
  EXPECT_EQ(missing.error().message(), "expected bond not found between atom 2 and atom 0");

  // Bond rows the decomposer refuses: a repeated edge and an atom out of range.
  const auto pair = core_test::skeleton(2, {{0, 1}});
  struct Case {
    std::vector<tarvex::model::Bond> bonds;
    std::string message;
  };
  const auto row = core_test::bond_row;
  // The second row repeats the edge 0-1 backwards: direction does not matter for duplicates, and
  // the message gives the ends as the repeated row has them.
  const std::vector<Case> cases = {
      {{row(0, 0, 1), row(1, 1, 0)}, "duplicate edge between 1 and 0"},
      {{row(0, 0, 5)}, "node index 5 out of range for graph with 2 nodes"},
  };
  for (const Case& c : cases) {
    // The view is put together by hand so that the bad rows reach the decomposer. The adjacency is
    // borrowed from the valid pair and does not describe these rows.
    const RingGraphView view{2, c.bonds, &pair.adjacency};
    for (const bool symmetrized : {false, true}) {
      auto found = symmetrized ? new_symm_sssr_ring_info(view, false) : new_sssr_ring_info(view);
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error().variant_name(), "RingDecomposer");
      EXPECT_EQ(found.error().message(), c.message);
    }
  }
}

TEST(CycleAtomsFromEdges, StartsAtTheSmallestAtomTowardItsSmallerNeighbour) {
  // Edges are numbered in the order they are added, so 0 to 4 form the ring and 5 is the edge
  // outside it.
  tarvex::ringdecomposer::Graph graph(8);
  // The ring 3-7-1-5-2 and one edge outside it.
  for (const auto& [u, v] : core_test::Edges{{3, 7}, {7, 1}, {1, 5}, {5, 2}, {2, 3}, {0, 4}}) {
    ASSERT_TRUE(graph.add_graph_edge(u, v).has_value());
  }
  struct Case {
    std::vector<std::uint64_t> edges;
    std::vector<std::uint64_t> atoms;
  };
  // The same ring with its edges in different orders. Atom 1 is the smallest, with neighbours 5
  // and 7, so the walk goes 1, 5, 2, 3, 7 each time.
  const std::vector<Case> cases = {
      {{0, 1, 2, 3, 4}, {1, 5, 2, 3, 7}},
      {{4, 3, 2, 1, 0}, {1, 5, 2, 3, 7}},
      {{2, 0, 4, 1, 3}, {1, 5, 2, 3, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(cycle_atoms_from_edges(graph, c.edges), c.atoms);
}

}  // namespace

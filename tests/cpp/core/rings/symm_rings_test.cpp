// The lean symmetrized SSSR (no decomposition kept) against the reference
// search through the decomposition: the same rings in the same order, the same
// ring families and relevant-cycle count, on ring systems of every kind.
#include "core/rings/ring_finding.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ring_molecules.hpp"

namespace {

using namespace tarvex::core;
using core_test::Edges;

void expect_same_rings(const tarvex::model::TopologyBlock& topology, const std::string& name) {
  const RingGraphView view = ring_graph_view(topology);
  for (bool dative : {false, true}) {
    auto reference = new_symm_sssr_ring_info(view, dative);
    auto lean = symmetrized_sssr_rings(view, dative);
    ASSERT_EQ(reference.has_value(), lean.has_value()) << name;
    if (!reference) continue;
    EXPECT_EQ(lean->decomposition, nullptr) << name;
    EXPECT_EQ(lean->initialized, reference->initialized) << name;
    EXPECT_EQ(lean->find_type, reference->find_type) << name;
    EXPECT_EQ(lean->atom_rings, reference->atom_rings) << name;
    EXPECT_EQ(lean->bond_rings, reference->bond_rings) << name;
    EXPECT_EQ(lean->atom_members, reference->atom_members) << name;
    EXPECT_EQ(lean->bond_members, reference->bond_members) << name;
    EXPECT_EQ(lean->atom_ring_families, reference->atom_ring_families) << name;
    EXPECT_EQ(lean->bond_ring_families, reference->bond_ring_families) << name;
    EXPECT_EQ(lean->relevant_cycle_count, reference->relevant_cycle_count) << name;
  }
}

TEST(SymmetrizedRings, MatchTheDecompositionOnRingSystems) {
  for (const auto& molecule : core_test::ring_molecules()) {
    expect_same_rings(core_test::skeleton(molecule), molecule.name);
  }
}

// Random sparse graphs: chains with extra edges make fused, bridged and
// spiro systems next to isolated rings, in scrambled atom and bond order.
TEST(SymmetrizedRings, MatchTheDecompositionOnRandomGraphs) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    const std::uint64_t atoms = 3 + random() % 28;
    Edges edges;
    const auto has = [&](std::uint64_t a, std::uint64_t b) {
      for (const auto& [x, y] : edges) {
        if ((x == a && y == b) || (x == b && y == a)) return true;
      }
      return false;
    };
    for (std::uint64_t a = 1; a < atoms; ++a) {
      if (random() % 8 != 0) edges.emplace_back(random() % a, a);
    }
    const std::uint64_t extra = random() % 6;
    for (std::uint64_t k = 0; k < extra; ++k) {
      const std::uint64_t a = random() % atoms;
      const std::uint64_t b = random() % atoms;
      if (a != b && !has(a, b)) edges.emplace_back(a, b);
    }
    std::shuffle(edges.begin(), edges.end(), random);
    expect_same_rings(core_test::skeleton(atoms, edges), "trial " + std::to_string(trial));
  }
}

}  // namespace

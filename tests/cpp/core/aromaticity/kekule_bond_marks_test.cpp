// The marks a writer puts on Kekule double bonds: a double bond the
// small-ring shortcut calls unmarked is one that the full marking leaves
// unmarked without failing, over the kekulized drug set and on hand-made
// rings around the bound of seven atoms and rows that cannot be read.
#include "core/stereo/bond_stereo_marking.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

struct Marked {
  model::TopologyBlock topology;
  ValenceRows valences;
  RingInfo rings;
};

Marked prepared(model::TopologyBlock topology) {
  Marked out{std::move(topology), {}, {}};
  out.valences = *assign_valences_lenient(out.topology);
  out.rings = *new_sssr_ring_info(ring_graph_view(out.topology));
  return out;
}

// How many double bonds the shortcut calls unmarked; each must be unmarked
// by the full marking too.
std::size_t unmarked_agreeing(const Marked& m) {
  const BondStereoMarkingContext context{&m.topology, &m.valences, &m.rings, false};
  std::vector<std::uint8_t> small;
  fill_small_ring_bonds(m.rings, m.topology.bonds.size(), small);
  std::size_t count = 0;
  for (std::uint64_t b = 0; b < m.topology.bonds.size(); ++b) {
    if (!small_ring_double_bond_unmarked(context, small, b)) continue;
    ++count;
    const auto mark = bond_stereo_marking(context, {}, b, ConformerView::none());
    EXPECT_TRUE(mark.has_value()) << b;
    if (!mark) continue;
    EXPECT_EQ(*mark, BondStereoMarking{}) << b;
  }
  return count;
}

TEST(SmallRingDoubleBonds, UnmarkedOnlyWhereTheFullMarkingLeavesNoMark) {
  const auto graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "the drug set is absent";
  const KekulizeParams params{.canonical = false};
  std::size_t unmarked = 0;
  for (const model::TopologyBlock& graph : graphs) {
    auto kekulized = kekulize_all_with_options(graph, params, nullptr, nullptr, nullptr);
    if (!kekulized) continue;
    unmarked += unmarked_agreeing(prepared(std::move(kekulized->topology)));
  }
  EXPECT_GT(unmarked, graphs.size());
}

TEST(SmallRingDoubleBonds, RingSizeAndUnreadableRowsDecide) {
  // Cycloheptene: unmarked. Cyclooctene: the full test decides (it may be
  // trans there).
  const Marked seven = prepared(core_test::molecule(
      "C C C C C C C", "0=1 1-2 2-3 3-4 4-5 5-6 6-0"));
  EXPECT_EQ(unmarked_agreeing(seven), 1u);
  const Marked eight = prepared(core_test::molecule(
      "C C C C C C C C", "0=1 1-2 2-3 3-4 4-5 5-6 6-7 7-0"));
  EXPECT_EQ(unmarked_agreeing(eight), 0u);
  // An end whose implicit hydrogens are unset: the full marking names it.
  Marked unset = prepared(core_test::molecule("C C C C C C", "0=1 1-2 2-3 3-4 4-5 5-0"));
  unset.valences.implicit_hydrogens[1] = -1;
  EXPECT_EQ(unmarked_agreeing(unset), 0u);
  const BondStereoMarkingContext context{&unset.topology, &unset.valences, &unset.rings, false};
  EXPECT_FALSE(bond_stereo_marking(context, {}, 0, ConformerView::none()).has_value());
  // Single and aromatic bonds are never taken.
  const Marked benzene = prepared(core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':')));
  EXPECT_EQ(unmarked_agreeing(benzene), 0u);
}

}  // namespace
}  // namespace tarvex::core

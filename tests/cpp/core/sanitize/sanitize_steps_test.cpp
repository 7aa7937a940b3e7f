#include "core/sanitize/sanitize_steps.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/stereo/stereo_groups.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

ValenceRows lenient(const model::TopologyBlock& topology) {
  auto rows = assign_valences_lenient(topology);
  EXPECT_TRUE(rows.has_value());
  return rows ? *rows : ValenceRows{};
}

TEST(SanitizeSteps, AromaticAtomSetMarksAtomsAndBondEnds) {
  auto rows = core_test::rows("C C C C", "0-1 1-2 2-3");
  rows.atoms[0].body.is_aromatic = true;
  rows.bonds[2].is_aromatic = true;
  const auto topology = core_test::topology(std::move(rows));
  auto set = AromaticAtomSet::for_atoms(topology.atoms.size());
  mark_aromatic_atoms(topology, set);
  EXPECT_TRUE(set.test(0));
  EXPECT_FALSE(set.test(1));
  EXPECT_TRUE(set.test(2));
  EXPECT_TRUE(set.test(3));
  EXPECT_FALSE(set.test(200));
  EXPECT_EQ(AromaticAtomSet::for_atoms(65).words.size(), 2u);
}

TEST(SanitizeSteps, KekulizeStepReportsTheSecondAttempt) {
  auto ring = core_test::molecule("c c c c c", core_test::ring_bonds(5, ':'));
  std::optional<RingInfo> slot;
  auto ring_rows = lenient(ring);
  const auto failed = sanitize_kekulize_step(ring, ring_rows, slot, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "NotKekulizable");

  auto benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  std::optional<RingInfo> benzene_slot;
  auto benzene_rows = lenient(benzene);
  ASSERT_TRUE(sanitize_kekulize_step(benzene, benzene_rows, benzene_slot, nullptr));
  for (const auto& bond : benzene.bonds) EXPECT_FALSE(bond.is_aromatic);

  // Nothing aromatic: nothing changes and no rings are kept.
  auto plain = core_test::molecule("C C O", "0-1 1-2");
  const auto before = plain;
  std::optional<RingInfo> plain_slot;
  auto plain_rows = lenient(plain);
  ASSERT_TRUE(sanitize_kekulize_step(plain, plain_rows, plain_slot, nullptr));
  EXPECT_EQ(plain, before);
  EXPECT_FALSE(plain_slot.has_value());
}

TEST(SanitizeSteps, AromaticityStepChecksTheRingCount) {
  const auto benzene = core_test::molecule("C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0");
  const auto rings = new_symm_sssr_ring_info(benzene, false);
  ASSERT_TRUE(rings.has_value());
  auto perceived = sanitize_aromaticity_step(benzene, *rings, lenient(benzene), nullptr);
  ASSERT_TRUE(perceived.has_value()) << perceived.error().message();
  EXPECT_EQ(perceived->aromatic_ring_count, 1u);
  for (const auto& atom : perceived->topology.atoms) EXPECT_TRUE(atom.body.is_aromatic);
}

TEST(SanitizeSteps, ConjugationAndHybridization) {
  // An aromatic flag alone makes a bond conjugated.
  auto rows = core_test::rows("C C", "0-1");
  rows.bonds[0].is_aromatic = true;
  const auto flagged = core_test::topology(std::move(rows));
  auto conjugated = sanitize_conjugation_step(flagged, lenient(flagged));
  ASSERT_TRUE(conjugated.has_value());
  EXPECT_TRUE(conjugated->bonds[0].is_conjugated);

  // Amide nitrogen: four orbitals, three connections, a conjugated bond.
  const auto amide = core_test::molecule("C C O N", "0-1 1=2 1-3");
  auto amide_conjugated = sanitize_conjugation_step(amide, lenient(amide));
  ASSERT_TRUE(amide_conjugated.has_value());
  auto codes = sanitize_hybridization_step(*amide_conjugated, lenient(amide));
  ASSERT_TRUE(codes.has_value());
  EXPECT_EQ((*codes)[0], model::Hybridization::Sp3);
  EXPECT_EQ((*codes)[1], model::Hybridization::Sp2);
  EXPECT_EQ((*codes)[3], model::Hybridization::Sp2);

  const auto bad = sanitize_hybridization_step(amide, ValenceRows{{1}, {1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "valence assignment field explicit_valence has 1 rows; expected 4");
}

TEST(SanitizeSteps, AdjustHydrogensKeepsHydrogenTotals) {
  // The rows say the carbon had three implicit hydrogens; with its double
  // bond it now takes two, so one becomes explicit.
  const auto topology = core_test::molecule("C C", "0=1");
  const ValenceRows before{{1, 1}, {3, 3}};
  auto adjusted = adjust_hydrogens_step(topology, before, nullptr);
  ASSERT_TRUE(adjusted.has_value()) << adjusted.error().message();
  EXPECT_EQ(adjusted->topology.atoms[0].body.explicit_hydrogens, 1);
  EXPECT_EQ(adjusted->valences.implicit_hydrogens, (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(adjusted->valences.explicit_valence, (std::vector<std::int32_t>{3, 3}));

  // Only atoms of the set are looked at.
  auto set = AromaticAtomSet::for_atoms(2);
  set.set(1);
  auto restricted = adjust_hydrogens_step(topology, before, &set);
  ASSERT_TRUE(restricted.has_value());
  EXPECT_EQ(restricted->topology.atoms[0].body.explicit_hydrogens, 0);
  EXPECT_EQ(restricted->topology.atoms[1].body.explicit_hydrogens, 1);
  EXPECT_EQ(restricted->valences.implicit_hydrogens, (std::vector<std::int32_t>{3, 2}));

  auto full = core_test::rows("C C", "0=1");
  full.atoms[0].body.explicit_hydrogens = 255;
  const auto crowded = core_test::topology(std::move(full));
  const auto overflow = adjust_hydrogens_step(crowded, ValenceRows{{1, 1}, {3, 3}}, nullptr);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().variant_name(), "ExplicitHydrogenOverflow");

  const auto short_rows = adjust_hydrogens_step(topology, ValenceRows{{1, 1}, {3}}, nullptr);
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().message(),
            "valence assignment field implicit_hydrogens has 1 rows; expected 2");
}

}  // namespace
}  // namespace tarvex::core

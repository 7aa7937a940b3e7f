// The entry steps every descriptor shares: which derived state each needs
// and in which order it is checked, the poisoned cache, the `force` rule,
// inconsistent cache slots, and the texts of the errors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>

#include "descriptor_support.hpp"
#include "descriptors/descriptor_cache.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "descriptors/mqn.hpp"
#include "descriptors/qed.hpp"
#include "descriptors/weight_formula.hpp"
#include "ops/molecule.hpp"

namespace tarvex::descriptors {
namespace {

using testing::mol;
using testing::value_of;

// The molecule's blocks with some derived facts dropped.
ops::Molecule without(const ops::Molecule& source, ops::DerivedState dropped) {
  // Copying the blocks copies only the pointer to the derived cache, so the cache is copied as
  // well. Without the second copy, clearing entries would also strip them from the source
  // molecule, which the tests go on using for comparison.
  auto blocks = std::make_shared<ops::MoleculeBlocks>(*source.blocks());
  auto derived = std::make_shared<ops::DerivedCache>(*blocks->derived);
  ops::clear_derived_entries(*derived, dropped);
  blocks->derived = derived;
  return ops::Molecule(blocks);
}

// Reduces an error to the name of its variant, so that the checks on kinds do not depend on
// message texts. Those are pinned in ErrorTexts.
std::string_view read_kind(const DescriptorReadError& error) { return error.variant_name(); }

// The molecule bare lacks both valences and rings, no_rings lacks only the rings. A descriptor
// that needs both must name the valence for bare and the rings for no_rings, which fixes the order
// of the two checks.
TEST(Entry, DerivedStateIsCheckedValenceFirst) {
  const ops::Molecule ethanol = mol("CCO");
  const ops::Molecule bare = without(ethanol, ops::derived::valence | ops::derived::ring_info);
  const ops::Molecule no_rings = without(ethanol, ops::derived::ring_info);
  EXPECT_EQ(read_kind(molecule_tpsa(bare, false, false).error()), "MissingPreparedValence");
  EXPECT_EQ(read_kind(molecule_tpsa(no_rings, false, false).error()), "MissingInitializedRings");
  EXPECT_EQ(read_kind(molecule_num_rotatable_bonds(no_rings, RotatableBondsOptions::Strict).error()),
            "MissingInitializedRings");
  EXPECT_EQ(read_kind(compute_qed(no_rings).error()), "MissingInitializedRings");
  EXPECT_EQ(read_kind(compute_mqns(bare).error()), "MissingPreparedValence");
  EXPECT_EQ(read_kind(molecule_count(no_rings, AtomCount::Rings).error()),
            "MissingInitializedRings");
  // Without rings: donors, weights, chi and the ring classes still answer.
  EXPECT_EQ(value_of(molecule_count(no_rings, AtomCount::Hbd)), 1u);
  // The weight needs no prepared valence: two carbons, six hydrogens and an oxygen give 24.022 +
  // 6.048 + 15.999 = 46.069, with the implicit hydrogens included.
  EXPECT_NEAR(value_of(molecule_molecular_weight(bare, false)), 46.069, 1e-3);
  // Ring classes answer even with both facts dropped; an open chain gives 0 and not an error.
  EXPECT_EQ(value_of(molecule_ring_class(bare, RingClass::AromaticRings)), 0u);
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(no_rings, ChiFamily::N, 1, false, false, "chi_1_n")),
                   value_of(molecule_chi(ethanol, ChiFamily::N, 1, false, false, "chi_1_n")));
  // The atom total does insist on prepared valences, unlike the weight above.
  EXPECT_EQ(read_kind(molecule_count(bare, AtomCount::TotalAtoms).error()), "MissingPreparedValence");
}

TEST(Entry, PoisonedCacheRefusesOnlyCachingDescriptors) {
  ops::Molecule ethanol = mol("CCO");
  // From here on, descriptors that go through the cache must refuse, even though the molecule
  // itself is intact.
  ethanol.mark_descriptor_cache_unusable();
  EXPECT_EQ(read_kind(molecule_tpsa(ethanol, false, false).error()), "CachePoisoned");
  EXPECT_EQ(read_kind(molecule_crippen_descriptors(ethanol, true, false).error()), "CachePoisoned");
  EXPECT_EQ(read_kind(molecule_labute_asa(ethanol, true, false).error()), "CachePoisoned");
  EXPECT_EQ(read_kind(molecule_chi(ethanol, ChiFamily::V, 0, false, false, "chi_0_v").error()),
            "CachePoisoned");
  // These do not need the cache and still answer. QED is among them although its properties
  // include a polar surface area, so it cannot rely on this molecule's cache for that.
  EXPECT_EQ(value_of(molecule_num_rotatable_bonds(ethanol, RotatableBondsOptions::Default)), 0u);
  EXPECT_EQ(value_of(molecule_count(ethanol, AtomCount::Hba)), 1u);
  EXPECT_GT(value_of(compute_qed(ethanol)), 0.0);
}

TEST(Entry, ForceRecomputesAndCachedValuesAreTrusted) {
  const ops::Molecule ethanol = mol("CCO");
  EXPECT_DOUBLE_EQ(value_of(molecule_tpsa(ethanol, false, false)), 20.23);
  {
    // The inner block releases the guard before the calls below use the same cache.
    auto guard = ethanol.lock_descriptor_cache();
    ASSERT_TRUE(guard);
    // The planted values cannot come from a computation on ethanol, so a later result shows
    // whether it was read or recomputed. Index 0 of the slot is the total without sulfur and
    // phosphorus, index 1 the one with them.
    scalar_slot(guard->cache(), slot::kTpsaTotal[0]) = 99.0;
    list_slot(guard->cache(), slot::kChiNWeights) = std::vector<double>{1.0, 1.0, 1.0};
  }
  EXPECT_DOUBLE_EQ(value_of(molecule_tpsa(ethanol, false, false)), 99.0);
  // Order 0 adds one weight per atom, so three planted weights of 1.0 give 3.0; the index is
  // derived from the cached weights and not cached as a whole here.
  EXPECT_DOUBLE_EQ(value_of(molecule_chi(ethanol, ChiFamily::N, 0, false, false, "chi_0_n")), 3.0);
  // With force the planted 99.0 is ignored and the new value is stored over it, which is why the
  // unforced call that follows gives 20.23 again.
  EXPECT_DOUBLE_EQ(value_of(molecule_tpsa(ethanol, false, true)), 20.23);
  EXPECT_DOUBLE_EQ(value_of(molecule_tpsa(ethanol, false, false)), 20.23);
  EXPECT_NE(value_of(molecule_chi(ethanol, ChiFamily::N, 0, false, true, "chi_0_n")), 3.0);
}

// Values that belong together are cached in separate slots. Each descriptor here finds one half of
// such a group without the other and must report that instead of filling the gap or returning the
// half.
TEST(Entry, InconsistentSlotsAreReported) {
  const ops::Molecule ethanol = mol("CCO");
  {
    auto guard = ethanol.lock_descriptor_cache();
    ASSERT_TRUE(guard);
    // The lists have three rows, one for each heavy atom of ethanol, so their length is right and
    // the missing partner is what remains to be reported.
    list_slot(guard->cache(), slot::kTpsaContributions[1]) = std::vector<double>(3, 0.0);
    list_slot(guard->cache(), slot::kLabuteContributions) = std::vector<double>(3, 0.0);
    list_slot(guard->cache(), slot::kCrippenLogp) = std::vector<double>(3, 0.0);
    // Only the LogP total is planted; the MR total stays empty.
    scalar_slot(guard->cache(), slot::kCrippenLogpTotal) = 1.0;
  }
  const auto tpsa = molecule_tpsa(ethanol, true, false);
  ASSERT_FALSE(tpsa);
  // The read error wraps the descriptor's own error. source() reaches the inner one, whose message
  // names the slot and the flag.
  EXPECT_EQ(tpsa.error().source()->message(),
            "descriptor `tpsa_contributions`: cached TPSA contributions exist but the scalar total "
            "is missing (include_sulfur_phosphorus=true)");
  EXPECT_EQ(molecule_labute_asa_contributions(ethanol, true, false).error().source()->message(),
            "descriptor `labute_contributions`: cached Labute contributions exist but the hydrogen "
            "term is missing");
  EXPECT_EQ(molecule_crippen_descriptors(ethanol, true, false).error().source()->message(),
            "descriptor `crippen_totals`: cached Crippen LogP total exists but the MR total is "
            "missing");
  // The bins are built on Labute areas, so a gap in those slots surfaces through this descriptor
  // too.
  EXPECT_EQ(molecule_slogp_vsa(ethanol, std::nullopt, false).error().source()->variant_name(),
            "MissingLabuteHydrogens");
  // `force` recomputes past them.
  EXPECT_DOUBLE_EQ(value_of(molecule_tpsa(ethanol, true, true)), 20.23);
}

// The texts are compared word for word, so a change of wording has to be made here as well. Most
// of the errors are built directly, without a molecule that would cause them.
TEST(Entry, ErrorTexts) {
  EXPECT_EQ(DescriptorReadError(DescriptorReadError::MissingPreparedValence{}).message(),
            "descriptor query requires a prepared valence assignment; the molecule has no valid "
            "cached assignment");
  EXPECT_EQ(count_overflow("kappa_1", "bonds").message(),
            "descriptor `kappa_1`: bonds accumulation exceeds its source integer domain");
  EXPECT_EQ(invalid_valence_rows("mqns", "explicit_valence", 2, 3).message(),
            "descriptor `mqns`: explicit_valence has 2 rows; expected 3");
  EXPECT_EQ(implicit_valence_unavailable("tpsa_atom_contribs", 4).message(),
            "descriptor `tpsa_atom_contribs`: implicit valence is not available for atom 4");
  // A path of order 2 runs over three atoms, one more than its bonds, hence the expected 3.
  EXPECT_EQ(DescriptorError(DescriptorError::InvalidConnectivityPath{"chi_2_n", 2, 3}).message(),
            "descriptor `chi_2_n`: connectivity path has 2 atom rows; expected 3");
  // The parser accepts the label 99 and the weight is where it fails: the error names the isotope
  // and the atomic number, 6 for carbon.
  const auto unknown = molecule_molecular_weight(testing::unsanitized("[99C]"), false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().source()->message(),
            "descriptor `molecular_weight` cannot evaluate this topology: unknown isotope 99 for "
            "element 6");
}

// Several rings appear in more than one row to separate classes that lie close together.
// Cyclohexene is aliphatic but not saturated, benzene is aromatic and not saturated, and a dummy
// atom in the ring makes it a heterocycle.
TEST(Counts, RingClassesSpiroAndBridgeheads) {
  struct Case {
    const char* smiles;
    RingClass ring_class;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"c1ccccc1", RingClass::AromaticCarbocycles, 1}, {"c1ccccc1", RingClass::SaturatedRings, 0},
      {"c1ccncc1", RingClass::AromaticHeterocycles, 1}, {"c1ccncc1", RingClass::Heterocycles, 1},
      {"C1CCCCC1", RingClass::SaturatedCarbocycles, 1}, {"C1CCC=CC1", RingClass::SaturatedRings, 0},
      {"C1CCC=CC1", RingClass::AliphaticCarbocycles, 1}, {"C1CCNCC1", RingClass::SaturatedHeterocycles, 1},
      {"C1CCNCC1", RingClass::AliphaticHeterocycles, 1}, {"*1CCCC1", RingClass::Heterocycles, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_of(molecule_ring_class(mol(c.smiles), c.ring_class)), c.expected) << c.smiles;
  }
  // The two rings share a single atom, which is a spiro atom and no bridgehead. Norbornane has two
  // bridgeheads, where its three bridges meet. The rings of decalin share a bond, so it has
  // neither.
  EXPECT_EQ(value_of(molecule_count(mol("C1CCC2(CC1)CCCC2"), AtomCount::SpiroAtoms)), 1u);
  EXPECT_EQ(value_of(molecule_count(mol("C1CCC2(CC1)CCCC2"), AtomCount::BridgeheadAtoms)), 0u);
  EXPECT_EQ(value_of(molecule_count(mol("C1CC2CCC1C2"), AtomCount::BridgeheadAtoms)), 2u);
  EXPECT_EQ(value_of(molecule_count(mol("C1CCC2CCCCC2C1"), AtomCount::BridgeheadAtoms)), 0u);
  EXPECT_EQ(value_of(molecule_count(mol("C1CCC2CCCCC2C1"), AtomCount::SpiroAtoms)), 0u);
  // Spiro and bridgehead counts find SSSR rings of their own when needed.
  const ops::Molecule norbornane =
      without(mol("C1CC2CCC1C2"), ops::derived::ring_info);
  EXPECT_EQ(value_of(molecule_count(norbornane, AtomCount::BridgeheadAtoms)), 2u);
  EXPECT_DOUBLE_EQ(value_of(molecule_fraction_csp3(mol("c1ccccc1"))), 0.0);
  // The argument false keeps the written hydrogens as atoms. They must stay out of the
  // denominator: one sp3 carbon out of one carbon is 1.0, not one out of five atoms.
  EXPECT_DOUBLE_EQ(value_of(molecule_fraction_csp3(mol("[H]C([H])([H])[H]", false))), 1.0);
  // The donor is found although its hydrogen is a neighbouring atom and not an implicit count.
  // That hydrogen is left out of the heavy atoms, which are the oxygen and the carbon.
  EXPECT_EQ(value_of(molecule_count(mol("[H]OC", false), AtomCount::LipinskiHbd)), 1u);
  EXPECT_EQ(value_of(molecule_count(mol("[H]OC", false), AtomCount::HeavyAtoms)), 2u);
}

TEST(Counts, RotatableBondDefinitions) {
  const auto count = [](const char* smiles, RotatableBondsOptions option) {
    return value_of(molecule_num_rotatable_bonds(mol(smiles), option));
  };
  // Butane has three bonds, but the outer two end in a terminal atom, so each definition counts
  // only the middle one.
  for (auto option : {RotatableBondsOptions::NonStrict, RotatableBondsOptions::Strict,
                      RotatableBondsOptions::StrictLinkages}) {
    EXPECT_EQ(count("CCCC", option), 1u);
  }
  // The bond to a methyl group ends in a terminal atom, so it does not count even though it lies
  // outside the ring.
  EXPECT_EQ(count("Cc1ccccc1", RotatableBondsOptions::Strict), 0u);
  EXPECT_EQ(count("Cc1ccccc1", RotatableBondsOptions::NonStrict), 0u);
  // The amide C-N bond is the one bond here without a terminal end, and both strict definitions
  // exclude it.
  EXPECT_EQ(count("CC(=O)NC", RotatableBondsOptions::Strict), 0u);
  EXPECT_EQ(count("CC(=O)NC", RotatableBondsOptions::StrictLinkages), 0u);
  // The bond that joins two rings tells the definitions apart: Strict counts it, StrictLinkages
  // does not.
  EXPECT_EQ(count("c1ccccc1-c1ccccc1", RotatableBondsOptions::Strict), 1u);
  EXPECT_EQ(count("c1ccccc1-c1ccccc1", RotatableBondsOptions::StrictLinkages), 0u);
  EXPECT_EQ(count("C", RotatableBondsOptions::StrictLinkages), 0u);
}

// The weight of a molecule value, which reads the rows the value holds at
// hand when it can, against the weight of its blocks: the same bits, or the
// same error.
void expect_weight_of_blocks(const ops::Molecule& molecule, std::string_view label) {
  const auto of_value = molecule_molecular_weight(molecule, false);
  const auto of_blocks =
      compute_molecular_weight(molecule.topology(), false, prepared_valence(molecule));
  // ASSERT leaves only this helper, so a caller's loop goes on with its next molecule.
  ASSERT_EQ(of_value.has_value(), of_blocks.has_value()) << label;
  if (!of_blocks) {
    // The value's error is wrapped in a read error and the blocks' error is not, hence source() on
    // one side only.
    EXPECT_EQ(of_value.error().source()->message(), of_blocks.error().message()) << label;
    return;
  }
  // Comparing bits is stricter than comparing doubles: it also tells 0.0 from -0.0 and shows a sum
  // taken in another order.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*of_value), std::bit_cast<std::uint64_t>(*of_blocks))
      << label << ": " << *of_value << " vs " << *of_blocks;
}

TEST(Entry, WeightFromTheRowsAtHandIsTheWeightOfTheBlocks) {
  // Plain atoms, and the atoms the rows at hand cannot weigh (a labelled
  // isotope first, last or midway, no implicit hydrogens, explicit hydrogen
  // vertices, dummies, charges, several fragments), so that the weight
  // starts over from the blocks.
  const char* const prepared[] = {
      "CCO", "c1ccccc1O", "C[C@H](N)C(=O)O", "[13CH4]", "CC[13CH2]O", "OCC[2H]", "[CH3]C",
      "[CH2]=[CH]", "*C(*)=O", "[NH4+].[Cl-]", "[Na+].[O-]C(=O)C", "[Fe]", "C",
  };
  // The SMILES doubles as the label, so a failure names its molecule.
  for (const char* smiles : prepared) expect_weight_of_blocks(mol(smiles), smiles);
  expect_weight_of_blocks(mol("[H]C([H])([H])O[H]", false), "methanol with hydrogen vertices");
  expect_weight_of_blocks(ops::Molecule(), "no atoms");
  // Without prepared valences the weight assigns them for the call.
  expect_weight_of_blocks(testing::unsanitized("CCO"), "unsanitized ethanol");
  // This pair reaches the error branch: both ways must fail, and with the same text.
  expect_weight_of_blocks(testing::unsanitized("[99C]"), "unknown isotope");
  expect_weight_of_blocks(without(mol("CCN"), ops::derived::valence), "valences dropped");
}

}  // namespace
}  // namespace tarvex::descriptors

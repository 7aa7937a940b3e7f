/*
 * Runs the perception operations (valence, kekulization, aromaticity, radicals, rings and ring
 * families) on tiny hand-written graphs and checks which blocks and cached facts survive each one.
 * The new-value forms return a molecule and leave the source alone, while the in-place forms
 * change the target only when they succeed. Block ids show whether a block is still the same one,
 * and the validity bits show which derived facts count as current. Several tests chain operations,
 * because what an earlier one cached decides what a later one reuses or drops.
 */
#include "ops/perception_op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../core/test_molecules.hpp"
#include "core/rings/ring_info.hpp"
#include "molecules.hpp"

namespace tarvex::ops {
namespace {

using ops_test::block_ids;

// Coordinates and properties are empty and no derived fact is valid yet, so whatever a test later
// finds in the cache was put there by the operation it ran. In the bond rows "-" is single, "="
// double, ":" aromatic and ">" dative.
Molecule make(std::string_view atoms, std::string_view bonds) {
  return molecule_from_parts(core_test::molecule(atoms, bonds), {}, {});
}

Molecule benzene() { return make("c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0"); }
Molecule kekule_benzene() { return make("C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0"); }

// Counts by bond order alone, so benzene gives 6 and its Kekule form 0.
std::uint64_t aromatic_bonds(const Molecule& m) {
  std::uint64_t n = 0;
  for (const auto& bond : m.topology().bonds) n += bond.order == model::BondOrder::Aromatic;
  return n;
}

TEST(PerceptionOp, ValenceFillsTheCacheAndSharesTheOtherBlocks) {
  const Molecule source = make("C C O", "0-1 1-2");
  auto result = with_assigned_valence_op(source, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto before = block_ids(source);
  const auto after = block_ids(*result);
  // Valences live in the derived block, so that is the one block replaced; the other three must be
  // the very same blocks, not equal copies.
  EXPECT_EQ(after.topology, before.topology);
  EXPECT_EQ(after.coordinates, before.coordinates);
  EXPECT_EQ(after.properties, before.properties);
  EXPECT_NE(after.derived, before.derived);
  const DerivedCache& cache = result->derived();
  EXPECT_NE(cache.validity & derived::valence, 0);
  ASSERT_TRUE(cache.valence_cache.has_value());
  // Explicit valence sums the bond orders, giving 1, 2, 1 along C-C-O. Hydrogens then fill carbon
  // to 4 and oxygen to 2, which leaves 3, 2 and 1.
  EXPECT_EQ(cache.valence_cache->explicit_valence, (std::vector<std::uint32_t>{1, 2, 1}));
  EXPECT_EQ(cache.valence_cache->implicit_hydrogens, (std::vector<std::uint32_t>{3, 2, 1}));
}

TEST(PerceptionOp, StrictValenceRefusesAPentavalentCarbonAndKeepsTheTarget) {
  // Atom 0 has five single bonds, one more than a neutral carbon allows.
  Molecule target = make("C C C C C C", "0-1 0-2 0-3 0-4 0-5");
  const auto before = block_ids(target);
  auto failed = assign_valence_in_place_op(target, {true});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "Valence");
  EXPECT_TRUE(failed.error().message().starts_with("valence assignment failed: "));
  EXPECT_EQ(block_ids(target), before);
  // The same target passes once strictness is off, so the refusal above came from the flag and the
  // failed call left the molecule usable.
  EXPECT_TRUE(assign_valence_in_place_op(target, {false}).has_value());
  EXPECT_NE(target.derived().validity & derived::valence, 0);
}

TEST(PerceptionOp, KekulizeAndAromaticityRoundTrip) {
  auto kekulized = with_kekulized_bonds_op(benzene(), {});
  ASSERT_TRUE(kekulized.has_value()) << kekulized.error().message();
  EXPECT_EQ(aromatic_bonds(*kekulized), 0u);
  std::uint64_t doubles = 0;
  for (const auto& bond : kekulized->topology().bonds)
    doubles += bond.order == model::BondOrder::Double;
  // Six ring bonds must alternate, hence three double and three single.
  EXPECT_EQ(doubles, 3u);
  // Changing bond orders makes facts computed from the old ones stale. The mask tests four bits at
  // once (0x80, 0x40, 0x10 and 0x08), and one left set fails the check.
  EXPECT_EQ(kekulized->derived().validity & 0xd8, 0);

  // Without ring info the perception finds and keeps the symmetrized SSSR.
  const Molecule bare = molecule_from_parts(kekulized->topology(), {}, {});
  auto aromatic = with_assigned_aromaticity_op(bare, {});
  ASSERT_TRUE(aromatic.has_value()) << aromatic.error().message();
  EXPECT_EQ(aromatic_bonds(*aromatic), 6u);
  const DerivedCache& cache = aromatic->derived();
  // Aromaticity perception does not leave valences marked as current; code that needs them
  // afterwards has to assign them again.
  EXPECT_EQ(cache.validity & derived::valence, 0);
  EXPECT_NE(cache.validity & 0x08, 0);
  ASSERT_NE(cache.ring_info, nullptr);
  EXPECT_EQ(cache.ring_info->find_type, core::RingFindType::SymmSssr);
}

TEST(PerceptionOp, AromaticityReusesACurrentFastRingInfo) {
  auto rings = with_assigned_rings_op(kekule_benzene());
  ASSERT_TRUE(rings.has_value());
  auto aromatic = with_assigned_aromaticity_op(*rings, {});
  ASSERT_TRUE(aromatic.has_value()) << aromatic.error().message();
  // Compares the pointers, so an equal but recomputed ring set would fail. Fast rings are accepted
  // as they are and not upgraded to the symmetrized set that perception finds when it starts with
  // none.
  EXPECT_EQ(aromatic->derived().ring_info, rings->derived().ring_info);
  EXPECT_EQ(aromatic->derived().ring_info->find_type, core::RingFindType::Fast);
}

TEST(PerceptionOp, CustomAromaticityFailsAndInPlaceKeepsTheTarget) {
  Molecule target = kekule_benzene();
  const auto before = block_ids(target);
  auto failed = assign_aromaticity_in_place_op(target, {errors::AromaticityModel::Custom});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "Aromaticity");
  EXPECT_EQ(block_ids(target), before);
}

TEST(PerceptionOp, RadicalsOverwriteStoredCountsAndDropTheValenceCache) {
  Molecule source = make("C! C^2", "0-1");
  // Valences are assigned first so that there is a cache for the radical step to drop.
  auto valence = with_assigned_valence_op(source, {false});
  ASSERT_TRUE(valence.has_value());
  auto result = with_assigned_radicals_op(*valence);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Atom 0 has one single bond and gets no hydrogens, so 4 - 1 leaves three unpaired electrons.
  EXPECT_EQ(result->topology().atoms[0].body.radical_electrons, 3);
  EXPECT_EQ(result->derived().validity & 0xdc, 0);
  // The stored rows must go along with their validity bit, or a reader that looks only at the
  // optional would see old valences.
  EXPECT_FALSE(result->derived().valence_cache.has_value());
  EXPECT_TRUE(with_assigned_radicals_op(Molecule()).has_value());
}

TEST(PerceptionOp, RingsAndRingFamiliesReplaceEachOther) {
  // A six-membered ring with one substituent on atom 0, so both searches must report exactly one
  // ring.
  const Molecule source = make("C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-6");
  auto families = with_assigned_ring_families_op(source, {});
  ASSERT_TRUE(families.has_value()) << families.error().message();
  EXPECT_NE(families->derived().validity & derived::ring_families, 0);
  ASSERT_NE(families->derived().ring_families, nullptr);
  EXPECT_EQ(families->derived().ring_families->atom_ring_families.size(), 1u);
  EXPECT_EQ(block_ids(*families).topology, block_ids(source).topology);

  auto rings = with_assigned_rings_op(*families);
  ASSERT_TRUE(rings.has_value()) << rings.error().message();
  // Assigning rings drops the families found before, both the bit and the pointer.
  EXPECT_EQ(rings->derived().validity & derived::ring_families, 0);
  EXPECT_EQ(rings->derived().ring_families, nullptr);
  ASSERT_NE(rings->derived().ring_info, nullptr);
  EXPECT_EQ(rings->derived().ring_info->find_type, core::RingFindType::Fast);
  EXPECT_EQ(rings->derived().ring_info->ring_count(), 1u);

  auto again = with_assigned_ring_families_op(*rings, {});
  ASSERT_TRUE(again.has_value());
  // The other direction differs: adding families to a molecule with current ring info keeps that
  // same ring info object and its bit.
  EXPECT_EQ(again->derived().ring_info, rings->derived().ring_info);
  EXPECT_NE(again->derived().validity & derived::ring_info, 0);
}

TEST(PerceptionOp, RingFamiliesCountDativeBondsOnlyWhenAsked) {
  // Only the dative bond from atom 3 to atom 0 closes the four-membered ring. Left out, the graph
  // is a chain with no family; counted, it has one.
  const Molecule source = make("C C C N", "0-1 1-2 2-3 3>0");
  struct Case {
    RingSearchParams params;
    std::size_t families;
  };
  const Case cases[] = {{{false, false}, 0}, {{true, false}, 1}};
  for (const Case& c : cases) {
    auto result = with_assigned_ring_families_op(source, c.params);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->derived().ring_families->atom_ring_families.size(), c.families);
  }
}

// Finding no ring is a success with an empty result, not an error, and the ring info and families
// are still present to be read.
TEST(PerceptionOp, AcyclicMoleculesPassTheRingChecks) {
  const Molecule chain = make("C C O", "0-1 1-2");
  auto rings = with_assigned_rings_op(chain);
  ASSERT_TRUE(rings.has_value()) << rings.error().message();
  EXPECT_EQ(rings->derived().ring_info->ring_count(), 0u);
  auto families = with_assigned_ring_families_op(chain, {});
  ASSERT_TRUE(families.has_value()) << families.error().message();
  EXPECT_TRUE(families->derived().ring_families->atom_ring_families.empty());
}

TEST(PerceptionOp, InPlaceFormsMatchTheirNewValueTwins) {
  const Molecule source = benzene();
  // The target starts as a copy of the source, so the in-place change must not reach the source
  // through anything the two share.
  Molecule target = source;
  auto made = with_kekulized_bonds_op(source, {});
  ASSERT_TRUE(made.has_value());
  ASSERT_TRUE(kekulize_bonds_in_place_op(target, {}).has_value());
  EXPECT_EQ(target.topology(), made->topology());
  EXPECT_EQ(aromatic_bonds(source), 6u);  // the source is untouched
}

}  // namespace
}  // namespace tarvex::ops

/*
 * Runs sanitization on small graphs, with all stages or with a single one, and checks what the
 * result keeps: corrected charges, ring info, valences and the "numArom" property. The operations
 * mask decides which facts are produced, and ring info from an earlier run does not outlive a run
 * that skips the ring stages. A failure comes back as a typed error and leaves the molecule as it
 * was, in the in-place form too. The last test calls the "numArom" helpers directly, without a
 * molecule.
 */
#include "ops/sanitize_op.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "core/rings/ring_info.hpp"
#include "core/hydrogens/tautomer_perception.hpp"

namespace tarvex::ops {
namespace {

const core::SanitizeOperations kAll = core::sanitize_operations::all;

Molecule molecule_of(std::string_view atoms, std::string_view bonds) {
  return molecule_from_parts(core_test::molecule(atoms, bonds), {}, {});
}

TEST(SanitizeOp, KeepsRingsValencesAndAromaticRingCount) {
  const Molecule benzene = molecule_of("c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0");
  auto result = sanitize_op(benzene, kAll);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const DerivedCache& derived = result->derived();
  // Ring info and valences stay valid after a full run, so callers need not perceive them again;
  // ring families are not part of it.
  EXPECT_EQ(derived.validity & derived::ring_info, derived::ring_info);
  EXPECT_EQ(derived.validity & derived::valence, derived::valence);
  EXPECT_EQ(derived.validity & derived::ring_families, 0);
  ASSERT_NE(derived.ring_info, nullptr);
  EXPECT_EQ(derived.ring_info->ring_count(), 1u);
  ASSERT_TRUE(derived.valence_cache.has_value());
  // Two aromatic bonds count 1.5 each, 3 in total, which leaves one hydrogen on every carbon.
  EXPECT_EQ(derived.valence_cache->implicit_hydrogens, std::vector<std::uint32_t>(6, 1));

  const model::PropertyStore& props = result->properties().props;
  ASSERT_NE(props.get("numArom"), nullptr);
  EXPECT_EQ(*props.get("numArom"), model::PropertyValue::int32(1));
  const auto* computed = props.get(model::computed_props_key);
  ASSERT_NE(computed, nullptr);
  ASSERT_NE(computed->if_string_vector(), nullptr);
  // The computed-property list names one entry, so the full run registers a single computed
  // property here.
  EXPECT_EQ(computed->if_string_vector()->size(), 1u);

  // The source keeps its value.
  EXPECT_TRUE(benzene.topology().atoms[0].body.hybridization == model::Hybridization::Unspecified);
  EXPECT_EQ(benzene.derived().validity, 0);
}

TEST(SanitizeOp, StagesWithoutRingsLeaveNoRingInfo) {
  // Nitrogen is written with valence 1 + 2 + 2 = 5. The 0x1 stage alone turns this into the
  // charge-separated form, with +1 on nitrogen.
  const Molecule nitro = molecule_of("C N O O", "0-1 1=2 1=3");
  auto cleaned = sanitize_op(nitro, core::SanitizeOperations{0x1});
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message();
  EXPECT_EQ(cleaned->topology().atoms[1].body.formal_charge, 1);
  EXPECT_EQ(cleaned->derived().validity & derived::ring_info, 0);
  EXPECT_EQ(cleaned->derived().ring_info, nullptr);
  // Valences are current even after this one stage, unlike ring info, which needs the ring stages.
  EXPECT_EQ(cleaned->derived().validity & derived::valence, derived::valence);
  EXPECT_EQ(cleaned->properties().props.get("numArom"), nullptr);

  // A source that had ring information loses it.
  auto with_rings = sanitize_op(molecule_of("C C C", "0-1 1-2 2-0"), kAll);
  ASSERT_TRUE(with_rings.has_value());
  ASSERT_NE(with_rings->derived().ring_info, nullptr);
  // The input carries valid ring info from the full run, so its absence afterwards shows that it
  // was dropped and not merely never computed.
  auto without_rings = sanitize_op(*with_rings, core::SanitizeOperations{0x1});
  ASSERT_TRUE(without_rings.has_value());
  EXPECT_EQ(without_rings->derived().validity & derived::ring_info, 0);
  EXPECT_EQ(without_rings->derived().ring_info, nullptr);

  // Sanitizing twice gives the same molecule as sanitizing once.
  auto once = sanitize_op(nitro, kAll);
  ASSERT_TRUE(once.has_value());
  auto twice = sanitize_op(*once, kAll);
  ASSERT_TRUE(twice.has_value());
  // These compare values, not block identity. Equal properties also mean that the second run did
  // not list "numArom" as computed twice.
  EXPECT_EQ(twice->topology(), once->topology());
  EXPECT_EQ(twice->properties().props, once->properties().props);
}

TEST(SanitizeOp, FailuresLeaveTheMoleculeAlone) {
  const Molecule bad = molecule_of("C C C C C C", "0-1 0-2 0-3 0-4 0-5");
  auto result = sanitize_op(bad, kAll);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().variant_name(), "Sanitize");
  // The text nests three levels: the operation's prefix, the stage that failed and that stage's
  // own reason. Atom 0 has five single bonds, hence the 5.
  EXPECT_EQ(result.error().message(),
            "sanitization failed: sanitization failed at Properties: property-cache valence "
            "assignment failed: Explicit valence for atom # 0 C, 5, is greater than permitted");

  Molecule target = bad;
  const auto blocks_before = target.blocks();
  auto in_place = sanitize_in_place_op(target, kAll);
  ASSERT_FALSE(in_place.has_value());
  // A failed run must not leave a half-sanitized target, so it has to hold the same blocks as
  // before the call.
  EXPECT_EQ(target.blocks(), blocks_before);
}

TEST(SanitizeOp, InPlaceFormReplacesTheTarget) {
  Molecule target = molecule_of("C N O O", "0-1 1=2 1=3");
  ASSERT_TRUE(sanitize_in_place_op(target, kAll).has_value());
  EXPECT_EQ(target.topology().atoms[1].body.formal_charge, 1);
  // The first oxygen takes the -1 that balances the +1 on nitrogen, so the molecule stays neutral
  // overall.
  EXPECT_EQ(target.topology().atoms[2].body.formal_charge, -1);
  EXPECT_EQ(target.derived().validity & derived::valence, derived::valence);
}

TEST(SanitizeOp, NumAromIsAComputedIntProperty) {
  model::MoleculeProperties properties;
  ASSERT_TRUE(core::store_num_arom(properties, 3).has_value());
  // The second store replaces 3 with 2 and must not add the name to the computed list again, which
  // is why its size stays 1.
  ASSERT_TRUE(core::store_num_arom(properties, 2).has_value());
  EXPECT_EQ(*properties.props.get("numArom"), model::PropertyValue::int32(2));
  const auto* computed = properties.props.get(model::computed_props_key)->if_string_vector();
  ASSERT_NE(computed, nullptr);
  EXPECT_EQ(computed->size(), 1u);

  // The sanitize operation refuses an oversized count with the overflow error
  // every other recorder of "numArom" gives.
  auto overflow = core::num_arom_value(std::uint64_t{1} << 31);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().variant_name(), "Aromaticity");
}

}  // namespace
}  // namespace tarvex::ops

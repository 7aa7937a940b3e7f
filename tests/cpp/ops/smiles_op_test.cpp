// Molecule construction from SMILES: which steps run for each parameter
// combination, what the result's derived cache holds, and how each failing
// step is reported.
#include "ops/smiles_op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../smiles/read_test_names.hpp"
#include "core/rings/ring_info.hpp"

namespace tarvex::ops {
namespace {

// Starts from default-constructed parameters, so a test departs from them in these two switches
// alone.
smiles::SmilesParseParams params(bool remove_hs, bool sanitize) {
  smiles::SmilesParseParams p;
  p.remove_hs = remove_hs;
  p.sanitize = sanitize;
  return p;
}

// The input has six atoms, H, O, C, H, H and C. Taking out the three written hydrogens leaves 3,
// and the text after the space becomes the name.
TEST(SmilesOpTest, DefaultsRemoveHydrogensAndKeepDerivedFacts) {
  auto molecule = molecule_from_smiles("[H]OC([H])([H])C ethanol", {});
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atoms.size(), 3u);
  ASSERT_TRUE(molecule->properties().name.has_value());
  EXPECT_EQ(molecule->properties().name->str(), "ethanol");
  const DerivedCache& derived = molecule->derived();
  EXPECT_TRUE(derived.validity & derived::valence);
  ASSERT_TRUE(derived.valence_cache.has_value());
  // The cache has one entry per atom that is left, so its size must be 3 like the atom list and
  // not 6 as in the input.
  EXPECT_EQ(derived.valence_cache->implicit_hydrogens.size(), 3u);
  EXPECT_NE(molecule->properties().props.get("_StereochemDone"), nullptr);
}

// Two separate six-membered aromatic rings joined by a single bond give a count of 2. Ring label 1
// is free again once the first ring closes, so its reuse opens a new ring.
TEST(SmilesOpTest, SanitizeWithoutRemovalStoresAromaticRingCount) {
  auto molecule = molecule_from_smiles("c1ccccc1-c1ccncc1", params(false, true));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  const auto* count = molecule->properties().props.get("numArom");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count->if_int(), 2);
  auto computed = molecule->properties().is_prop_computed("numArom");
  ASSERT_TRUE(computed.has_value());
  EXPECT_TRUE(*computed);
  EXPECT_TRUE(molecule->derived().validity & derived::valence);
  // The explicit hydrogen atom stays.
  auto kept = molecule_from_smiles("[H]C", params(false, true));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->topology().atoms.size(), 2u);
}

// One hydrogen plus three ring carbons make 4 atoms. With both steps off, no derived fact may be
// claimed, so the validity bits are zero and the valence cache is absent.
TEST(SmilesOpTest, NeitherStepLeavesAnEmptyDerivedCache) {
  auto molecule = molecule_from_smiles("[H]C1CC1", params(false, false));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atoms.size(), 4u);
  EXPECT_EQ(molecule->derived().validity, 0u);
  EXPECT_FALSE(molecule->derived().valence_cache.has_value());
  EXPECT_EQ(molecule->properties().props.get("_StereochemDone"), nullptr);
}

// Five written atoms shrink to the carbon and the oxygen. The stereo marker must be set even
// though sanitization is off.
TEST(SmilesOpTest, RemovalWithoutSanitizeStillCompletesStereo) {
  auto molecule = molecule_from_smiles("[H]C([H])([H])O", params(true, false));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atoms.size(), 2u);
  EXPECT_NE(molecule->properties().props.get("_StereochemDone"), nullptr);
}

// `kind` is compared with the error's variant name, and `message_prefix` is the text expected
// before the underlying error's own message.
struct FailureCase {
  std::string smiles;
  bool remove_hs;
  bool sanitize;
  std::string kind;
  std::string message_prefix;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << smiles::testing::case_label(c.smiles);
}

class SmilesOpFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SmilesOpFailureTest, NamesTheFailingStep) {
  const FailureCase& c = GetParam();
  auto molecule = molecule_from_smiles(c.smiles, params(c.remove_hs, c.sanitize));
  ASSERT_FALSE(molecule.has_value()) << c.smiles;
  EXPECT_EQ(molecule.error().type_name(), "SmilesMoleculeError");
  EXPECT_EQ(molecule.error().variant_name(), c.kind);
  EXPECT_TRUE(molecule.error().message().starts_with(c.message_prefix))
      << molecule.error().message();
  // The source must exist before the next line reads it: the full message is exactly the prefix
  // followed by the source's message.
  ASSERT_NE(molecule.error().source(), nullptr);
  EXPECT_EQ(molecule.error().message(), c.message_prefix + molecule.error().source()->message());
}

// The first two inputs leave a ring or a branch open, so they fail in parsing whatever the
// switches say. The last two parse, but five aromatic carbons have no Kekulé form and the central
// carbon of the other has five neighbours.
INSTANTIATE_TEST_SUITE_P(
    Steps, SmilesOpFailureTest,
    ::testing::Values(
        FailureCase{"C1CC", true, true, "Parse", "SMILES parsing failed: "},
        FailureCase{"C(C", false, false, "Parse", "SMILES parsing failed: "},
        FailureCase{"c1cccc1", false, true, "Sanitize", "SMILES sanitization failed: "},
        FailureCase{"C(C)(C)(C)(C)C", false, true, "Sanitize", "SMILES sanitization failed: "}));

// The offset counts from zero: the stray parenthesis follows one `C`, so it is at byte 1.
TEST(SmilesOpTest, ParseFailureKeepsTheReaderMessage) {
  auto molecule = molecule_from_smiles("C)C", {});
  ASSERT_FALSE(molecule.has_value());
  EXPECT_EQ(molecule.error().message(),
            "SMILES parsing failed: invalid SMILES syntax at byte 1: unmatched branch close");
}

}  // namespace
}  // namespace tarvex::ops

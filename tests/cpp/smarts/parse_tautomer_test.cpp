// The SMARTS entries of tautomer transforms and score terms.
#include <gtest/gtest.h>

#include <vector>

#include "smarts/tautomer_smarts.hpp"

namespace tarvex::smarts {
namespace {

using model::BondOrder;

TEST(TautomerSmarts, TransformsParseBondsChargesAndNames) {
  // Each record holds a name, a SMARTS, a text of bond symbols and a text of charge symbols.
  const std::vector<TautomerTransformText> records = {
      {"1,3 (thio)keto/enol f", "[CX4!H0]-[C]=[O,S,Se,Te;X1] named", "=-", ""},
      {"nitro/aci", "[C!H0]-[N+;!H0]=[O]", "= ,-", "+0-"},
  };
  auto compiled = parse_tautomer_transform_smarts(records);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
  ASSERT_EQ(compiled->size(), 2u);
  EXPECT_EQ((*compiled)[0].bonds, (std::vector<BondOrder>{BondOrder::Double, BondOrder::Single}));
  EXPECT_TRUE((*compiled)[0].charges.empty());
  // The record's name wins over the word "named" that trails the SMARTS text.
  EXPECT_EQ((*compiled)[0].query.props.get("_Name")->if_string()->str(), "1,3 (thio)keto/enol f");
  // The space and the comma in "= ,-" are skipped, leaving one order for each bond symbol.
  EXPECT_EQ((*compiled)[1].bonds, (std::vector<BondOrder>{BondOrder::Double, BondOrder::Single}));
  // Each charge symbol gives one entry: "+" is 1, "0" is 0 and "-" is -1.
  EXPECT_EQ((*compiled)[1].charges, (std::vector<std::int32_t>{1, 0, -1}));
}

TEST(TautomerSmarts, TheFirstBadRecordFailsTheList) {
  const std::vector<TautomerTransformText> charge = {{"a", "CC", "-", "1"}};
  auto bad_charge = parse_tautomer_transform_smarts(charge);
  ASSERT_FALSE(bad_charge);
  EXPECT_EQ(bad_charge.error().message(), "Charge symbol not recognised.");
  const std::vector<TautomerTransformText> smarts = {{"a", "CC", "-", ""}, {"b", "C=C", "=", ""},
                                                     {"c", "C(", "-", ""}};
  // The first two records are fine, but the third fails the whole call, so no partial list comes
  // back.
  auto bad_smarts = parse_tautomer_transform_smarts(smarts);
  ASSERT_FALSE(bad_smarts);
  EXPECT_EQ(bad_smarts.error().message(), "cannot parse tautomer SMARTS: C(");
  // The parser's error is kept as the source beneath the tautomer message.
  ASSERT_NE(bad_smarts.error().source(), nullptr);
}

TEST(TautomerSmarts, ScoreTermsNeverFail) {
  const TautomerScoreTerm oxime = parse_score_term_smarts("oxime", "C=N[OH]", 4, {6, 7, 8}, "C~N~[OH]");
  ASSERT_TRUE(oxime.query.has_value());
  ASSERT_TRUE(oxime.skeleton_query.has_value());
  EXPECT_EQ(oxime.score, 4);
  // Unlike a transform, a term whose SMARTS cannot be parsed is still returned, without a query
  // but with its text kept.
  const TautomerScoreTerm broken = parse_score_term_smarts("bad", "C(", 1, {}, "");
  EXPECT_FALSE(broken.query.has_value());
  EXPECT_FALSE(broken.skeleton_query.has_value());
  EXPECT_EQ(broken.smarts, "C(");
}

}  // namespace
}  // namespace tarvex::smarts

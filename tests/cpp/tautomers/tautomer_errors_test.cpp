// The texts, kinds and sources of the tautomer run error.
#include "tautomers/tautomer_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::tautomers {
namespace {

using errors::testing::Case;
using errors::testing::expect_cases;
using errors::testing::match_failure;
using errors::testing::match_text;
using errors::testing::smiles_failure;
using RunError = TautomerRunError;

// Both tests use this value. Its id 7 comes back in the text the first test expects, "3D conformer
// id 7 does not exist", so the two must change together.
const model::CoordinateBlockError missing_conformer =
    model::CoordinateBlockError::Missing3DConformer{7};

// Each row gives one kind of error, the kind name expected of it and its whole message, so
// rewording a message or renaming a kind means editing its row here. Smiles, Match, Coordinates
// and AtomProperty show the text they hold unchanged, while QueryCompile, Control and Callback put
// a prefix of their own before it: "no atoms" becomes "query graph is invalid: no atoms".
TEST(TautomerRunErrors, KindsAndMessages) {
  // The order of the fields matters where a kind holds two numbers, and unequal values make a swap
  // show in the text. In the count kinds the number found comes before the number expected: {2, 3}
  // reads "has 2 atom rows, expected 3". In the range kinds the index comes before the size: {9,
  // 3} reads "atom 9 is outside 3 atoms".
  expect_cases<RunError>(
      "TautomerRunError",
      {
          {RunError::Smiles{smiles_failure}, "Smiles", "unclosed ring index 1"},
          {RunError::Match{match_failure}, "Match", std::string(match_text)},
          {RunError::QueryCompile{"no atoms"}, "QueryCompile", "query graph is invalid: no atoms"},
          {RunError::Coordinates{missing_conformer}, "Coordinates",
           "3D conformer id 7 does not exist"},
          {RunError::AtomProperty{"atom property key cannot be empty"}, "AtomProperty",
           "atom property key cannot be empty"},
          {RunError::PropertyString{model::PropertyValueKind::Bool}, "PropertyString",
           "property value kind Bool has no verified source string projection"},
          {RunError::AtomMappingCount{2, 3}, "AtomMappingCount",
           "tautomer match has 2 atom rows, expected 3"},
          {RunError::BondMappingCount{1, 2}, "BondMappingCount",
           "tautomer match has 1 bond rows, expected 2"},
          {RunError::AtomCountMismatch{4, 5}, "AtomCountMismatch",
           "tautomer atom table has 4 rows, expected 5"},
          {RunError::BondCountMismatch{4, 5}, "BondCountMismatch",
           "tautomer bond table has 4 rows, expected 5"},
          {RunError::AtomOutOfRange{9, 3}, "AtomOutOfRange",
           "tautomer match atom 9 is outside 3 atoms"},
          {RunError::BondOutOfRange{9, 2}, "BondOutOfRange",
           "tautomer match bond 9 is outside 2 bonds"},
          {RunError::EmptyTransformMatch{}, "EmptyTransformMatch",
           "source transform has no donor/acceptor match endpoints"},
          {RunError::EditCount{1, "bond",
           2}, "EditCount", "source transform has 1 bond edits but accesses 2"},
          {RunError::HydrogenCountOutOfRange{256, 4}, "HydrogenCountOutOfRange",
           "hydrogen count 256 on atom 4 exceeds modeled storage"},
          {RunError::FormalChargeOutOfRange{-129, 0}, "FormalChargeOutOfRange",
           "charge -129 on atom 0 exceeds modeled storage"},
          {RunError::MissingMappedBond{1}, "MissingMappedBond",
           "query bond 1 has no matched target bond"},
          {RunError::MissingValence{3}, "MissingValence",
           "tautomer source has no hydrogen cache for atom 3"},
          {RunError::NoCanonicalTautomer{}, "NoCanonicalTautomer",
           "no tautomer candidate can be selected canonically"},
          {RunError::Interrupted{}, "Interrupted", "the canonical tautomer choice was interrupted"},
          {RunError::ScoreCacheTargetMismatch{}, "ScoreCacheTargetMismatch",
           "tautomer score snapshot does not match its cache-loan target"},
          {RunError::Control{"tautomer has neither source nor cached Kekule branch"}, "Control",
           "tautomer control invariant: tautomer has neither source nor cached Kekule branch"},
          {RunError::Callback{"ValueError: no"}, "Callback",
           "tautomer callback/scorer failed: ValueError: no"},
      });
}

// A forwarding kind already shows the wrapped failure's message as its own, so its source is that
// failure's cause and not the failure itself; otherwise a walk down the chain would meet the same
// text twice.
TEST(TautomerRunErrors, ForwardingKindsKeepTheirCause) {
  const RunError smiles = RunError::Smiles{smiles_failure};
  // This compares pointers, not messages: an equal cause held at another address would fail.
  EXPECT_EQ(smiles.source(), smiles_failure.source());
  const RunError match = RunError::Match{match_failure};
  EXPECT_EQ(match.source(), match_failure.source());
  // The coordinate kind shows its error's text but keeps no cause.
  EXPECT_EQ(RunError(RunError::Coordinates{missing_conformer}).source(), nullptr);
  // This kind is built from text alone, so there is no error object to point to, and null ends a
  // walk over the causes.
  EXPECT_EQ(RunError(RunError::QueryCompile{"x"}).source(), nullptr);
  EXPECT_EQ(RunError(RunError::Callback{"x"}).source(), nullptr);
}

}  // namespace
}  // namespace tarvex::tautomers

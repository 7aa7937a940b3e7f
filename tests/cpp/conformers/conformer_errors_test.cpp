/*
 * Pins the variant names and message texts of the errors that conformer generation can return.
 * Each table row pairs an error value with its expected variant name and message, and expect_cases
 * goes through the rows of one error type. The tables climb from storage errors, through distance
 * bounds and torsion preferences, to EmbeddingError, which wraps errors from many other modules.
 * Some wrappers put a prefix before the inner message and others pass it on unchanged, and the
 * rows fix which does which. The last check follows the chain of sources beneath a nested error.
 */
#include "conformers/conformer_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::Case;
using testing::expect_cases;

using testing::valence;
using testing::match_failure;
// The two numbers are the rows found and the rows expected, in that order, as the message in the
// bounds table shows. Both are plain integers, so swapping them would still compile.
const forcefield::UffRestLengthError uff_failure =
    forcefield::UffRestLengthError::assignment_length("conjugation", 3, 5);

// The three tables build on each other: a storage error checked in the first is wrapped by the
// second, so a change to its text shows up in both.
TEST(ConformerErrors, BoundsAndTorsionMessages) {
  // These messages print the variant with its field names and values, so renaming a field in the
  // output changes the expected text. Enum values appear by name, such as Column and Upper. The
  // numbers also fix the field order: in DataLengthTooShort{9, 4} the expected length comes first
  // and the actual one second.
  expect_cases<BoundsArrayError>(
      "BoundsArrayError", {
                              {BoundsArrayError::DimensionOverflow{7}, "DimensionOverflow",
                               "DimensionOverflow { dimension: 7 }"},
                              {BoundsArrayError::AllocationFailed{49}, "AllocationFailed",
                               "AllocationFailed { elements: 49 }"},
                              {BoundsArrayError::DataLengthTooShort{9, 4}, "DataLengthTooShort",
                               "DataLengthTooShort { expected: 9, actual: 4 }"},
                              {BoundsArrayError::IndexOutOfBounds{8, 3, BoundsAxis::Column},
                               "IndexOutOfBounds",
                               "IndexOutOfBounds { index: 8, dimension: 3, axis: Column }"},
                              {BoundsArrayError::InvalidBound{1, 2, BoundSide::Upper},
                               "InvalidBound", "InvalidBound { row: 1, column: 2, kind: Upper }"},
                          });
  // The message of a bounds error is its debug form.
  const BoundsArrayError short_data = BoundsArrayError::DataLengthTooShort{9, 4};
  // Wrappers can therefore embed either form and give the same text, as the Storage row below does
  // after its prefix.
  EXPECT_EQ(short_data.debug(), short_data.message());
  // Storage, UffRestLength, TopologicalDistances, Valence and InvalidBounds put a prefix before
  // the inner text, which tells where the failure arose. Detail and Precondition print their text
  // as given, so nothing but the variant name tells those two apart.
  expect_cases<DistanceBoundsError>(
      "DistanceBoundsError",
      {
          {DistanceBoundsError::Storage{short_data}, "Storage",
           "distance bounds storage: DataLengthTooShort { expected: 9, actual: 4 }"},
          {DistanceBoundsError::UffRestLength{uff_failure}, "UffRestLength",
           "UFF rest length: conjugation assignment has 3 rows; expected 5"},
          {DistanceBoundsError::TopologicalDistances{MatrixError::No3dConformer{}},
           "TopologicalDistances", "topological distances: no 3D conformer is available"},
          {DistanceBoundsError::Valence{testing::valence_out_of_range()}, "Valence",
           "source valence: " + valence},
          {DistanceBoundsError::InvalidBounds{"lower above upper"}, "InvalidBounds",
           "invalid distance bounds: lower above upper"},
          {DistanceBoundsError::Detail{"triangle smoothing failed"}, "Detail",
           "triangle smoothing failed"},
          {DistanceBoundsError::Precondition{"no atoms"}, "Precondition", "no atoms"},
          {DistanceBoundsError::AtomicNumberOutOfRange{200}, "AtomicNumberOutOfRange",
           "atomic number 200 is outside the periodic table"},
      });
  // Several variants take two strings, and the order matters: InvalidIntegerToken has the token
  // first and the whole line second, and a swap would compile and produce a misleading message.
  // The escape variant takes a single char32_t and prints it after a backslash, so U'q' reads \q.
  // PreparedTarget and Match add no prefix, so the wrapped search error speaks for itself.
  // MissingCentralBond prints its atom numbers as given, without adding 1.
  expect_cases<TorsionPreferenceError>(
      "TorsionPreferenceError",
      {
          {TorsionPreferenceError::InvalidExperimentalTorsionVersion{3},
           "InvalidExperimentalTorsionVersion", "Orvane CrystalFF ETversion must be 1 or 2, got 3"},
          {TorsionPreferenceError::MissingSmartsPattern{"1 2"}, "MissingSmartsPattern",
           "Orvane CrystalFF torsion-preference line is missing SMARTS pattern: 1 2"},
          {TorsionPreferenceError::IncompleteParameterLine{"[C:1] 1"}, "IncompleteParameterLine",
           "Orvane CrystalFF torsion-preference line ended before all sign/force-constant pairs "
           "were parsed: [C:1] 1"},
          {TorsionPreferenceError::InvalidIntegerToken{"x", "[C:1] x"}, "InvalidIntegerToken",
           "Orvane CrystalFF torsion-preference token 'x' is not a valid integer in line: [C:1] x"},
          {TorsionPreferenceError::InvalidFloatToken{"y", "[C:1] 1 y"}, "InvalidFloatToken",
           "Orvane CrystalFF torsion-preference token 'y' is not a valid floating-point value in "
           "line: [C:1] 1 y"},
          {TorsionPreferenceError::InvalidParameterSourceFormat{"TORSIONS_V2"},
           "InvalidParameterSourceFormat",
           "Orvane CrystalFF parameter source TORSIONS_V2 is not in the expected text-constant "
           "format"},
          {TorsionPreferenceError::UnsupportedEscapeSequence{"TORSIONS_V2", U'q'},
           "UnsupportedEscapeSequence",
           "Orvane CrystalFF parameter source TORSIONS_V2 contains unsupported escape sequence "
           "\\q"},
          {TorsionPreferenceError::UnterminatedQuotedLiteral{"TORSIONS_V2"},
           "UnterminatedQuotedLiteral",
           "Orvane CrystalFF parameter source TORSIONS_V2 ended inside a quoted string literal"},
          {TorsionPreferenceError::TrailingEscape{"TORSIONS_V2"}, "TrailingEscape",
           "Orvane CrystalFF parameter source TORSIONS_V2 ended with a trailing backslash escape"},
          {TorsionPreferenceError::EmptyMolecule{}, "EmptyMolecule",
           "Orvane CrystalFF molecule has no atoms"},
          {TorsionPreferenceError::PreparedTarget{
               search::MatchTargetError(search::MatchTargetError::UninitializedRings{})},
           "PreparedTarget", "prepared ring information is not initialized"},
          {TorsionPreferenceError::Match{match_failure}, "Match", match_failure.message()},
          {TorsionPreferenceError::QueryBuildFailed{"[C:1]", "unbalanced"}, "QueryBuildFailed",
           "Orvane CrystalFF torsion SMARTS query build failed for '[C:1]': unbalanced"},
          {TorsionPreferenceError::RingInfoUnavailable{"not initialized"}, "RingInfoUnavailable",
           "Orvane CrystalFF requires initialized ring information: not initialized"},
          {TorsionPreferenceError::MissingCentralBond{"[C:1][C:2]", 1, 2}, "MissingCentralBond",
           "Orvane CrystalFF match for SMARTS '[C:1][C:2]' did not contain the central bond "
           "between atoms 1 and 2"},
      });
}

// Most rows wrap an error that has its own type, so they check that the embedding layer keeps the
// inner text and reports its own variant name, not that of the inner error.
TEST(ConformerErrors, EmbeddingMessages) {
  // Four error types are nested here, from the molecule's fragments down to the edit that failed.
  // The table compares with fragments.message() and not with a literal, so it tests the handing on
  // of the text; the innermost wording is not fixed here.
  const MoleculeFragmentsError fragments{{FragmentsError::Build{
      FragmentBuildError::SlowFullCopy{2, FragmentEditError::AddedAtomRow{6}}}}};
  // The 11 does not appear in the expected message, which consists of the prefix and the text
  // alone.
  const IoError io{{"Resource temporarily unavailable", 11}};
  // The index is 4 and the upper bound 3. This error's message is its field-by-field form, and the
  // ForceField row expects it without a prefix.
  const conformers::DistanceGeometryError optimizer(
      conformers::DistanceGeometryError::IndexOutOfRange{forcefield::TorsionArgument::First, 4, 3});
  // The inner text "x" makes added words easy to see: GenerationFailed around TopologyBounds
  // around Detail still gives just "x". EmbeddingNumericError has a variant of the same name that
  // does add a prefix, so the two must not be confused. WorkerLaunch and UnsupportedImplementation
  // add prefixes as well. Some values stay out of the text, such as the seed -7, the pair {3, -1}
  // and the coordinate map indices, so a caller who needs them has to read the variant's fields.
  // The thread count row takes its expected text from the inner error itself.
  expect_cases<EmbeddingError>(
      "EmbeddingError",
      {
          {EmbeddingError::Topology{testing::self_loop()}, "Topology",
           std::string(testing::self_loop_text)},
          {EmbeddingError::Coordinates{testing::missing_conformer()}, "Coordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {EmbeddingError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {EmbeddingError::Rings{RingInfoError::Value{"x"}}, "Rings", "x"},
          {EmbeddingError::Conjugation{ConjugationError::IntegerOverflow{"x"}}, "Conjugation",
           "integer overflow while computing x"},
          {EmbeddingError::Hybridization{HybridizationError::ConjugatedBondAssignmentLength{1, 2}},
           "Hybridization", "conjugated bond assignment has 1 rows; expected 2"},
          {EmbeddingError::Stereo{StereoError::RingFinding{RingInfoError::Value{"x"}}}, "Stereo",
           "x"},
          {EmbeddingError::Fragments{fragments}, "Fragments", fragments.message()},
          {EmbeddingError::Hydrogens{
               UffError("UffError", "MissingExplicitHydrogens", "explicit hydrogens needed")},
           "Hydrogens", "explicit hydrogens needed"},
          {EmbeddingError::Pruning{PruningError::Input{"bad pruning threshold"}}, "Pruning",
           "bad pruning threshold"},
          {EmbeddingError::Pruning{PruningError::Terminal{AlignmentError::EmptyAtomMap{}}},
           "Pruning", "alignment atom map is empty"},
          {EmbeddingError::Seed{SeedError::InvalidRandomSeed{-7}}, "Seed",
           "random seed must either be positive, zero, or negative one"},
          {EmbeddingError::Seed{SeedError::ResultInvariant{3, -1}}, "Seed",
           "Something went wrong calculating a new seed"},
          {EmbeddingError::GenerationFailed{
               GenerationError::TopologyBounds{DistanceBoundsError::Detail{"x"}}},
           "GenerationFailed", "x"},
          {EmbeddingError::GenerationFailed{
               GenerationError::TorsionPreferences{TorsionPreferenceError::EmptyMolecule{}}},
           "GenerationFailed", "Orvane CrystalFF molecule has no atoms"},
          {EmbeddingError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
          {EmbeddingError::Bounds{BoundsArrayError::DataLengthTooShort{9, 4}}, "Bounds",
           "DataLengthTooShort { expected: 9, actual: 4 }"},
          {EmbeddingError::ForceField{optimizer}, "ForceField",
           "IndexOutOfRange { argument: First, index: 4, upper_bound: 3 }"},
          {EmbeddingError::Numeric{EmbeddingNumericError::Unsupported{}}, "Numeric",
           "independent conformer capability is unsupported"},
          {EmbeddingError::Numeric{EmbeddingNumericError::CannotNormalizeZeroLengthVector{}},
           "Numeric", "Cannot normalize a zero length vector"},
          {EmbeddingError::Numeric{EmbeddingNumericError::GenerationFailed{"x"}}, "Numeric",
           "distance bounds matrix generation failed: x"},
          {EmbeddingError::Numeric{
               EmbeddingNumericError::InvalidEmbedParametersJson{"expected value at line 1"}},
           "Numeric", "invalid embed parameters JSON: expected value at line 1"},
          {EmbeddingError::ThreadCount{ThreadCountError::UndefinedSignedNegation{}}, "ThreadCount",
           ThreadCountError(ThreadCountError::UndefinedSignedNegation{}).message()},
          {EmbeddingError::WorkerLaunch{io}, "WorkerLaunch",
           "embedding worker launch failed: Resource temporarily unavailable"},
          {EmbeddingError::Input{"molecule has no atoms"}, "Input", "molecule has no atoms"},
          {EmbeddingError::CoordinateMapIndex{4, 4}, "CoordinateMapIndex",
           "coordMap atom index is out of range"},
          {EmbeddingError::CoordinateMapNonFinite{2}, "CoordinateMapNonFinite",
           "coordMap contains non-finite coordinates"},
          {EmbeddingError::UnsupportedImplementation{"legacy"}, "UnsupportedImplementation",
           "unsupported conformer implementation: legacy"},
      });
  // The chain starts below the outermost error, so EmbeddingError is not in it. Of the four nested
  // types, FragmentBuildError is the one left out, and the edit error follows FragmentsError
  // directly. Making the Build step list itself as a source would add a fourth name and fail this
  // check.
  const EmbeddingError wrapped = EmbeddingError::Fragments{fragments};
  // The transparent Build step hands on the source of the step below it.
  EXPECT_EQ(
      testing::source_chain(wrapped),
      (std::vector<std::string>{"MoleculeFragmentsError", "FragmentsError", "FragmentEditError"}));
}

}  // namespace
}  // namespace tarvex::errors

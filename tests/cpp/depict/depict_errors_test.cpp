/*
 * Pins the variant name and the full message text of the three depiction error types: layout,
 * template and driver. The tests hand expect_cases the type's name and a table whose rows hold an
 * error value, its variant name and its message. The types nest: the driver error wraps layout and
 * template errors, and all three wrap causes from other modules, such as ring, topology or graph
 * errors. A row with a wrapped cause therefore expects the wrapper's own prefix followed by the
 * cause's text. The sample causes are shared constants and helpers, so the tests need no set-up
 * and no order among themselves.
 */
#include "depict/depict_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::Case;
using testing::expect_cases;

using testing::valence;
using testing::match_failure;
using testing::smarts_failure;
// Shared by the open and read rows of the template table and by the source check after it. Both
// messages end in this text, so their prefixes alone tell a failed open from a failed read. The 2
// stored beside the text shows up in neither message.
const IoError missing_file{{"No such file or directory", 2}};

// Rows with two numbers use different values, so swapped fields would change the text: {9, 4} must
// read as atom 9 of 4 atoms, and {2, 1} as atom 2 with 1 neighbor. The wording stays plural for a
// count of one.
TEST(DepictionErrors, LayoutMessages) {
  // The atom count 5000000000 lies above the 32-bit maximum of 4294967295; stored in 32 bits it
  // would print as 705032704. The rank property row joins three parts: the atom, the property key
  // and the reason the value -1 could not be converted. In the GraphPath row, {3, 1} is a reversed
  // length range, printed as 3..=1 after the wrapper's prefix.
  expect_cases<Coordinate2DLayoutError>(
      "Coordinate2DLayoutError",
      {
          {Coordinate2DLayoutError::AtomIndexOutOfRange{9, 4}, "AtomIndexOutOfRange",
           "atom 9 is out of range for 4 atoms"},
          {Coordinate2DLayoutError::AtomAlreadyEmbedded{2}, "AtomAlreadyEmbedded",
           "atom 2 is already embedded"},
          {Coordinate2DLayoutError::AtomNotEmbedded{2}, "AtomNotEmbedded",
           "atom 2 is not embedded"},
          {Coordinate2DLayoutError::NotEnoughEmbeddedNeighbors{2, 1}, "NotEnoughEmbeddedNeighbors",
           "atom 2 has only 1 embedded neighbors"},
          {Coordinate2DLayoutError::CoincidentPoints{}, "CoincidentPoints",
           "reference points are coincident"},
          {Coordinate2DLayoutError::InvalidAngle{}, "InvalidAngle", "invalid fragment angle"},
          {Coordinate2DLayoutError::NoCommonAtoms{}, "NoCommonAtoms",
           "fragments have no common atoms"},
          {Coordinate2DLayoutError::MismatchedTopology{}, "MismatchedTopology",
           "fragment topology does not match"},
          {Coordinate2DLayoutError::EmptyAttachment{3}, "EmptyAttachment",
           "atom 3 has an empty attachment"},
          {Coordinate2DLayoutError::NonTetrahedralNoLigand{3}, "NonTetrahedralNoLigand",
           "non-tetrahedral center 3 has no ligand"},
          {Coordinate2DLayoutError::NonTetrahedralLigandOverflow{3}, "NonTetrahedralLigandOverflow",
           "non-tetrahedral center 3 has too many ligands"},
          {Coordinate2DLayoutError::CisTransBondInvalid{4}, "CisTransBondInvalid",
           "invalid cis/trans bond 4"},
          {Coordinate2DLayoutError::CollisionBondInvalid{4}, "CollisionBondInvalid",
           "invalid collision bond 4"},
          {Coordinate2DLayoutError::UndefinedSamplingDistance{1, 2}, "UndefinedSamplingDistance",
           "sampling distance for atom pair 1-2 is undefined"},
          {Coordinate2DLayoutError::AtomCountTooLarge{5000000000}, "AtomCountTooLarge",
           "atom count 5000000000 exceeds depiction limits"},
          {Coordinate2DLayoutError::InvalidRankProperty{1, "_CIPRank",
                                                        PropertyU32ReadError::Negative{-1}},
           "InvalidRankProperty",
           "atom 1 has invalid rank property _CIPRank: signed value -1 causes negative_overflow "
           "converting to unsigned int"},
          {Coordinate2DLayoutError::GeometryNotEnoughNeighbors{2, 1}, "GeometryNotEnoughNeighbors",
           "atom 2 has only 1 geometry neighbors"},
          {Coordinate2DLayoutError::TemplateMatch{match_failure}, "TemplateMatch",
           "template matching failed: query atom iteration requires initialized recursive queries"},
          {Coordinate2DLayoutError::GraphPath{CoreOperationError::InvalidLengthRange{3, 1}},
           "GraphPath", "fragment path calculation failed: path length range 3..=1 is invalid"},
          {Coordinate2DLayoutError::GraphDistance{MatrixError::No3dConformer{}}, "GraphDistance",
           "fragment distance calculation failed: no 3D conformer is available"},
      });
}

// Two ways of locating a template appear here. Default templates are named by row number, external
// ones by path, with a line number added when the SMARTS is invalid. The four rows after those
// carry the template text itself, which ends the message.
TEST(DepictionErrors, TemplateMessages) {
  expect_cases<Coordinate2DTemplateError>(
      "Coordinate2DTemplateError",
      {
          {Coordinate2DTemplateError::InvalidDefaultRow{3, smarts_failure}, "InvalidDefaultRow",
           "invalid default template row 3: unclosed parenthesis at position 4"},
          {Coordinate2DTemplateError::InvalidTopology{3, testing::self_loop()}, "InvalidTopology",
           "invalid topology for template row 3: bond 2 is a self-loop on atom 1"},
          {Coordinate2DTemplateError::NonElementIdentity{
               3, model::NonElementAtomicNumber(atom(1), 200)},
           "NonElementIdentity",
           "non-Element atom identity in template row 3: query atom 1 has non-Element atomic "
           "number 200"},
          {Coordinate2DTemplateError::RingInitialization{3, RingInfoError::Value{"x"}},
           "RingInitialization", "ring initialization failed for template row 3: x"},
          {Coordinate2DTemplateError::ConnectedComponents{
               3, CoreOperationError::InvalidLengthRange{3, 1}},
           "ConnectedComponents",
           "connected-component analysis failed for template row 3: path length range 3..=1 is "
           "invalid"},
          {Coordinate2DTemplateError::ExternalOpen{"/tmp/t.smi", missing_file}, "ExternalOpen",
           "could not open template file /tmp/t.smi: No such file or directory"},
          {Coordinate2DTemplateError::ExternalRead{"/tmp/t.smi", missing_file}, "ExternalRead",
           "could not read template file /tmp/t.smi: No such file or directory"},
          {Coordinate2DTemplateError::ExternalInvalidSmarts{"/tmp/t.smi", 7, smarts_failure},
           "ExternalInvalidSmarts", "invalid SMARTS in /tmp/t.smi at line 7: unclosed parenthesis at position 4"},
          {Coordinate2DTemplateError::MissingCoordinates{"C1CC1"}, "MissingCoordinates",
           "template has no coordinates: C1CC1"},
          {Coordinate2DTemplateError::ThreeDimensionalCoordinates{"C1CC1"},
           "ThreeDimensionalCoordinates", "template coordinates are 3D: C1CC1"},
          {Coordinate2DTemplateError::MultipleFragments{"C.C"}, "MultipleFragments",
           "template has multiple fragments: C.C"},
          {Coordinate2DTemplateError::NotRingSystem{"CC"}, "NotRingSystem",
           "template is not a ring system: CC"},
      });
  // An error that holds nothing but text has no cause to hand on, so source() is null.
  EXPECT_EQ(Coordinate2DTemplateError(Coordinate2DTemplateError::NotRingSystem{"CC"}).source(),
            nullptr);
  // A wrapped cause stays reachable through source() although the message already repeats its
  // text. The check asks for a non-null pointer and does not look at what it points to. The error
  // is a temporary that lives until the end of the full expression, so the pointer is compared at
  // once and not kept.
  EXPECT_NE(Coordinate2DTemplateError(Coordinate2DTemplateError::ExternalOpen{"x", missing_file})
                .source(),
            nullptr);
}

// A driver message names the stage that failed and then gives the cause's message. Nested causes
// need not add a prefix per level: the stereo error wrapping a ring error contributes no words of
// its own, so the text goes straight from "stereochemistry assignment failed: " to "x".
TEST(DepictionErrors, DriverMessages) {
  // The CoordinateValidation row builds its expected text from the cause's own message(), so it
  // fixes the prefix and follows any rewording of the cause. 4294967295 is the largest 32-bit
  // unsigned value, after which no further conformer identifier exists.
  expect_cases<Coordinate2DError>(
      "Coordinate2DError",
      {
          {Coordinate2DError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {Coordinate2DError::PropertyCache{testing::valence_out_of_range()}, "PropertyCache",
           "property-cache assignment failed: " + valence},
          {Coordinate2DError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding",
           "ring finding failed: x"},
          {Coordinate2DError::StereoAssignment{StereoError::RingFinding{RingInfoError::Value{"x"}}},
           "StereoAssignment", "stereochemistry assignment failed: x"},
          {Coordinate2DError::TemplateLoading{Coordinate2DTemplateError::NotRingSystem{"CC"}},
           "TemplateLoading", "template loading failed: template is not a ring system: CC"},
          {Coordinate2DError::Fragment{Coordinate2DLayoutError::CoincidentPoints{}}, "Fragment",
           "fragment layout failed: reference points are coincident"},
          {Coordinate2DError::CoordinateValidation{testing::missing_conformer()},
           "CoordinateValidation",
           "coordinate validation failed: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {Coordinate2DError::ConformerIdOverflow{4294967295}, "ConformerIdOverflow",
           "cannot append a 2D conformer after the maximum identifier 4294967295"},
          {Coordinate2DError::CoordGenUnavailable{}, "CoordGenUnavailable",
           "CoordGen is not available; request the Orvane depiction route explicitly"},
      });
}

}  // namespace
}  // namespace tarvex::errors

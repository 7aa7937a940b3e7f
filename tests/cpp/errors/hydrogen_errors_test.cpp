/*
 * Checks the kind names and message texts of the hydrogen, coordinate input, geometry transform,
 * thread count and attachment errors. Tables of rows go to expect_cases, which compares type name,
 * kind and message for each row. Rows that wrap another error take it from the shared helpers, and
 * their expected text is either written out in full or ends in the inner error's own message().
 * The tables do not look at source(), so separate checks after some of them cover whether a
 * wrapped error is exposed there.
 */
#include "errors/hydrogen_errors.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

using testing::valence;

// A failed row does not stop the table, since expect_cases uses EXPECT_EQ, and the trace it sets
// names the kind at fault. Kinds that appear twice share that name, so the printed message tells
// such rows apart.
TEST(HydrogenErrors, HydrogenMessages) {
  // Written out by hand, so the TopologyEdit row also fixes the wording of the inner NullBondAtom
  // error.
  const std::string edit = "NULL atom passed in";
  // Taken from an equal error instead of being spelled out. The InvalidMapping row thus checks the
  // prefix and that the inner text follows it unchanged, but leaves the inner wording open.
  const std::string mapping =
      model::IndexMappingError(model::IndexMappingError::Length{"atom", "forward", 1, 2}).message();
  // The template argument has to be given, because the compiler can't deduce it from a braced
  // list. The order of a kind's values need not be the order in the text: InvalidPropertyList
  // takes the expected count before the actual one, so {Bond, "ab", 4, 3} prints "has 3 rows;
  // expected 4". Its two rows differ in target to show both words, "bond" and "atom", which are
  // printed in lower case unlike the enum members. ValenceAssignmentLength uses the same order,
  // expected before actual.
  expect_cases<HydrogenError>(
      "HydrogenError",
      {
          {HydrogenError::StereoOrder{StereoOrderError::MissingProbeValue{1}}, "StereoOrder",
           "hydrogen-removal stereo order failed: probe order does not contain the value required "
           "at reference "
           "position 1"},
          {HydrogenError::BondProperty{model::BondPropertyError::EmptyPropertyKey{}},
           "BondProperty", "bond property operation failed: bond property key cannot be empty"},
          {HydrogenError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property operation failed: atom property key cannot be empty"},
          {HydrogenError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid detached topology: bond 2 is a self-loop on atom 1"},
          {HydrogenError::InvalidCoordinates{testing::missing_conformer()}, "InvalidCoordinates",
           "invalid detached coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {HydrogenError::TopologyEdit{model::TopologyEditError::NullBondAtom{}}, "TopologyEdit",
           "detached topology edit failed: " + edit},
          {HydrogenError::InvalidMapping{model::IndexMappingError::Length{"atom", "forward", 1, 2}},
           "InvalidMapping", "invalid detached hydrogen mapping: " + mapping},
          {HydrogenError::InvalidQueryState{testing::query_rows()}, "InvalidQueryState",
           "invalid detached hydrogen query state: " +
               model::QueryStateError(testing::query_rows()).message()},
          {HydrogenError::InvalidProperty{model::PropertyStoreError::EmptyKey{}}, "InvalidProperty",
           "invalid hydrogen property: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {HydrogenError::InvalidPropertyList{model::SdfPropertyListTarget::Bond, "ab", 4, 3},
           "InvalidPropertyList",
           "SDF bond property list ab has 3 rows; expected 4"},
          {HydrogenError::InvalidPropertyList{model::SdfPropertyListTarget::Atom, "a", 4, 3},
           "InvalidPropertyList",
           "SDF atom property list a has 3 rows; expected 4"},
          {HydrogenError::Unsupported{"remove_hydrogens", "query atoms"}, "Unsupported",
           "remove_hydrogens is unsupported for this detached input: query atoms"},
          {HydrogenError::OnlyOnAtomOutOfRange{atom(9), 4}, "OnlyOnAtomOutOfRange",
           "add_hydrogens received only_on_atoms id 9 outside 4 atoms"},
          {HydrogenError::InvalidAdditionPlan{2, "no heavy atom"}, "InvalidAdditionPlan",
           "invalid hydrogen addition row 2: no heavy atom"},
          {HydrogenError::InvalidRemovalCandidate{1, atom(6), "not a hydrogen"},
           "InvalidRemovalCandidate",
           "invalid hydrogen removal candidate row 1 (atom 6): not a hydrogen"},
          {HydrogenError::MissingSourceState{"sanitize", "valences"}, "MissingSourceState",
           "hydrogen-removal source stage sanitize did not return materialized valences"},
          {HydrogenError::ValenceAssignmentLength{"explicit_valence", 4, 3},
           "ValenceAssignmentLength",
           "hydrogen-removal valence field explicit_valence has 3 rows; expected 4"},
          {HydrogenError::ExplicitHydrogenOverflow{atom(2), 255}, "ExplicitHydrogenOverflow",
           "removing hydrogen would overflow atom 2 explicit-H count 255"},
          {HydrogenError::InvalidStereoTransition{bond(4), "lost reference"},
           "InvalidStereoTransition",
           "invalid hydrogen-removal stereo transition for bond 4: lost reference"},
          {HydrogenError::CoordinatePlacement{3, 0, "2D", "no neighbours"}, "CoordinatePlacement",
           "cannot place hydrogen addition 3 in 2D conformer 0: no neighbours"},
          {HydrogenError::Valence{testing::valence_out_of_range()}, "Valence",
           "valence assignment failed: " + valence},
          {HydrogenError::Sanitize{SanitizeError::InvalidOperations{0x1000, 0x1000}}, "Sanitize",
           "hydrogen-removal sanitize failed: invalid sanitize operation bits 0x00001000; unknown "
           "bits 0x00001000"},
      });
  // Sanitize prints the inner message after its prefix yet reports no source, so a walk along the
  // chain finds nothing below the HydrogenError. The bits are arbitrary, as no text is compared
  // here.
  EXPECT_EQ(HydrogenError(HydrogenError::Sanitize{SanitizeError::InvalidOperations{1, 1}}).source(),
            nullptr);
  // InvalidProperty also has a prefix but does expose its inner error. Together the two checks
  // show that a prefix does not settle the source rule.
  EXPECT_NE(
      HydrogenError(HydrogenError::InvalidProperty{model::PropertyStoreError::EmptyKey{}}).source(),
      nullptr);
}

// Covers input checks on coordinate rows, plus one wrapped model error whose text is passed on
// without a prefix.
TEST(HydrogenErrors, CoordinateInputMessages) {
  // RowCount takes the expected count first: {"3D", 5, 4} prints "expected 5, got 4".
  // ConformerNotFound takes the missing id and then the number stored, so {4, 2} means id 4 among
  // 2 conformers. NonFinite is given the offending value as well as row 2 and column 1, but its
  // message shows just the position. 4294967295 is the largest unsigned 32-bit number; it must
  // print in full, which a signed 32-bit field could not do.
  expect_cases<CoordinateInputError>(
      "CoordinateInputError",
      {
          {CoordinateInputError::UnknownZPolicy{"zero"}, "UnknownZPolicy",
           "unsupported z_policy 'zero', expected one of: ignore, require_zero, error"},
          {CoordinateInputError::RowCount{"3D", 5, 4}, "RowCount",
           "3D coordinates row count mismatch: expected 5, got 4"},
          {CoordinateInputError::Shape{"2D", "2 or 3", 1, 4}, "Shape",
           "2D coordinates must have shape (num_atoms, 2 or 3); row 1 has 4 columns"},
          {CoordinateInputError::NonFinite{"3D", 2, 1, std::numeric_limits<double>::infinity()},
           "NonFinite", "3D coordinates contains a non-finite value at row 2, column 1"},
          {CoordinateInputError::NonZeroZ{2, 0.5}, "NonZeroZ",
           "2D coordinates require zero z values but row 2 has z=0.5"},
          {CoordinateInputError::ThreeColumnsForbidden{}, "ThreeColumnsForbidden",
           "2D coordinates received 3 columns while z_policy='error'"},
          {CoordinateInputError::ConformerNotFound{4, 2}, "ConformerNotFound",
           "no 3D conformer with id 4; 2 conformers stored"},
          {CoordinateInputError::ConformerIdOverflow{4294967295}, "ConformerIdOverflow",
           "3D conformer identifier overflow after 4294967295"},
          {CoordinateInputError::InvalidCoordinates{testing::missing_conformer()},
           "InvalidCoordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
      });
  // The message is the inner one unchanged, yet there is no source. Code that needs the wrapped
  // coordinate error has to ask inner() for it, as source() gives null.
  EXPECT_EQ(
      CoordinateInputError(CoordinateInputError::InvalidCoordinates{testing::missing_conformer()})
          .source(),
      nullptr);
}

// Besides wording, these rows settle how floating-point values and pairs of named atoms are
// printed.
TEST(HydrogenErrors, GeometryTransformMessages) {
  // WeightCount takes the actual count first, so {2, 3} prints "2 rows, but at least 3", the
  // reverse of RowCount in the table above. Positive infinity prints as "inf" with no sign, and
  // -0.25 keeps its minus. The target value 1e-7 must print as 0.0000001: a formatter that
  // switches to an exponent for small numbers would fail this row. Kinds about two atoms take a
  // label before each id, so {"i", atom(1), "j", atom(5)} gives "i=1 and j=5".
  expect_cases<GeometryTransformError>(
      "GeometryTransformError",
      {
          {GeometryTransformError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {GeometryTransformError::InvalidCoordinates{testing::missing_conformer()},
           "InvalidCoordinates",
           "invalid coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {GeometryTransformError::AtomOutOfRange{atom(7), "pivot", 5}, "AtomOutOfRange",
           "atom 7 in role pivot is out of range for 5 atoms"},
          {GeometryTransformError::WeightCount{2, 3}, "WeightCount",
           "weight vector has 2 rows, but at least 3 are required"},
          {GeometryTransformError::NonFiniteWeight{atom(1),
                                                   std::numeric_limits<double>::infinity()},
           "NonFiniteWeight", "atom 1 has non-finite weight inf"},
          {GeometryTransformError::InvalidWeightSum{-0.25}, "InvalidWeightSum",
           "selected weights have invalid sum -0.25"},
          {GeometryTransformError::NoSelectedAtoms{}, "NoSelectedAtoms",
           "no atoms remain after selection"},
          {GeometryTransformError::NonFinitePoint{"origin", "y"}, "NonFinitePoint",
           "point origin has a non-finite y coordinate"},
          {GeometryTransformError::NonFiniteTransform{1, 2}, "NonFiniteTransform",
           "transform element (1, 2) is non-finite"},
          {GeometryTransformError::EigenDecompositionDidNotConverge{},
           "EigenDecompositionDidNotConverge", "symmetric eigenvalue calculation did not converge"},
          {GeometryTransformError::No3dConformer{}, "No3dConformer",
           "coordinate block has no 3D conformer"},
          {GeometryTransformError::ConformerNotFound{3}, "ConformerNotFound",
           "3D conformer id 3 was not found"},
          {GeometryTransformError::AtomsNotBonded{"i", atom(1), "j", atom(5)}, "AtomsNotBonded",
           "atoms i=1 and j=5 are not bonded"},
          {GeometryTransformError::RingBondNotMovable{bond(2)}, "RingBondNotMovable",
           "ring bond 2 cannot be moved"},
          {GeometryTransformError::BothAngleBondsInRing{bond(1), bond(2)}, "BothAngleBondsInRing",
           "angle bonds 1 and 2 both belong to rings"},
          {GeometryTransformError::CoincidentCoordinates{"i", atom(1), "j", atom(2)},
           "CoincidentCoordinates", "atoms i=1 and j=2 have coincident coordinates"},
          {GeometryTransformError::UndefinedRotationAxis{}, "UndefinedRotationAxis",
           "rotation axis is undefined"},
          {GeometryTransformError::InvalidTargetValue{"angle", 1e-7}, "InvalidTargetValue",
           "target angle value 0.0000001 is invalid"},
      });
}

// Two unrelated error types share this test; the I/O error is used with the first and the
// placement error with the second.
TEST(HydrogenErrors, ThreadCountAndAttachmentMessages) {
  // The outer braces build the record and the inner ones its fields. The expected text below holds
  // the description but not the number 2. It is named because both the table and the source check
  // use it.
  const IoError io{{"No such file or directory", 2}};
  // UndefinedSignedNegation takes no value, as one number alone can cause it: negating -2147483648
  // would need 2147483648, one more than a signed 32-bit integer can hold, and such overflow is
  // undefined in C++. InvalidCpuList takes the segment and then the reason, so "0-a" comes before
  // "not a number".
  expect_cases<ThreadCountError>(
      "ThreadCountError",
      {
          {ThreadCountError::UndefinedSignedNegation{}, "UndefinedSignedNegation",
           "a requested thread count of -2147483648 cannot be negated: negating the smallest "
           "signed 32-bit value is "
           "undefined"},
          {ThreadCountError::ObservationIo{io}, "ObservationIo",
           "CPU online observation failed: No such file or directory"},
          {ThreadCountError::InvalidCpuList{"0-a", "not a number"}, "InvalidCpuList",
           "invalid CPU online list at segment 0-a: not a number"},
          {ThreadCountError::AutomaticObservationUnavailable{"wasm"},
           "AutomaticObservationUnavailable",
           "source-backed automatic hardware count unavailable on wasm; use an explicit positive "
           "thread count"},
      });
  // The message already contains the I/O text; this checks that the I/O error can also be reached
  // as an object.
  EXPECT_NE(ThreadCountError(ThreadCountError::ObservationIo{io}).source(), nullptr);
  // Kept in a variable so that the Placement row can wrap it and also ask it for the expected
  // text, which here reads "cannot place hydrogen addition 0 in 3D conformer 0: collinear".
  const HydrogenError placement = HydrogenError::CoordinatePlacement{0, 0, "3D", "collinear"};
  // Apart from ValueCount, each row wraps an error from another type and puts its own prefix in
  // front. Placement wraps a HydrogenError that has a full sentence of its own, so the result
  // holds two parts joined by a colon. ValueCount takes the actual length first: {2, 3} prints
  // "length 2, expected 3".
  expect_cases<AttachmentError>(
      "AttachmentError",
      {
          {AttachmentError::Topology{testing::self_loop()}, "Topology",
           "invalid source topology: bond 2 is a self-loop on atom 1"},
          {AttachmentError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "invalid source coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {AttachmentError::ValueCount{2, 3}, "ValueCount",
           "attachment value rows have length 2, expected 3"},
          {AttachmentError::Query{testing::query_rows()}, "Query",
           "attachment query transport failed: " +
               model::QueryStateError(testing::query_rows()).message()},
          {AttachmentError::Property{testing::empty_atom_key()}, "Property",
           "attachment atom property failed: atom property key cannot be empty"},
          {AttachmentError::Edit{model::TopologyEditError::NullBondAtom{}}, "Edit",
           "attachment topology edit failed: NULL atom passed in"},
          {AttachmentError::Valence{testing::valence_out_of_range()}, "Valence",
           "attachment property-cache calculation failed: " + valence},
          {AttachmentError::Placement{placement}, "Placement",
           "attachment coordinate placement failed: " + placement.message()},
      });
}

}  // namespace
}  // namespace tarvex::errors

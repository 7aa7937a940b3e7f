// Errors of potential-stereo perception, of the final stereo assignment, of
// preparing CIP ranking inputs and of choosing wedge bonds.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "errors/stereo_errors.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::errors {

// Potential-stereo perception: candidate stereo atoms and bonds, ring stereo
// references, refinement.
class PotentialStereoError final : public Error {
 public:
  // Reports the kind of value that was stored, not the value, since a value of the wrong kind has
  // no meaning for the reader of the property.
  TARVEX_ERROR_VARIANT(InvalidPropertyKind,
                       "atom {atom} property {property} has invalid kind {kind}",
                       (model::AtomId, atom), (std::string_view, property),
                       (model::PropertyValueKind, kind));
  // The value is signed and shown unchanged, so zero or a negative reference stays visible in the
  // message.
  TARVEX_ERROR_VARIANT(InvalidRingStereoReference,
                       "atom {atom} has invalid ring stereo reference {value}",
                       (model::AtomId, atom), (std::int32_t, value));
  // Kept apart from InvalidRingStereoReference because an empty list has no offending value to
  // print.
  TARVEX_ERROR_VARIANT(EmptyRingStereoReferences, "atom {atom} has no other ring atoms",
                       (model::AtomId, atom));
  // Adds a prefix that names the step. StereoError and WedgeError take the same RingInfoError
  // under RingFinding with no text of their own.
  TARVEX_ERROR_WRAP(Ring, "ring preparation failed: {0}", Box<RingInfoError>);
  TARVEX_ERROR_WRAP(Rank, "connectivity ranking failed: {0}", Box<CanonicalRankError>);
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  using InvalidValence = kinds::InvalidValence;
  using InvalidValenceValue = kinds::InvalidValenceValue;
  // Not the shared kinds::AtomOutOfRange: that one says "is outside {atom_count} topology atoms",
  // so replacing this declaration with the alias would change the message.
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  // One kind serves several ring checks, with reason telling them apart. Row 2 holding 9 against a
  // limit of 6 ends in "at row 2 (value 9, limit 6)".
  TARVEX_ERROR_VARIANT(
      InvalidRingInfo,
      "invalid ring information: {reason} at row {row} (value {value}, limit {limit})",
      (std::string_view, reason), (std::uint64_t, row), (std::uint64_t, value),
      (std::uint64_t, limit));
  // The text speaks of a nonzero degree, so it would read wrongly for an atom without neighbors.
  TARVEX_ERROR_VARIANT(InvalidAtomDegree, "atom {atom} has invalid nonzero degree {degree}",
                       (model::AtomId, atom), (std::uint64_t, degree));
  // A bond has two ends and only the bond id is stored, so endpoint is needed to say which end has
  // the bad degree.
  TARVEX_ERROR_VARIANT(InvalidBondDegree,
                       "bond {bond} {endpoint} endpoint has invalid degree {degree}",
                       (model::BondId, bond), (std::string_view, endpoint),
                       (std::uint64_t, degree));
  TARVEX_ERROR_VARIANT(InvalidStereoReferences,
                       "bond {bond} has invalid stereo references: {reason}", (model::BondId, bond),
                       (std::string_view, reason));
  // Shares its name with CipRankError::UnsupportedBondOrder but is a different type with a
  // different text; qualify the name when handling both.
  TARVEX_ERROR_VARIANT(UnsupportedBondOrder, "bond {bond} has unsupported order {order}",
                       (model::BondId, bond), (model::BondOrder, order));
  TARVEX_ERROR_VARIANT(InvalidChiralPermutation,
                       "atom {atom} has invalid chiral permutation {permutation}",
                       (model::AtomId, atom), (std::uint32_t, permutation));
  TARVEX_ERROR_VARIANT(AtropisomerDependencyUnavailable,
                       "atropisomer support is unavailable for bond {bond}", (model::BondId, bond));
  // Gives the number of passes made before giving up, which separates a refinement that never
  // settled from one that met bad input.
  TARVEX_ERROR_VARIANT(RefinementDidNotConverge,
                       "potential-stereo refinement did not converge after {iterations} iterations",
                       (std::uint64_t, iterations));
  TARVEX_ERROR_WRAP(Valence, "valence calculation failed: {0}", Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(StereoOrder, "tetrahedral order calculation failed: {0}",
                    Box<StereoOrderError>);
  // StereoError can also hold a DoubleBondStereoError directly, so a search for one has to look
  // both there and inside its PotentialStereo kind.
  TARVEX_ERROR_WRAP(DoubleStereo, "double-bond stereo calculation failed: {0}",
                    Box<DoubleBondStereoError>);
  TARVEX_ERROR_WRAP(BondValue, "invalid detached bond value: {0}", Box<model::BondPropertyError>);
  using Variant =
      std::variant<InvalidPropertyKind, InvalidRingStereoReference, EmptyRingStereoReferences, Ring,
                   Rank, InvalidTopology, InvalidValence, InvalidValenceValue, AtomOutOfRange,
                   InvalidRingInfo, InvalidAtomDegree, InvalidBondDegree, InvalidStereoReferences,
                   UnsupportedBondOrder, InvalidChiralPermutation, AtropisomerDependencyUnavailable,
                   RefinementDidNotConverge, Valence, StereoOrder, DoubleStereo, BondValue>;
  // InvalidValence and InvalidValenceValue come from the shared kinds in their stereo wording; the
  // similar ValenceAssignmentLength and InvalidValenceRow are separate types and are not
  // alternatives here.
  TARVEX_ERROR_TYPE(PotentialStereoError);
};

// Preparing CIP ranking inputs.
class CipRankError final : public Error {
 public:
  // Uses the NO_SOURCE form of the wrapping macro, while PotentialStereoError::InvalidTopology
  // uses the plain form with the same text. Keep that difference in mind before merging the two.
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(InvalidQueryState, Box<model::QueryStateError>);
  // One valence row is expected per atom, so actual and atom_count must agree; field says which of
  // the rows has the wrong length.
  TARVEX_ERROR_VARIANT(ValenceRowCount,
                       "valence row {field} has length {actual}, expected {atom_count}",
                       (std::string_view, field), (std::uint64_t, actual),
                       (std::uint64_t, atom_count));
  // Zero is a valid count; only values below it belong to this kind.
  TARVEX_ERROR_VARIANT(NegativeImplicitHydrogen,
                       "implicit hydrogen value for atom {atom} must be nonnegative, got {value}",
                       (model::AtomId, atom), (std::int32_t, value));
  // Map numbers are stored unsigned, so they can pass the signed maximum. With a 32-bit int,
  // 2147483647 still fits and 2147483648 does not.
  TARVEX_ERROR_VARIANT(
      AtomMapOutOfRange,
      "atom map number {map_number} on atom {atom} exceeds the source signed-int range",
      (model::AtomId, atom), (std::uint32_t, map_number));
  TARVEX_ERROR_VARIANT(InvariantCount,
                       "CIP invariant row has length {actual}, expected {atom_count}",
                       (std::uint64_t, actual), (std::uint64_t, atom_count));
  // The value is held in 64 bits so that a number too large or too small for a signed int can be
  // reported without being cut off.
  TARVEX_ERROR_VARIANT(InvariantOutOfRange,
                       "CIP invariant {value} for atom {atom} exceeds the source signed-int range",
                       (model::AtomId, atom), (std::int64_t, value));
  // The limit travels with the error instead of being written into the text, so the message stays
  // correct if the supported maximum changes.
  TARVEX_ERROR_VARIANT(
      TooManyNeighbors,
      "atom {atom} has {degree} neighbors, but the source CIP feature stride supports at most "
      "{maximum_supported}",
      (model::AtomId, atom), (std::uint64_t, degree), (std::uint64_t, maximum_supported));
  TARVEX_ERROR_VARIANT(UnsupportedBondOrder,
                       "bond {bond} has unsupported CIP-ranking order {order}",
                       (model::BondId, bond), (model::BondOrder, order));
  using Variant = std::variant<InvalidTopology, InvalidQueryState, ValenceRowCount,
                               NegativeImplicitHydrogen, AtomMapOutOfRange, InvariantCount,
                               InvariantOutOfRange, TooManyNeighbors, UnsupportedBondOrder>;
  TARVEX_ERROR_TYPE(CipRankError);
};

// The umbrella error of the final stereo assignment.
class StereoError final : public Error {
 public:
  // Unlike its neighbors this kind has a format text, but that text is just the wrapped error with
  // nothing added in front.
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(CipRank, Box<CipRankError>);
  TARVEX_ERROR_TRANSPARENT(DoubleBond, Box<DoubleBondStereoError>);
  TARVEX_ERROR_TRANSPARENT(StereoOrder, Box<StereoOrderError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(AtomProperty, Box<model::AtomPropertyError>);
  TARVEX_ERROR_TRANSPARENT(BondValue, Box<model::BondPropertyError>);
  // PotentialStereoError itself can wrap ring, valence, order and double-bond errors. The same
  // failure type may therefore arrive here one level deeper than through RingFinding, Valence,
  // StereoOrder or DoubleBond.
  TARVEX_ERROR_TRANSPARENT(PotentialStereo, Box<PotentialStereoError>);
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  using Variant =
      std::variant<StereoGroup, InvalidTopology, CipRank, DoubleBond, StereoOrder, Valence,
                   AtomProperty, BondValue, PotentialStereo, RingFinding, Atropisomer>;
  // The wrapped types are all different, so the type of the inner error is enough to choose the
  // kind.
  TARVEX_ERROR_TYPE(StereoError);
};

// Choosing wedge and dash bonds for drawing and molfile output.
class WedgeError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(SourcePrecondition, "source wedge precondition: {message}",
                       (std::string_view, message));
  // State names the array being indexed, and count gives its size: index 4 in an array of 4
  // entries reads "index 4 is outside 4 entries".
  TARVEX_ERROR_VARIANT(SourceStateIndex,
                       "source wedge {state} index {index} is outside {count} entries",
                       (std::string_view, state), (std::uint64_t, index), (std::uint64_t, count));
  // About the width of the number, not the size of an array: 4294967295 is the largest unsigned
  // 32-bit value, so 4294967296 is the first index that does not fit. The 64-bit field can still
  // show it.
  TARVEX_ERROR_VARIANT(SourceIndexWidth,
                       "source wedge {state} index {index} exceeds unsigned32 transport",
                       (std::string_view, state), (std::uint64_t, index));
  // Signed overflow is undefined behavior in C++, so it has to be detected before the arithmetic
  // is done; operation names the calculation concerned.
  TARVEX_ERROR_VARIANT(SourceSignedScoreOverflow,
                       "source signed wedge score at atom {atom} overflows during {operation}",
                       (model::AtomId, atom), (std::string_view, operation));
  // The property holds an unsigned number that a signed int cannot represent, such as 2147483648
  // where int has 32 bits. This is a matter of range; text that is not a number and values of
  // another kind have their own kinds below.
  TARVEX_ERROR_VARIANT(
      UnsignedRankOverflow,
      "atom {atom} property {property} unsigned value {value} causes positive_overflow converting "
      "UInt to signed int",
      (model::AtomId, atom), (std::string_view, property), (std::uint32_t, value));
  TARVEX_ERROR_WRAP(Topology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid coordinates: {0}", Box<model::CoordinateBlockError>);
  // Worded differently from kinds::BondOutOfRange, so it is declared here rather than taken in as
  // an alias.
  TARVEX_ERROR_VARIANT(BondOutOfRange, "bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(NonSingleBond, "bond {bond} is not single and cannot be wedged",
                       (model::BondId, bond));
  // A wedge starts at its center, so the center must be one of the bond's two atoms. Both ids are
  // kept because either may be the wrong one.
  TARVEX_ERROR_VARIANT(CenterNotIncident, "bond {bond} is not incident to wedge center {center}",
                       (model::BondId, bond), (model::AtomId, center));
  // The center is an atom id, and the tag is printed so that an unexpected chiral tag can be
  // recognized.
  TARVEX_ERROR_VARIANT(UnsupportedCenterTag,
                       "wedge center {center} has unsupported chiral tag {tag}",
                       (model::AtomId, center), (model::ChiralTag, tag));
  TARVEX_ERROR_TRANSPARENT(Geometry, Box<StereoGeometryError>);
  TARVEX_ERROR_TRANSPARENT(StereoOrder, Box<StereoOrderError>);
  // PotentialStereoError can itself hold ring and order errors, so RingFinding and StereoOrder do
  // not catch all failures of those types.
  TARVEX_ERROR_TRANSPARENT(PotentialStereo, Box<PotentialStereoError>);
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  // For a rank whose content does not read as an integer. The value is a PropertyText, unlike the
  // string_view fields around it, and is printed to show what was found.
  TARVEX_ERROR_VARIANT(InvalidStereoRank,
                       "atom {atom} property {property} is not an integer stereo rank: {value}",
                       (model::AtomId, atom), (std::string_view, property),
                       (model::PropertyText, value));
  // For a property stored as a kind that cannot serve as a rank, so the message gives the kind and
  // leaves the value out.
  TARVEX_ERROR_VARIANT(
      InvalidStereoRankType,
      "atom {atom} property {property} has {kind} value, expected an integer stereo rank",
      (model::AtomId, atom), (std::string_view, property), (model::PropertyValueKind, kind));
  using Variant = std::variant<SourcePrecondition, SourceStateIndex, SourceIndexWidth,
                               SourceSignedScoreOverflow, UnsignedRankOverflow, Topology,
                               Coordinates, BondOutOfRange, NonSingleBond, CenterNotIncident,
                               UnsupportedCenterTag, Geometry, StereoOrder, PotentialStereo,
                               RingFinding, Atropisomer, InvalidStereoRank, InvalidStereoRankType>;
  TARVEX_ERROR_TYPE(WedgeError);
};

}  // namespace tarvex::errors

// Errors of the stereo input layer: tetrahedral ligand orders and chiral
// permutations, double-bond stereo input, atropisomers, stereo from 3D
// geometry and the stereochemistry state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::errors {

// Reading, checking and remapping tetrahedral ligand orders and chiral
// permutations. The topology and mapping failures print their inner message
// but do not expose it as a source.
class StereoOrderError final : public Error {
 public:
  // Boxes the typed read failure, so code that handles this error still has the inner
  // PropertyU32ReadError and not just its text.
  TARVEX_ERROR_WRAP(ChiralPermutationRead, "source chiral permutation read failed: {0}",
                    Box<PropertyU32ReadError>);
  TARVEX_ERROR_WRAP(ChiralPermutationWrite, "source chiral permutation property write failed: {0}",
                    Box<model::AtomPropertyError>);
  // Carries both readings of the same atom's permutation, because neither projection can be taken
  // as right once they disagree. For example, typed 1 against raw 2 on one atom lands here.
  TARVEX_ERROR_VARIANT(
      ConflictingChiralPermutation,
      "atom {atom} has conflicting typed ({typed}) and raw ({raw}) chiral permutation projections",
      (model::AtomId, atom), (std::uint32_t, typed), (std::uint32_t, raw));
  // The two orders can only be compared entry by entry when their lengths agree. Both fields are
  // std::uint64_t, so swapping them when building by position compiles and reports the lengths the
  // wrong way round.
  TARVEX_ERROR_VARIANT(PermutationLength,
                       "reference order has {reference} entries but probe order has {probe}",
                       (std::uint64_t, reference), (std::uint64_t, probe));
  // The position counts along the reference order, not the probe, since a value the probe lacks
  // has no position there.
  TARVEX_ERROR_VARIANT(
      MissingProbeValue,
      "probe order does not contain the value required at reference position {reference_position}",
      (std::uint64_t, reference_position));
  // The index is kept in 64 bits because the values reported here lie above 4294967295. In a
  // 32-bit field, 4294967296 would wrap and print as bond 0.
  TARVEX_ERROR_VARIANT(BondIndexSourceWidth,
                       "bond index {bond_index} exceeds the source unsigned32 index range",
                       (std::uint64_t, bond_index));
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidMapping, "invalid topology mapping: {0}",
                              Box<model::IndexMappingError>);
  // The count is an exclusive bound for ids that index rows from zero: with 5 atoms, center 4 is
  // the last one in range and center 5 is refused.
  TARVEX_ERROR_VARIANT(CenterOutOfRange,
                       "stereo center {center} is out of range for {atom_count} atoms",
                       (model::AtomId, center), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(BondOutOfRange, "bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  // Differs from BondOutOfRange: here the bond id may well name a real bond, but that bond does
  // not touch the center and so cannot be one of its ligands.
  TARVEX_ERROR_VARIANT(BondNotIncident, "bond {bond} is not incident to stereo center {center}",
                       (model::BondId, bond), (model::AtomId, center));
  // The limit travels as a field instead of being written into the text, so the message follows
  // whatever maximum the raising code applies.
  TARVEX_ERROR_VARIANT(TooManyLigands,
                       "tetrahedral order has {actual} ligands; maximum is {maximum}",
                       (std::uint64_t, actual), (std::uint64_t, maximum));
  // The position comes first among the fields although the text names the bond first; the
  // placeholders are matched by name, so only code that builds the error by position has to mind
  // the order.
  TARVEX_ERROR_VARIANT(DuplicateBondLigand,
                       "bond {bond} is duplicated at tetrahedral ligand position {position}",
                       (std::uint64_t, position), (model::BondId, bond));
  // An implicit ligand has no bond id to tell two of them apart, so an order may hold at most one,
  // and the two positions are what identifies the clash. For example, implicit entries at
  // positions 0 and 3 are reported as first 0 and second 3.
  TARVEX_ERROR_VARIANT(MultipleImplicitLigands,
                       "implicit ligand is duplicated at positions {first} and {second}",
                       (std::uint64_t, first), (std::uint64_t, second));
  TARVEX_ERROR_VARIANT(UnsupportedTetrahedralTag,
                       "chiral tag {tag} is not a supported explicit tetrahedral CW/CCW tag",
                       (model::ChiralTag, tag));
  // The id is the one from before the mapping, as a removed atom has no id after it.
  TARVEX_ERROR_VARIANT(RemovedCenter, "stereo center {center} was removed by the topology mapping",
                       (model::AtomId, center));
  // Like RemovedCenter, this names the bond by its id before the mapping. Losing a ligand is a
  // separate kind because the center itself may have survived.
  TARVEX_ERROR_VARIANT(RemovedLigand,
                       "tetrahedral ligand bond {bond} was removed by the topology mapping",
                       (model::BondId, bond));
  // The replacement bond is an id of the source topology, so it is measured against the bond count
  // from before the mapping and not the new one.
  TARVEX_ERROR_VARIANT(
      ImplicitReplacementOutOfRange,
      "implicit replacement bond {bond} is out of range for {old_bond_count} source bonds",
      (model::BondId, bond), (std::uint64_t, old_bond_count));
  // A bond that an implicit ligand takes over from must be gone after the mapping. If source bond
  // 7 lives on as bond 5, the error holds bond 7 and mapped 5; both fields are BondId, so their
  // order matters when building by position.
  TARVEX_ERROR_VARIANT(ImplicitReplacementRetained,
                       "implicit replacement bond {bond} was retained as {mapped}",
                       (model::BondId, bond), (model::BondId, mapped));
  // The implicit ligand can only take a place that the named bond held in the source order; a bond
  // in range but absent from that order leaves no place to fill.
  TARVEX_ERROR_VARIANT(ImplicitReplacementNotInSource,
                       "implicit replacement bond {bond} is not present in the source ligand order",
                       (model::BondId, bond));
  using Variant = std::variant<
      ChiralPermutationRead, ChiralPermutationWrite, ConflictingChiralPermutation,
      PermutationLength, MissingProbeValue, BondIndexSourceWidth, InvalidTopology, InvalidMapping,
      CenterOutOfRange, BondOutOfRange, BondNotIncident, TooManyLigands, DuplicateBondLigand,
      MultipleImplicitLigands, UnsupportedTetrahedralTag, RemovedCenter, RemovedLigand,
      ImplicitReplacementOutOfRange, ImplicitReplacementRetained, ImplicitReplacementNotInSource>;
  // A new kind must be listed in Variant above as well as declared, since a std::variant can hold
  // only the alternatives it names. The same goes for the other classes below.
  TARVEX_ERROR_TYPE(StereoOrderError);
};

// Checking double-bond stereo input and reading its properties. The optional
// atom and bond of the property kinds print as "Some(AtomId(3))" or "None".
class DoubleBondStereoError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Rings, "source SymmSSSR preparation failed: {0}", Box<RingInfoError>);
  // The value stays unsigned because it is above 2147483647, the largest signed 32-bit int; stored
  // as signed, 2147483648 would read as -2147483648. The property name is a std::string_view and
  // owns nothing, so it must refer to text that outlives the error, such as a literal.
  TARVEX_ERROR_VARIANT(UnsignedPropertyOverflow,
                       "property {property} unsigned value {value} causes positive_overflow "
                       "converting UInt to signed "
                       "int at atom {atom} bond {bond}",
                       (std::optional<model::AtomId>, atom), (std::optional<model::BondId>, bond),
                       (std::string_view, property), (std::uint32_t, value));
  // Reports the kind that was found, not the one wanted. As in UnsignedPropertyOverflow, the
  // property name is borrowed text.
  TARVEX_ERROR_VARIANT(InvalidPropertyKind,
                       "property {property} has invalid kind {kind} at atom {atom} bond {bond}",
                       (std::optional<model::AtomId>, atom), (std::optional<model::BondId>, bond),
                       (std::string_view, property), (model::PropertyValueKind, kind));
  // Spelled out as a variant with a named source field because the place and the property name
  // have to travel with the inner error, whereas the wrapping kinds here hold a single inner
  // value.
  TARVEX_ERROR_VARIANT(
      NumericPropertyRead,
      "property {property} numeric read failed at atom {atom} bond {bond}: {source}",
      (std::optional<model::AtomId>, atom), (std::optional<model::BondId>, bond),
      (std::string_view, property), (Box<PropertyI32ReadError>, source));
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(BondValue, "invalid bond value: {0}", Box<model::BondPropertyError>);
  TARVEX_ERROR_VARIANT(BondOutOfRange, "bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  // The order field holds what the bond has; the expected order is fixed in the text.
  TARVEX_ERROR_VARIANT(NotDoubleBond, "bond {bond} has order {order}, expected Double",
                       (model::BondId, bond), (model::BondOrder, order));
  // Kept apart from UnsupportedStereo so that a caller can tell a bond with no defined stereo from
  // one whose stereo value is set but not handled.
  TARVEX_ERROR_VARIANT(UndefinedStereo, "bond {bond} has undefined stereo {stereo}",
                       (model::BondId, bond), (model::BondStereo, stereo));
  TARVEX_ERROR_VARIANT(UnsupportedStereo, "bond {bond} has unsupported stereo {stereo}",
                       (model::BondId, bond), (model::BondStereo, stereo));
  // The endpoint is text that says which end of the bond failed, so one kind serves both ends. It
  // is a borrowed std::string_view and needs storage that outlives the error.
  TARVEX_ERROR_VARIANT(InvalidEndpointDegree,
                       "bond {bond} {endpoint} endpoint has invalid degree {degree}",
                       (model::BondId, bond), (std::string_view, endpoint),
                       (std::uint64_t, degree));
  // Holds the direction alone and no bond id, so a caller that wants to say where it happened has
  // to add that itself.
  TARVEX_ERROR_VARIANT(InvalidDirection, "bond direction {direction} is not slash/backslash stereo",
                       (model::BondDirection, direction));
  // A rank row needs one entry for each atom. With 6 atoms and 5 ranks this carries actual 5 and
  // atom_count 6, in that order.
  TARVEX_ERROR_VARIANT(RankCount, "rank row has {actual} entries, expected {atom_count}",
                       (std::uint64_t, actual), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(RingInfoNotInitialized, "ring information is not initialized");
  // One kind covers several ring tables, and the borrowed dimension text says which one had the
  // wrong length.
  TARVEX_ERROR_VARIANT(RingRowCount,
                       "ring {dimension} rows have length {actual}, expected {expected}",
                       (std::string_view, dimension), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  TARVEX_ERROR_WRAP(InvalidConformer, "invalid conformer: {0}", Box<model::CoordinateBlockError>);
  // Applies to stereo values that are defined relative to a chosen atom at either end, so one
  // reference or none leaves their meaning open.
  TARVEX_ERROR_VARIANT(StereoReferenceRequired,
                       "bond {bond} stereo {stereo} requires two stereo references",
                       (model::BondId, bond), (model::BondStereo, stereo));
  // The reference must be bonded to the named endpoint, because only a neighbour's position there
  // can tell the two sides of the double bond apart.
  TARVEX_ERROR_VARIANT(StereoReferenceNotNeighbor,
                       "bond {bond} {endpoint} reference {reference} is not an endpoint neighbor",
                       (model::BondId, bond), (std::string_view, endpoint),
                       (model::AtomId, reference));
  // The opposite endpoint is itself a neighbour through the double bond, so a neighbour test alone
  // would accept it. For a double bond between atoms 1 and 2, reference 2 at endpoint 1 is such a
  // case: it lies on the bond and marks neither side.
  TARVEX_ERROR_VARIANT(StereoReferenceIsOppositeEndpoint,
                       "bond {bond} {endpoint} reference {reference} is the opposite endpoint",
                       (model::BondId, bond), (std::string_view, endpoint),
                       (model::AtomId, reference));
  // An endpoint has two slots for controlling atoms, and the given atom must equal one of them for
  // its side to be known.
  TARVEX_ERROR_VARIANT(
      ControllingAtomMismatch,
      "bond {bond} {endpoint} controlling atom {reference} does not match either slot",
      (model::BondId, bond), (std::string_view, endpoint), (model::AtomId, reference));
  // Raised for an endpoint with more neighbours than the two slots can hold, where no slot would
  // be left for the rest.
  TARVEX_ERROR_VARIANT(
      ControllingSlotOverflow,
      "bond {bond} {endpoint} endpoint degree {degree} exceeds two controlling slots",
      (model::BondId, bond), (std::string_view, endpoint), (std::uint64_t, degree));
  using Variant = std::variant<
      Rings, UnsignedPropertyOverflow, InvalidPropertyKind, NumericPropertyRead, InvalidTopology,
      BondValue, BondOutOfRange, AtomOutOfRange, NotDoubleBond, UndefinedStereo, UnsupportedStereo,
      InvalidEndpointDegree, InvalidDirection, RankCount, RingInfoNotInitialized, RingRowCount,
      InvalidConformer, StereoReferenceRequired, StereoReferenceNotNeighbor,
      StereoReferenceIsOppositeEndpoint, ControllingAtomMismatch, ControllingSlotOverflow>;
  TARVEX_ERROR_TYPE(DoubleBondStereoError);
};

// Declared ahead because the two classes refer to each other: AtropisomerError::Normalization
// boxes a StereoGeometryError, and StereoGeometryError::Atropisomer boxes an AtropisomerError.
// Held by value, each would have to contain the other, which C++ does not allow, so the boxes must
// stay.
class StereoGeometryError;

// Atropisomer perception.
class AtropisomerError final : public Error {
 public:
  // The text is the inner message alone, so the reader sees no sign that it came through
  // atropisomer perception.
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  // The message is a borrowed std::string_view; text assembled at run time would have to be kept
  // alive for as long as the error is.
  TARVEX_ERROR_VARIANT(SourcePrecondition, "source atropisomer precondition failed: {message}",
                       (std::string_view, message));
  // The first of four kinds that together require a traversal to list each candidate bond exactly
  // once. With candidates 2, 5 and 8 among 10 bonds, the list 2, 5, 12, 8 fails here because 12 is
  // not a row at all.
  TARVEX_ERROR_VARIANT(CandidateTraversalOutOfRange,
                       "candidate traversal bond {bond} is outside {bond_count} source bond rows",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  // With candidates 2, 5 and 8, the traversal 2, 5, 5, 8 is refused for repeating bond 5.
  TARVEX_ERROR_VARIANT(CandidateTraversalDuplicate,
                       "candidate traversal repeats source bond {bond}", (model::BondId, bond));
  // The bond exists but is no candidate: with candidates 2, 5 and 8, the traversal 2, 3, 5, 8 is
  // refused for bond 3.
  TARVEX_ERROR_VARIANT(CandidateTraversalUnexpected,
                       "candidate traversal contains non-candidate source bond {bond}",
                       (model::BondId, bond));
  // The counterpart of the unexpected bond: with candidates 2, 5 and 8, the traversal 2, 8 is
  // refused for leaving out bond 5.
  TARVEX_ERROR_VARIANT(CandidateTraversalMissing, "candidate traversal omits source bond {bond}",
                       (model::BondId, bond));
  TARVEX_ERROR_WRAP(Valence, "source atropisomer cache/getter failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(Conjugation, "source atropisomer conjugation failed: {0}",
                    Box<ConjugationError>);
  TARVEX_ERROR_WRAP(Hybridization, "source atropisomer hybridization failed: {0}",
                    Box<HybridizationError>);
  // Boxes a class that is only declared at this point and defined further down. The inner error
  // gives its text to the message but is not exposed as a source.
  TARVEX_ERROR_WRAP_NO_SOURCE(Normalization, "source Point3D normalization failed: {0}",
                              Box<StereoGeometryError>);
  TARVEX_ERROR_VARIANT(CarrierCount,
                       "source carrier count precondition failed at atom {atom}: {count}",
                       (model::AtomId, atom), (std::uint64_t, count));
  TARVEX_ERROR_WRAP(RingFinding, "source atropisomer ring acquisition failed: {0}",
                    Box<RingInfoError>);
  TARVEX_ERROR_VARIANT(InvalidTopology, "invalid topology: {source}",
                       (Box<model::TopologyError>, source));
  TARVEX_ERROR_VARIANT(InvalidCoordinates, "invalid coordinates: {source}",
                       (Box<model::CoordinateBlockError>, source));
  // A conformer supplied as 3D must also carry the 3D mark; this reports the contradiction between
  // the two.
  TARVEX_ERROR_VARIANT(ConformerNotThreeDimensional, "3D conformer {conformer} is marked as non-3D",
                       (std::uint64_t, conformer));
  // Stricter than a check for initialized rings: ring information that exists but comes from a
  // coarser ring search than SSSR is refused too.
  TARVEX_ERROR_VARIANT(RingInfoNotSssr, "ring information must be SSSR or better");
  TARVEX_ERROR_VARIANT(RingAtomOutOfRange,
                       "ring atom {atom} is out of range for {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(RingBondOutOfRange,
                       "ring bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  // Counts the rows of the membership table, while RingAtomOutOfRange is about an atom id. A table
  // of the wrong length would make lookups by atom miss or run past its end.
  TARVEX_ERROR_VARIANT(RingAtomRowCount,
                       "ring atom membership has {actual} rows; expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(RingBondRowCount,
                       "ring bond membership has {actual} rows; expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // The assignment is matched to its subjects by row, so a shorter or longer one cannot be lined
  // up with them.
  TARVEX_ERROR_VARIANT(HybridizationAssignmentLength,
                       "hybridization assignment has {actual} rows; expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // Names the bond next to the inner error, so a failure while clearing several bonds can be
  // traced to the one that refused.
  TARVEX_ERROR_VARIANT(BondUpdate, "failed to clear atropisomer stereo from bond {bond}: {source}",
                       (model::BondId, bond), (Box<model::BondPropertyError>, source));
  TARVEX_ERROR_VARIANT(StereoGroupAtomOutOfRange,
                       "stereo group atom {atom} is out of range for {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(StereoGroupBondOutOfRange,
                       "stereo group bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  // Has the same shape as AxialBondOutOfRange; the separate kinds tell whether the bad id came
  // from an assignment or from an axial bond.
  TARVEX_ERROR_VARIANT(AssignmentBondOutOfRange,
                       "atropisomer assignment bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(AxialBondOutOfRange,
                       "atropisomer axial bond {bond} is out of range for {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(InvalidAtropisomerStereo,
                       "bond {bond} has invalid atropisomer stereo {stereo}", (model::BondId, bond),
                       (model::BondStereo, stereo));
  using Variant = std::variant<
      StereoGroup, SourcePrecondition, CandidateTraversalOutOfRange, CandidateTraversalDuplicate,
      CandidateTraversalUnexpected, CandidateTraversalMissing, Valence, Conjugation, Hybridization,
      Normalization, CarrierCount, RingFinding, InvalidTopology, InvalidCoordinates,
      ConformerNotThreeDimensional, RingInfoNotSssr, RingAtomOutOfRange, RingBondOutOfRange,
      RingAtomRowCount, RingBondRowCount, HybridizationAssignmentLength, BondUpdate,
      StereoGroupAtomOutOfRange, StereoGroupBondOutOfRange, AssignmentBondOutOfRange,
      AxialBondOutOfRange, InvalidAtropisomerStereo>;
  TARVEX_ERROR_TYPE(AtropisomerError);
};

// Stereo from conformer geometry: chiral tags and bond stereo from 3D
// coordinates, vector normalization.
class StereoGeometryError final : public Error {
 public:
  // Takes no text of its own, so the message is that of the boxed AtropisomerError.
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  // Ids must be unique among the 3D conformers, or a lookup by id would have more than one answer.
  TARVEX_ERROR_VARIANT(DuplicateConformerId, "duplicate 3D conformer id {id}", (std::uint64_t, id));
  // The requested id is signed 32-bit, while DuplicateConformerId holds unsigned 64-bit ids.
  // Comparing the two needs care with negative requests: -1 converted to std::uint64_t becomes
  // 18446744073709551615.
  TARVEX_ERROR_VARIANT(ConformerNotFound, "cannot find conformer with id {requested}",
                       (std::int32_t, requested));
  // Coordinates are matched to atoms by row, so there must be one row for each atom. The three
  // fields share one type; building by position needs the order conformer, rows, atom_count.
  TARVEX_ERROR_VARIANT(ConformerAtomCountMismatch,
                       "3D conformer {conformer} has {rows} coordinate rows, expected {atom_count}",
                       (std::uint64_t, conformer), (std::uint64_t, rows),
                       (std::uint64_t, atom_count));
  using InvalidValence = kinds::InvalidValence;
  using InvalidValenceValue = kinds::InvalidValenceValue;
  // Two atoms at the same coordinates give the difference (0, 0, 0), whose length is 0, and
  // dividing by it yields no direction. The vector runs from center to neighbor, so the two ids
  // are not interchangeable.
  TARVEX_ERROR_VARIANT(ZeroLengthVector,
                       "cannot normalize zero-length vector from atom {center} to atom {neighbor}",
                       (model::AtomId, center), (model::AtomId, neighbor));
  TARVEX_ERROR_WRAP(StereoOrder, "stereo-order input is invalid: {0}", Box<StereoOrderError>);
  TARVEX_ERROR_WRAP(AtomProperty, "atom property update failed: {0}",
                    Box<model::AtomPropertyError>);
  // Prints the inner valence error without exposing it as a source, unlike
  // StereoStateError::Valence, which passes the same type through transparently.
  TARVEX_ERROR_WRAP_NO_SOURCE(HydrogenCount, "source hydrogen getter failed: {0}",
                              Box<model::AtomValenceError>);
  // The property name is part of the text, so unlike DoubleBondStereoError::NumericPropertyRead
  // this kind needs only the bond and the inner error.
  TARVEX_ERROR_VARIANT(UnknownStereoProperty,
                       "bond {bond} property _UnknownStereo cannot be read as int: {source}",
                       (model::BondId, bond), (Box<PropertyI32ReadError>, source));
  using Variant = std::variant<Atropisomer, StereoGroup, InvalidTopology, DuplicateConformerId,
                               ConformerNotFound, ConformerAtomCountMismatch, InvalidValence,
                               InvalidValenceValue, ZeroLengthVector, StereoOrder, AtomProperty,
                               HydrogenCount, UnknownStereoProperty>;
  TARVEX_ERROR_TYPE(StereoGeometryError);
};

// The stereochemistry state of the atropisomer steps.
class StereoStateError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  // Owns its text as a std::string, so messages built at run time are fine here. The
  // std::string_view constant below needs an explicit conversion, as std::string does not convert
  // from a view implicitly.
  TARVEX_ERROR_WRAP(InvalidState, "invalid stereochemistry state: {0}", std::string);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant = std::variant<Atropisomer, InvalidState, Valence>;
  TARVEX_ERROR_TYPE(StereoStateError);
};

// The text of InvalidState when chiral tags are derived from wedges before
// the implicit valences were calculated.
inline constexpr std::string_view implicit_hydrogens_before_valences_text =
    "the implicit hydrogen count was requested before the implicit valences were calculated";

}  // namespace tarvex::errors

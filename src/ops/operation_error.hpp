// The one error type of every molecule operation.
//
// Three groups of kinds: failures of the operation runtime itself (the
// context, the contract, mappings and derived state), wrappers around the
// error of the library step an operation ran, and a few errors of particular
// operations. The kind order is the order of their numeric codes; the kind
// names are what Python reports as `kind`.
//
// Operation names are the `method` texts of the contract records and, like
// block names and the runtime's fixed issue texts, live for the whole
// process. Library errors of layers whose own error type may change are held
// as `AnyError`; every wrapped error is reported as the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "model/errors.hpp"
#include "ops/contract.hpp"

namespace tarvex::ops {

// Member names of the contract enums, as error messages print them.
std::string_view name(OperationOutput value);
std::string_view name(MappingRequirement value);
std::string_view name(CipStateTransition value);

// Block names the runtime prints.
namespace block_name {
// These are views of string literals, so an error can keep one in a string_view field without
// owning it. The spelling reaches the message unchanged, including the mix of underscores and
// hyphens.
inline constexpr std::string_view topology = "topology";
inline constexpr std::string_view coordinates = "coordinates";
inline constexpr std::string_view properties = "properties";
inline constexpr std::string_view derived_cache = "derived_cache";
inline constexpr std::string_view in_place_target = "in_place_target";
inline constexpr std::string_view non_dependent_state = "non-dependent-state";
}  // namespace block_name

// Each kind is a nested type and the error holds one of them in a std::variant. The list in
// Variant, not the order of the declarations, fixes the numeric codes: AtomPropertyIndex is 0,
// ReservedAtomPropertyKey is 1 and Algorithm, the last, is 53. Inserting or moving an entry there
// renumbers the ones behind it, so a new kind that must leave the existing codes alone goes at the
// end.
class OperationError final : public Error {
 public:
  using AnyError = errors::AnyError;
  template <class E>
  using Box = errors::Box<E>;

  // Index and count are both kept, so the text reads for example "atom 7 is out of range for 5
  // atoms".
  TARVEX_ERROR_VARIANT(AtomPropertyIndex, "atom {atom} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  // The key is held as an owned string, unlike operation names, because it is not one of the texts
  // that live for the whole process.
  TARVEX_ERROR_VARIANT(ReservedAtomPropertyKey,
                       "{key} is a reserved atom property, not user metadata", (std::string, key));
  // A bare "{0}" passes the text of the wrapped error through unchanged. Kinds such as Conformer
  // put a phrase in front of it, so their message also tells which step failed.
  TARVEX_ERROR_WRAP(Fragments, "{0}", AnyError);
  TARVEX_ERROR_VARIANT(EmptyFragments, "largest_fragment requires at least one atom");
  TARVEX_ERROR_WRAP(Scaffold, "{0}", AnyError);
  TARVEX_ERROR_WRAP(ReactionRun, "{0}", AnyError);
  TARVEX_ERROR_WRAP(ReactionApply, "{0}", AnyError);
  TARVEX_ERROR_WRAP(Enumeration, "{0}", AnyError);
  TARVEX_ERROR_WRAP(Alignment, "{0}", AnyError);
  TARVEX_ERROR_WRAP(Conformer, "conformer operation failed: {0}", AnyError);
  // The feature and the reason are owned strings and may be composed when the error is raised; the
  // operation stays a view and must come from text that lives as long as the process.
  TARVEX_ERROR_VARIANT(
      UnsupportedFeature,
      "operation `{operation}` cannot run because feature `{feature}` is unsupported: {reason}",
      (std::string_view, operation), (std::string, feature), (std::string, reason));
  TARVEX_ERROR_WRAP(Tautomer, "tautomer operation failed: {0}", AnyError);
  // Carries the operation alone; when a particular feature is the obstacle, UnsupportedFeature
  // also names that feature and a reason.
  TARVEX_ERROR_VARIANT(Unsupported, "operation `{operation}` is not implemented",
                       (std::string_view, operation));
  // The field order is expected, then actual, while the text prints actual first. Both have the
  // same type, so swapped values would compile and merely produce a misleading message.
  TARVEX_ERROR_VARIANT(OutputMismatch,
                       "operation `{operation}` has output {actual}, expected {expected}",
                       (std::string_view, operation), (OperationOutput, expected),
                       (OperationOutput, actual));
  // This kind and the three after it have the same two view fields, operation and then block.
  // Swapping the two still compiles, and the text then names the block as the operation.
  TARVEX_ERROR_VARIANT(AccessDenied, "operation `{operation}` cannot access {block}",
                       (std::string_view, operation), (std::string_view, block));
  // This kind and the next two describe a block's checkout from different sides: the block is
  // still checked out, it is installed without having been checked out, or it was never committed.
  TARVEX_ERROR_VARIANT(BlockCheckedOut, "operation `{operation}` has {block} checked out",
                       (std::string_view, operation), (std::string_view, block));
  TARVEX_ERROR_VARIANT(BlockNotCheckedOut,
                       "operation `{operation}` cannot install {block} without a checkout",
                       (std::string_view, operation), (std::string_view, block));
  TARVEX_ERROR_VARIANT(IncompleteCommit, "operation `{operation}` did not commit {block}",
                       (std::string_view, operation), (std::string_view, block));
  TARVEX_ERROR_VARIANT(
      MappingContract,
      "operation `{operation}` violates mapping requirement {requirement}: {issue}",
      (std::string_view, operation), (MappingRequirement, requirement), (std::string_view, issue));
  // The wrapped mapping error sits in a named field beside the operation, so the text can give
  // both. The box has a concrete model type here, whereas the AnyError wrappers hide the type of
  // the error they carry.
  TARVEX_ERROR_VARIANT(InvalidTopologyMapping,
                       "operation `{operation}` supplied an invalid topology mapping: {source}",
                       (std::string_view, operation), (Box<model::IndexMappingError>, source));
  TARVEX_ERROR_VARIANT(AutoRemapContract,
                       "operation `{operation}` cannot auto-remap {block}: {issue}",
                       (std::string_view, operation), (std::string_view, block),
                       (std::string_view, issue));
  // The four kinds below print their masks in hexadecimal ("0x5"); their
  // templates here give the decimal form the debug output uses.
  TARVEX_ERROR_VARIANT(OperationContract,
                       "operation `{operation}` has invalid {field} contract ({issue}): expected "
                       "mask {expected}, got "
                       "{actual}",
                       (std::string_view, operation), (std::string_view, field),
                       (std::string_view, issue), (std::uint8_t, expected), (std::uint8_t, actual));
  // The template text and the matching HexMessage overload in the source file repeat the same
  // wording, so a change to one belongs in the other too. A missing mask of 10 reads "0xa" in the
  // message and "10" in the debug output.
  TARVEX_ERROR_VARIANT(
      SemanticPreconditionContract,
      "operation `{operation}` lacks semantic-precondition evidence for mask {missing}: {issue}",
      (std::string_view, operation), (SemanticPreconditionSet, missing), (std::string_view, issue));
  TARVEX_ERROR_VARIANT(
      CoordinateAppendRequiresValues,
      "operation `{operation}` appends atoms to populated conformers without complete coordinates",
      (std::string_view, operation));
  // The action is a word placed directly after "derived-effect" in the text.
  // DerivedPreservationMismatch below writes the fixed word "preserve" in that place, so it needs
  // no action field.
  TARVEX_ERROR_VARIANT(
      DerivedEffectContract,
      "operation `{operation}` has invalid derived-effect {action} for mask {states}: {issue}",
      (std::string_view, operation), (std::string_view, action), (DerivedState, states),
      (std::string_view, issue));
  // Just the states are a mask here. The expected and actual values arrive as finished text, so
  // fields of different types can share this kind, and hex_mask is not applied to them.
  TARVEX_ERROR_VARIANT(
      DerivedPreservationMismatch,
      "operation `{operation}` has invalid derived-effect preserve for mask {states}: {field}: "
      "expected {expected}, got {actual}",
      (std::string_view, operation), (DerivedState, states), (std::string, field),
      (std::string, expected), (std::string, actual));
  // The policy is an enum value and no mask, so this kind needs no overload in HexMessage and its
  // message comes straight from this template.
  TARVEX_ERROR_VARIANT(CipStateContract,
                       "operation `{operation}` has invalid CIP transition {policy}: {issue}",
                       (std::string_view, operation), (CipStateTransition, policy),
                       (std::string_view, issue));
  // Errors of the model layer are boxed under their concrete types, so code holding this kind can
  // reach the typed error. AtomCode, which follows, is type-erased instead.
  TARVEX_ERROR_WRAP(InvalidTopology, "{0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(AtomCode, "{0}", AnyError);
  TARVEX_ERROR_WRAP(InvalidTopologyEdit, "{0}", Box<model::TopologyEditError>);
  TARVEX_ERROR_WRAP(InvalidCoordinates, "{0}", Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(InvalidProperty, "{0}", Box<model::PropertyStoreError>);
  TARVEX_ERROR_WRAP(AtomProperty, "{0}", Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(BondProperty, "{0}", Box<model::BondPropertyError>);
  // `target` is "atom" or "bond".
  TARVEX_ERROR_VARIANT(InvalidPropertyList,
                       "{target} SDF property list `{name}` has {values} rows, expected {expected}",
                       (std::string_view, target), (std::string, name), (std::uint64_t, values),
                       (std::uint64_t, expected));
  // The actual count is declared before the expected one, the reverse of OutputMismatch. Both are
  // 64-bit integers, so a mix-up compiles. The kind has no operation field, so its message cannot
  // tell which operation was running.
  TARVEX_ERROR_VARIANT(
      InvalidDerivedCache,
      "derived cache state `{state}` field `{field}` has {actual} entries, expected {expected}",
      (std::string_view, state), (std::string_view, field), (std::uint64_t, actual),
      (std::uint64_t, expected));
  // From here to Hydrogen the kinds wrap the error of one library step and differ in the phrase
  // before it. The phrase ends in ": ", so the wrapped text should read well as a continuation.
  TARVEX_ERROR_WRAP(Valence, "valence assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Radical, "radical assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Rings, "ring assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(PotentialStereo, "potential-stereo perception failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Stereo, "structure-tag assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(CipLabeler, "CIP label assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Transform, "coordinate transform failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(CoordinateInput, "coordinate input error: {0}",
                    Box<errors::CoordinateInputError>);
  TARVEX_ERROR_WRAP(Coordinate2D, "2D coordinate generation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(UffOptimization, "UFF optimization failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(MmffOptimization, "MMFF optimization failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Kekulize, "kekulization failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Aromaticity, "aromaticity assignment failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Sanitize, "sanitization failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Hydrogen, "hydrogen transformation failed: {0}", AnyError);
  // Reports a row count that differs from the expected one. With field "coordinate", actual 3 and
  // expected 4 the text ends in "returned 3 coordinate rows, expected 4".
  TARVEX_ERROR_VARIANT(
      InvalidAlgorithmResult,
      "operation `{operation}` returned {actual} {field} rows, expected {expected}",
      (std::string_view, operation), (std::string_view, field), (std::uint64_t, actual),
      (std::uint64_t, expected));
  // Names the destination whose origin is wrong and sets the origin beside its limits: input
  // belongs with input_count, and row with row_count. All five numbers have the same type, so
  // their order at the point of construction needs care.
  TARVEX_ERROR_VARIANT(
      InvalidReconstructionOrigin,
      "operation `{operation}` has invalid {field} destination {destination} origin input {input} "
      "row {row}; {input_count} inputs, row count {row_count}",
      (std::string_view, operation), (std::string_view, field), (std::uint64_t, destination),
      (std::uint64_t, input), (std::uint64_t, row), (std::uint64_t, input_count),
      (std::uint64_t, row_count));
  // Holds a failure as plain owned text. Unlike the wrapper kinds it has no error inside, so a
  // caller gets the detail string and no typed cause.
  TARVEX_ERROR_VARIANT(Algorithm, "operation `{operation}` failed: {detail}",
                       (std::string_view, operation), (std::string, detail));

  using Variant = std::variant<
      AtomPropertyIndex, ReservedAtomPropertyKey, Fragments, EmptyFragments, Scaffold, ReactionRun,
      ReactionApply, Enumeration, Alignment, Conformer, UnsupportedFeature, Tautomer, Unsupported,
      OutputMismatch, AccessDenied, BlockCheckedOut, BlockNotCheckedOut, IncompleteCommit,
      MappingContract, InvalidTopologyMapping, AutoRemapContract, OperationContract,
      SemanticPreconditionContract, CoordinateAppendRequiresValues, DerivedEffectContract,
      DerivedPreservationMismatch, CipStateContract, InvalidTopology, AtomCode, InvalidTopologyEdit,
      InvalidCoordinates, InvalidProperty, AtomProperty, BondProperty, InvalidPropertyList,
      InvalidDerivedCache, Valence, Radical, Rings, PotentialStereo, Stereo, CipLabeler, Transform,
      CoordinateInput, Coordinate2D, UffOptimization, MmffOptimization, Kekulize, Aromaticity,
      Sanitize, Hydrogen, InvalidAlgorithmResult, InvalidReconstructionOrigin, Algorithm>;
  // Declares the members that the source file defines one by one, such as message(), debug() and
  // fields(). The access label after it makes code() public whatever access the macro leaves in
  // force.
  TARVEX_ERROR_TYPE(OperationError);

 public:
  // The kind's numeric code (its position above).
  [[nodiscard]] std::uint32_t code() const { return static_cast<std::uint32_t>(variant().index()); }
};

// "0x" and the lowercase hexadecimal digits without leading zeros ("0x0").
std::string hex_mask(std::uint64_t mask);

}  // namespace tarvex::ops

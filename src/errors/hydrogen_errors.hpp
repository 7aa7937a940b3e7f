// Errors of adding and removing hydrogens, expanding attachment points,
// caller-supplied coordinates, coordinate transforms and thread counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// "Atom" or "Bond"; messages print it in lower case. Declared in the enum's
// own namespace, where the error machinery looks for it.
std::string_view name(SdfPropertyListTarget target);

}  // namespace tarvex::model

namespace tarvex::errors {

// Adding and removing hydrogens on a detached copy of a molecule.
class HydrogenError final : public Error {
 public:
  // {0} stands for the wrapped error's own text, so the prefix only needs to say which step
  // failed.
  TARVEX_ERROR_WRAP(StereoOrder, "hydrogen-removal stereo order failed: {0}",
                    Box<StereoOrderError>);
  using BondProperty = kinds::BondProperty;
  using AtomProperty = kinds::AtomProperty;
  // Declared with the no-source form, so the inner error reaches the reader through {0} in the
  // text instead of through the source chain. GeometryTransformError wraps the same TopologyError
  // with the form that keeps the source.
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidTopology, "invalid detached topology: {0}",
                              Box<model::TopologyError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidCoordinates, "invalid detached coordinates: {0}",
                              Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(TopologyEdit, "detached topology edit failed: {0}",
                              Box<model::TopologyEditError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidMapping, "invalid detached hydrogen mapping: {0}",
                              Box<model::IndexMappingError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidQueryState, "invalid detached hydrogen query state: {0}",
                              Box<model::QueryStateError>);
  TARVEX_ERROR_WRAP(InvalidProperty, "invalid hydrogen property: {0}",
                    Box<model::PropertyStoreError>);
  // Placeholders go by field name, not by position: the text prints the actual count first
  // although expected_rows is declared first. With target Bond, 4 rows expected and 3 found, it
  // reads "SDF bond property list", then the name, then "has 3 rows; expected 4".
  TARVEX_ERROR_VARIANT(
      InvalidPropertyList,
      "SDF {target:lower} property list {name} has {actual_rows} rows; expected {expected_rows}",
      (model::SdfPropertyListTarget, target), (model::PropertyText, name),
      (std::uint64_t, expected_rows), (std::uint64_t, actual_rows));
  // Both fields are views that own no text. What they point to must outlive the error and its
  // copies, as a string literal does; a view of a temporary string would dangle.
  TARVEX_ERROR_VARIANT(Unsupported, "{operation} is unsupported for this detached input: {reason}",
                       (std::string_view, operation), (std::string_view, reason));
  TARVEX_ERROR_VARIANT(OnlyOnAtomOutOfRange,
                       "add_hydrogens received only_on_atoms id {atom} outside {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  // "invalid hydrogen addition row {addition}: {reason}" for a row, "invalid
  // hydrogen addition plan: {reason}" for a failure of the whole plan.
  struct InvalidAdditionPlan {
    // Written out by hand because its wording depends on whether a row is known, which one fixed
    // template cannot express. It supplies the static members and functions itself.
    static constexpr std::string_view variant_name = "InvalidAdditionPlan";
    // Left empty because write_message builds the whole text.
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::Own;
    static constexpr std::string_view source_field = "source";
    // Keep these names in the same order and number as the references in refs(). A new field has
    // to be added to both, and to the array size.
    static constexpr std::array<std::string_view, 2> field_names{"addition", "reason"};
    // Empty means that the plan as a whole failed. Row 0 is a real row, so it must not be used to
    // say "no row".
    std::optional<std::uint64_t> addition;
    std::string_view reason;
    // As a template, its body is instantiated only where it is called. The tuple holds references
    // into this struct, so it must not outlive the struct.
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(addition, reason);
    }
    void write_message(std::string& out) const;
  };
  // Carries two different numbers: position is the row in the candidate list, atom is the id found
  // in that row.
  TARVEX_ERROR_VARIANT(InvalidRemovalCandidate,
                       "invalid hydrogen removal candidate row {position} (atom {atom}): {reason}",
                       (std::uint64_t, position), (model::AtomId, atom),
                       (std::string_view, reason));
  TARVEX_ERROR_VARIANT(
      MissingSourceState,
      "hydrogen-removal source stage {stage} did not return materialized {current}",
      (std::string_view, stage), (std::string_view, current));
  // Expected and actual have the same type, so the compiler does not notice when they are swapped;
  // the message would then simply report the counts the wrong way round.
  TARVEX_ERROR_VARIANT(
      ValenceAssignmentLength,
      "hydrogen-removal valence field {field} has {actual} rows; expected {expected}",
      (std::string_view, field), (std::uint64_t, expected), (std::uint64_t, actual));
  // The count is eight bits wide and ends at 255; one more hydrogen on top of 255 would wrap to 0
  // and lose the whole count.
  TARVEX_ERROR_VARIANT(ExplicitHydrogenOverflow,
                       "removing hydrogen would overflow atom {atom} explicit-H count {current}",
                       (model::AtomId, atom), (std::uint8_t, current));
  TARVEX_ERROR_VARIANT(InvalidStereoTransition,
                       "invalid hydrogen-removal stereo transition for bond {bond}: {reason}",
                       (model::BondId, bond), (std::string_view, reason));
  // The addition and conformer numbers are neighbours of the same type, and the text prints the
  // dimension between them. Follow the field order here, not the order of the sentence, when
  // filling it in.
  TARVEX_ERROR_VARIANT(
      CoordinatePlacement,
      "cannot place hydrogen addition {addition} in {dimension} conformer {conformer}: {reason}",
      (std::uint64_t, addition), (std::uint64_t, conformer), (std::string_view, dimension),
      (std::string_view, reason));
  TARVEX_ERROR_WRAP_NO_SOURCE(Valence, "valence assignment failed: {0}",
                              Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(Sanitize, "hydrogen-removal sanitize failed: {0}",
                              Box<SanitizeError>);
  using Variant =
      std::variant<StereoOrder, BondProperty, AtomProperty, InvalidTopology, InvalidCoordinates,
                   TopologyEdit, InvalidMapping, InvalidQueryState, InvalidProperty,
                   InvalidPropertyList, Unsupported, OnlyOnAtomOutOfRange, InvalidAdditionPlan,
                   InvalidRemovalCandidate, MissingSourceState, ValenceAssignmentLength,
                   ExplicitHydrogenOverflow, InvalidStereoTransition, CoordinatePlacement, Valence,
                   Sanitize>;
  // An alternative can be held only if it is listed in Variant above, so a new one needs both its
  // declaration and an entry there. BondProperty and AtomProperty are shared structs from kinds
  // that take part in the same way.
  TARVEX_ERROR_TYPE(HydrogenError);
};

// Caller-supplied coordinates that do not fit the molecule.
class CoordinateInputError final : public Error {
 public:
  // The rejected text is held as an owned string, so it stays valid after the caller's argument is
  // gone. The accepted policies are spelled out in the message and have to be kept in step with
  // the parser by hand.
  TARVEX_ERROR_VARIANT(
      UnknownZPolicy,
      "unsupported z_policy '{value}', expected one of: ignore, require_zero, error",
      (std::string, value));
  TARVEX_ERROR_VARIANT(
      RowCount, "{dimension} coordinates row count mismatch: expected {expected}, got {actual}",
      (std::string_view, dimension), (std::uint64_t, expected), (std::uint64_t, actual));
  // Expected is text, not a number, because it is pasted into the shape. With "3", row 4 and 2
  // columns, the message says the shape must be (num_atoms, 3) and that row 4 has 2 columns.
  TARVEX_ERROR_VARIANT(Shape,
                       "{dimension} coordinates must have shape (num_atoms, {expected}); row {row} "
                       "has {columns} columns",
                       (std::string_view, dimension), (std::string_view, expected),
                       (std::uint64_t, row), (std::uint64_t, columns));
  // The message gives the position only; code that needs to tell NaN from infinity has to read the
  // value field.
  TARVEX_ERROR_VARIANT(
      NonFinite,
      "{dimension} coordinates contains a non-finite value at row {row}, column {column}",
      (std::string_view, dimension), (std::uint64_t, row), (std::uint64_t, column),
      (double, value));
  TARVEX_ERROR_VARIANT(NonZeroZ, "2D coordinates require zero z values but row {row} has z={z}",
                       (std::uint64_t, row), (double, z));
  TARVEX_ERROR_VARIANT(ThreeColumnsForbidden,
                       "2D coordinates received 3 columns while z_policy='error'");
  // Count is how many conformers are stored, not an upper limit for the id.
  TARVEX_ERROR_VARIANT(ConformerNotFound,
                       "no 3D conformer with id {conformer_id}; {count} conformers stored",
                       (std::uint64_t, conformer_id), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(ConformerIdOverflow, "3D conformer identifier overflow after {max_id}",
                       (std::uint64_t, max_id));
  // Takes no template of its own, so the wrapped error's text stands without a prefix.
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(InvalidCoordinates, Box<model::CoordinateBlockError>);
  using Variant =
      std::variant<UnknownZPolicy, RowCount, Shape, NonFinite, NonZeroZ, ThreeColumnsForbidden,
                   ConformerNotFound, ConformerIdOverflow, InvalidCoordinates>;
  TARVEX_ERROR_TYPE(CoordinateInputError);
};

// Coordinate transforms: weighted alignment, rotations, and setting bond
// lengths, angles and dihedrals.
class GeometryTransformError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(InvalidCoordinates, "invalid coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  // A transform can involve several atoms; role tells which of them the bad id was given for.
  TARVEX_ERROR_VARIANT(AtomOutOfRange,
                       "atom {atom} in role {role} is out of range for {atom_count} atoms",
                       (model::AtomId, atom), (std::string_view, role),
                       (std::uint64_t, atom_count));
  // The wording fits only a vector that is too short, such as 3 weights where 5 are required. Here
  // the actual count is the first field.
  TARVEX_ERROR_VARIANT(WeightCount,
                       "weight vector has {actual} rows, but at least {required} are required",
                       (std::uint64_t, actual), (std::uint64_t, required));
  TARVEX_ERROR_VARIANT(NonFiniteWeight, "atom {atom} has non-finite weight {value}",
                       (model::AtomId, atom), (double, value));
  // Separate from NonFiniteWeight because finite weights can still add up badly: 1 and -1 cancel
  // to 0, and two weights of 1e308 overflow to infinity.
  TARVEX_ERROR_VARIANT(InvalidWeightSum, "selected weights have invalid sum {sum}", (double, sum));
  TARVEX_ERROR_VARIANT(NoSelectedAtoms, "no atoms remain after selection");
  TARVEX_ERROR_VARIANT(NonFinitePoint, "point {role} has a non-finite {axis} coordinate",
                       (std::string_view, role), (std::string_view, axis));
  TARVEX_ERROR_VARIANT(NonFiniteTransform, "transform element ({row}, {column}) is non-finite",
                       (std::uint64_t, row), (std::uint64_t, column));
  TARVEX_ERROR_VARIANT(EigenDecompositionDidNotConverge,
                       "symmetric eigenvalue calculation did not converge");
  // Says that there is no 3D conformer at all, whereas ConformerNotFound below reports one
  // particular id that is missing.
  TARVEX_ERROR_VARIANT(No3dConformer, "coordinate block has no 3D conformer");
  TARVEX_ERROR_VARIANT(ConformerNotFound, "3D conformer id {conformer_id} was not found",
                       (std::uint64_t, conformer_id));
  TARVEX_ERROR_VARIANT(AtomsNotBonded,
                       "atoms {first_role}={first} and {second_role}={second} are not bonded",
                       (std::string_view, first_role), (model::AtomId, first),
                       (std::string_view, second_role), (model::AtomId, second));
  TARVEX_ERROR_VARIANT(RingBondNotMovable, "ring bond {bond} cannot be moved",
                       (model::BondId, bond));
  // Names both bonds because the statement is about the pair; a single ring bond has its own
  // error, RingBondNotMovable.
  TARVEX_ERROR_VARIANT(BothAngleBondsInRing,
                       "angle bonds {first_bond} and {second_bond} both belong to rings",
                       (model::BondId, first_bond), (model::BondId, second_bond));
  // Two atoms at the same point are at distance zero, so the vector between them has no direction
  // and cannot be scaled to unit length.
  TARVEX_ERROR_VARIANT(
      CoincidentCoordinates,
      "atoms {first_role}={first} and {second_role}={second} have coincident coordinates",
      (std::string_view, first_role), (model::AtomId, first), (std::string_view, second_role),
      (model::AtomId, second));
  // Vectors along the same line have a zero cross product, so three atoms in a straight line
  // define no perpendicular axis to turn about.
  TARVEX_ERROR_VARIANT(UndefinedRotationAxis, "rotation axis is undefined");
  TARVEX_ERROR_VARIANT(InvalidTargetValue, "target {quantity} value {value} is invalid",
                       (std::string_view, quantity), (double, value));
  using Variant =
      std::variant<InvalidTopology, InvalidCoordinates, AtomOutOfRange, WeightCount,
                   NonFiniteWeight, InvalidWeightSum, NoSelectedAtoms, NonFinitePoint,
                   NonFiniteTransform, EigenDecompositionDidNotConverge, No3dConformer,
                   ConformerNotFound, AtomsNotBonded, RingBondNotMovable, BothAngleBondsInRing,
                   CoincidentCoordinates, UndefinedRotationAxis, InvalidTargetValue>;
  TARVEX_ERROR_TYPE(GeometryTransformError);
};

// Choosing the number of worker threads.
class ThreadCountError final : public Error {
 public:
  // The largest signed 32-bit value is 2147483647, one less than the negation would need. The test
  // has to come before the negation, since checking the result afterwards is too late.
  TARVEX_ERROR_VARIANT(
      UndefinedSignedNegation,
      "a requested thread count of -2147483648 cannot be negated: negating the smallest signed "
      "32-bit value is undefined");
  TARVEX_ERROR_WRAP(ObservationIo, "CPU online observation failed: {0}", Box<IoError>);
  // Segment owns its text, so it can hold a piece cut from a list read at run time; reason is only
  // a view and needs text that outlives the error.
  TARVEX_ERROR_VARIANT(InvalidCpuList, "invalid CPU online list at segment {segment}: {reason}",
                       (std::string, segment), (std::string_view, reason));
  TARVEX_ERROR_VARIANT(
      AutomaticObservationUnavailable,
      "source-backed automatic hardware count unavailable on {platform}; use an explicit positive "
      "thread count",
      (std::string_view, platform));
  using Variant = std::variant<UndefinedSignedNegation, ObservationIo, InvalidCpuList,
                               AutomaticObservationUnavailable>;
  TARVEX_ERROR_TYPE(ThreadCountError);
};

// Expanding the attachment points of a molfile into placed dummy atoms; the
// dummies are placed by the hydrogen-placement rules.
class AttachmentError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Topology, "invalid source topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid source coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  // Actual comes before expected here, the reverse of ValenceAssignmentLength and RowCount. Both
  // are plain counts, so copying an initializer from those would swap them unnoticed.
  TARVEX_ERROR_VARIANT(ValueCount,
                       "attachment value rows have length {actual}, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_WRAP(Query, "attachment query transport failed: {0}", Box<model::QueryStateError>);
  TARVEX_ERROR_WRAP(Property, "attachment atom property failed: {0}",
                    Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(Edit, "attachment topology edit failed: {0}", Box<model::TopologyEditError>);
  // Keeps the valence error as its source, while HydrogenError::Valence wraps the same type
  // without one.
  TARVEX_ERROR_WRAP(Valence, "attachment property-cache calculation failed: {0}",
                    Box<model::AtomValenceError>);
  // Prefixes add up: a failed placement reads "attachment coordinate placement failed: cannot
  // place hydrogen addition 2 in 3D conformer 0: " and then the reason. The addition number is
  // that of the inner hydrogen error, not an attachment row.
  TARVEX_ERROR_WRAP(Placement, "attachment coordinate placement failed: {0}", Box<HydrogenError>);
  using Variant =
      std::variant<Topology, Coordinates, ValueCount, Query, Property, Edit, Valence, Placement>;
  TARVEX_ERROR_TYPE(AttachmentError);
};

}  // namespace tarvex::errors

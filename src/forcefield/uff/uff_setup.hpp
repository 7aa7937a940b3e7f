// The entry points of UFF: a ready (not yet initialised) force field for a
// chosen conformer or for the 3D conformer of an id, the UFF rest length of
// every bond, and whether every atom of a molecule gets UFF parameters. All
// share one preparation: the parameter table, the valence facts, typing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/uff/uff_builder.hpp"
#include "forcefield/uff/uff_typing.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::forcefield {

class UffSetupError final : public Error {
 public:
  TARVEX_ERROR_WRAP(ParameterTable, "ParameterTable({0})", Box<UffParameterTableError>);
  TARVEX_ERROR_WRAP(Typing, "Typing({0})", Box<UffTypingError>);
  TARVEX_ERROR_WRAP(Construction, "Construction({0})", Box<UffBuildError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ValenceAssignmentLengthMismatch,
                                 "ValenceAssignmentLengthMismatch {{ field: {field}, actual: {actual}, "
                                 "atom_count: {atom_count} }}",
                                 (std::string_view, field), (std::uint64_t, actual),
                                 (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceValencePrecondition,
                                 "SourceValencePrecondition {{ atom: {atom}, count: {count}, value: "
                                 "{value} }}",
                                 (std::uint64_t, atom), (std::string_view, count), (std::int64_t, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceValenceOutOfRange,
                                 "SourceValenceOutOfRange {{ atom: {atom}, count: {count}, value: {value} }}",
                                 (std::uint64_t, atom), (std::string_view, count), (std::int64_t, value));
  TARVEX_ERROR_VARIANT_NO_SOURCE(OverrideLength,
                                 "{list} list has {actual} entries; expected {expected}",
                                 (std::string_view, list), (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SelectedThreeDimensionalConformerNotFound,
                                 "SelectedThreeDimensionalConformerNotFound {{ conformer_id: "
                                 "{conformer_id} }}",
                                 (std::uint64_t, conformer_id));
  using Variant = std::variant<ParameterTable, Typing, Construction, ValenceAssignmentLengthMismatch,
                               SourceValencePrecondition, SourceValenceOutOfRange, OverrideLength,
                               SelectedThreeDimensionalConformerNotFound>;
  TARVEX_ERROR_TYPE(UffSetupError);
};

// `points`: one pointer per atom into the chosen conformer's coordinates.
std::expected<ForceField, UffSetupError> setup_uff_force_field(
    const model::TopologyBlock& topology, std::uint64_t conformer_id, std::vector<double*> points,
    const UffTypingFacts& facts, const core::RingInfo& rings, const core::ValenceRows& valences,
    double vdw_threshold, bool ignore_interfragment_interactions);

// The 3D conformer of `conformer_id` in `coordinates`, whose rows the
// force field's points refer to.
std::expected<ForceField, UffSetupError> setup_uff_force_field_for_conformer(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates, std::uint64_t conformer_id,
    const UffTypingFacts& facts, const core::RingInfo& rings, const core::ValenceRows& valences,
    double vdw_threshold, bool ignore_interfragment_interactions);

// The error of the bond rest lengths that distance bounds are built from:
//   Parameter         the table, the valence rows or the typing failed; the
//                     text is the table error's own text, or the structured
//                     rendering of the typing or preparation error
//   BondOrder         a bond order UFF has no value for (the valence error)
//   BondMath          "InvalidBondOrder { bond_order: 2.0 }"
//   AssignmentLength  "<field> assignment has <actual> rows; expected <expected>"
class UffRestLengthError final : public Error {
 public:
  enum class Kind : std::uint8_t { Parameter, BondOrder, BondMath, AssignmentLength };
  Kind kind = Kind::Parameter;
  std::optional<AnyError> cause;  // Parameter: the set-up error; BondOrder: the valence error
  double bond_order = 0.0;        // BondMath
  std::string field;              // AssignmentLength
  std::uint64_t actual = 0;
  std::uint64_t expected = 0;

  static UffRestLengthError parameter(UffSetupError error);
  static UffRestLengthError invalid_order(model::AtomValenceError error);
  static UffRestLengthError bond_math(double order);
  static UffRestLengthError assignment_length(std::string field, std::uint64_t actual, std::uint64_t expected);

  [[nodiscard]] std::string_view type_name() const override { return "UffRestLengthError"; }
  [[nodiscard]] std::string_view variant_name() const override;
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override;
  [[nodiscard]] std::vector<ErrorField> fields() const override;
};

// One entry per bond row: its rest length when its order is above 0 and
// both atoms have parameters, else nothing; typed with the hybridization
// and bond conjugation given.
std::expected<std::vector<std::optional<double>>, UffRestLengthError> uff_bond_rest_lengths(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const UffTypingOverrides& overrides);

std::expected<bool, UffSetupError> uff_has_all_params(const model::TopologyBlock& topology,
                                                      const core::ValenceRows& valences);

}  // namespace tarvex::forcefield

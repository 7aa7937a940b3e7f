// Validating and initializing the templates of a reaction.
//
// Validation files every finding about map numbers and product query
// annotations as an issue, a warning or an error, in filing order:
//   - no reactant or no product templates (errors);
//   - a map number repeated among reactant atoms (error), a reactant or
//     product template without map numbers, a map number repeated among
//     product atoms or missing from the reactants, reactant map numbers no
//     product atom carries (warnings);
//   - a product atom whose query gives two different charges, hydrogen
//     counts, masses or isotopes (warnings).
// It also prepares the product templates for running: the annotations
// "_QueryFormalCharge", "_QueryHCount", "_QueryMass" and "_QueryIsotope" are
// recomputed from each product query atom's predicate, and a product atom
// whose neighbour count differs from its mapped reactant atom's is marked
// "_ReactionDegreeChanged". Unless silent, each issue's text goes to
// standard error as it is filed. Initialization is validation without
// errors; it clears `needs_initialization`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"

namespace tarvex::reactions {

using errors::ReactionInitializationError;

struct ReactionValidationParams {
  bool silent = false;
};

enum class ReactionValidationSeverity : std::uint8_t { Warning = 0, Error = 1 };

enum class ReactionValidationIssueKind : std::uint8_t {
  MissingReactants,
  MissingProducts,
  DuplicateReactantMap,
  UnmappedReactant,
  DuplicateProductMap,
  MissingProductMapReactant,
  UnmappedProduct,
  UnmappedReactantMaps,
  MultipleCharge,
  MultipleHydrogenCount,
  MultipleMass,
  MultipleIsotope,
};

struct ReactionValidationIssue {
  std::optional<std::uint64_t> template_index;
  std::optional<std::uint64_t> atom;
  // Only `UnmappedReactantMaps` fills it.
  std::vector<std::int32_t> maps;
  std::string detail;
  std::optional<std::int32_t> map;
  ReactionValidationSeverity severity = ReactionValidationSeverity::Warning;
  ReactionRole role = ReactionRole::Reactant;
  ReactionValidationIssueKind kind = ReactionValidationIssueKind::MissingReactants;
  friend bool operator==(const ReactionValidationIssue&, const ReactionValidationIssue&) = default;
};

struct ReactionValidationReport {
  std::vector<ReactionValidationIssue> warnings;
  std::vector<ReactionValidationIssue> errors;
  [[nodiscard]] bool is_valid() const { return errors.empty(); }
};

inline constexpr std::string_view kQueryFormalChargeKey = "_QueryFormalCharge";
inline constexpr std::string_view kQueryHCountKey = "_QueryHCount";
inline constexpr std::string_view kQueryMassKey = "_QueryMass";
inline constexpr std::string_view kQueryIsotopeKey = "_QueryIsotope";
inline constexpr std::string_view kDegreeChangedKey = "_ReactionDegreeChanged";

// Fills `report` (emptied first) and edits the product templates' atoms;
// true when no error was filed. A failure to read or write template atom
// data stops validation, keeping what was filed and written so far.
std::expected<bool, ReactionValidationError> validate_reaction(Reaction& reaction, bool silent,
                                                               ReactionValidationReport& report);

// Validates a copy and returns its report.
std::expected<ReactionValidationReport, ReactionValidationError> validate_reaction_op(
    const Reaction& reaction, bool silent);

// An initialized copy; with validation errors "initialization failed" goes
// to standard error and the result is the `Invalid` error.
std::expected<Reaction, ReactionInitializationError> initialize_reaction_op(
    const Reaction& reaction, bool silent);

}  // namespace tarvex::reactions

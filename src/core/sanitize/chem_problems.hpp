// Chemistry-problem detection: inspecting a molecule the way sanitization
// would, recording every valence and kekulization problem instead of
// stopping at the first.
#pragma once

#include <expected>
#include <variant>
#include <vector>

#include "core/sanitize/sanitize.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// One problem: a valence rule broken at stage Properties, or a failed
// kekulization at stage Kekulize.
struct ChemistryProblem {
  SanitizeStage stage = SanitizeStage::None;
  std::variant<model::AtomValenceError, errors::KekulizeError> error;
};

// Runs the standard clean-up (Cleanup bit), strict valences (Properties bit;
// lenient otherwise) and kekulization (Kekulize bit) on a copy of
// `topology`; every other bit is ignored. Returns the valence problems in
// atom order, then at most one kekulization problem. A failure that is not
// such a problem ends the inspection with its SanitizeError. The caller's
// topology is never changed.
std::expected<std::vector<ChemistryProblem>, SanitizeError> collect_chemistry_problems(
    const model::TopologyBlock& topology, SanitizeOperations operations);

}  // namespace tarvex::core

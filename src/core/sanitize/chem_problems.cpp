/*
 * Sorts the failures met by clean-up, valence calculation and kekulization into two kinds: those
 * that describe the molecule, which are collected, and the rest, which end the run. The two
 * predicates make that choice. The steps share one working topology, and the valence loop fills
 * the rows that kekulization then reads, so their order matters. An early error return drops the
 * problems gathered so far.
 */
#include "core/sanitize/chem_problems.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "core/sanitize/cleanup.hpp"
#include "core/rings/ring_info.hpp"
#include "core/sanitize/sanitize_steps.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using errors::KekulizeError;

bool is_rule_violation(const model::AtomValenceError& error) {
  return error.get_if<model::AtomValenceError::InvalidValence>() != nullptr;
}

// The kekulization failures that describe the molecule rather than the call.
bool is_kekulize_problem(const KekulizeError& error) {
  if (error.get_if<KekulizeError::AromaticAtomOutsideRing>() != nullptr ||
      error.get_if<KekulizeError::NotKekulizable>() != nullptr ||
      error.get_if<KekulizeError::PostconditionValenceMismatch>() != nullptr) {
    return true;
  }
  const auto* valence = error.get_if<KekulizeError::Valence>();
  // Kekulization can fail on a valence calculation of its own, so the wrapped error is judged by
  // the same test: a broken rule is a problem, a failed periodic table lookup is not.
  return valence != nullptr && is_rule_violation(*valence->inner);
}

SanitizeError properties_failure(model::AtomValenceError error) {
  return SanitizeError::Properties{.stage = SanitizeStage::Properties,
                                   .source = errors::PropertyCacheError::Valence{std::move(error)}};
}

}  // namespace

std::expected<std::vector<ChemistryProblem>, SanitizeError> collect_chemistry_problems(
    const model::TopologyBlock& topology, SanitizeOperations operations) {
  model::TopologyBlock working = topology;
  if (auto done = clear_topology_computed_props(working); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // Clean-up comes before the valence loop so that a nitro group drawn N(=O)=O, whose neutral
  // nitrogen counts 5, is charge-separated first and not reported. The organometallic rule stays
  // off, so a single bond from an over-valent nitrogen to a metal is judged as drawn.
  if (operations.contains(SanitizeStage::Cleanup)) {
    model::TopologyBlock cleaned = working;
    if (auto done = sanitize_cleanup_step(cleaned, /*standard=*/true, /*organometallic=*/false);
        !done) {
      return std::unexpected(SanitizeError::Cleanup{.stage = SanitizeStage::Cleanup,
                                                    .source = std::move(done.error())});
    }
    working = std::move(cleaned);
  }

  std::vector<ChemistryProblem> problems;
  const bool strict = operations.contains(SanitizeStage::Properties);
  ValenceRows rows;
  rows.explicit_valence.reserve(working.atoms.size());
  rows.implicit_hydrogens.reserve(working.atoms.size());
  for (const model::Atom& atom : working.atoms) {
    auto valence =
        calc_atom_valence(working.atoms, working.bonds, working.adjacency, atom.id, strict);
    if (valence) {
      rows.explicit_valence.push_back(valence->explicit_valence);
      rows.implicit_hydrogens.push_back(valence->implicit_hydrogens);
      continue;
    }
    // Without the Properties bit, even a broken valence rule ends the run here.
    if (!strict || !is_rule_violation(valence.error())) {
      return std::unexpected(properties_failure(std::move(valence.error())));
    }
    problems.push_back(ChemistryProblem{SanitizeStage::Properties, std::move(valence.error())});
    // The atom's values stay "not computed", as a failed valence leaves them.
    rows.explicit_valence.push_back(-1);
    // Each atom adds one entry to both rows, which keeps them aligned with the atoms: if the
    // second of three fails, its values stay at index 1 as -1.
    rows.implicit_hydrogens.push_back(-1);
  }

  if (operations.contains(SanitizeStage::Kekulize)) {
    std::optional<RingInfo> ring_slot;
    if (auto done = sanitize_kekulize_step(working, rows, ring_slot, nullptr); !done) {
      if (!is_kekulize_problem(done.error())) {
        return std::unexpected(SanitizeError::Kekulize{.stage = SanitizeStage::Kekulize,
                                                       .source = std::move(done.error())});
      }
      problems.push_back(ChemistryProblem{SanitizeStage::Kekulize, std::move(done.error())});
    }
  }
  return problems;
}

}  // namespace tarvex::core

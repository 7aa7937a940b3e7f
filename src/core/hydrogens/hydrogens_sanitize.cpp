#include "core/hydrogens/hydrogens_sanitize.hpp"

#include <memory>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "core/sanitize/sanitize.hpp"

namespace tarvex::core {

std::expected<HydrogenSanitizeOutcome, errors::SanitizeError> sanitize_after_hydrogen_removal(
    model::TopologyBlock& topology, model::MoleculeProperties& /*properties*/,
    const model::QueryState* query, SanitizeFacts facts) {
  auto sanitized = sanitize_topology_in_place(topology, sanitize_operations::all, query, facts);
  if (!sanitized) return std::unexpected(std::move(sanitized.error()));
  HydrogenSanitizeOutcome outcome;
  outcome.valences = sanitized->checked_valences ? std::move(sanitized->checked_valences)
                                                 : std::move(sanitized->unchecked_valences);
  outcome.aromatic_ring_count = sanitized->aromatic_ring_count;
  if (sanitized->ring_info && sanitized->ring_info->initialized) {
    // Made as a mutable object, so that the one holder of the result may take
    // it over instead of copying it.
    outcome.ring_info = std::make_shared<RingInfo>(std::move(*sanitized->ring_info));
  }
  return outcome;
}

}  // namespace tarvex::core

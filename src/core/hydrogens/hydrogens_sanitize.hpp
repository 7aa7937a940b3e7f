// The sanitization that hydrogen removal runs on its result.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "core/elements/valence.hpp"
#include "core/sanitize/sanitize.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct RingInfo;

// What sanitizing hands back to hydrogen removal.
struct HydrogenSanitizeOutcome {
  // The valences of the sanitized molecule; required by the caller.
  std::optional<ValenceRows> valences;
  // The number of aromatic rings found, when aromaticity was perceived.
  std::optional<std::uint64_t> aromatic_ring_count;
  std::shared_ptr<const RingInfo> ring_info;
};

// Sanitizes the topology in place with every operation enabled; `facts` is
// what the caller established about this very topology.
std::expected<HydrogenSanitizeOutcome, errors::SanitizeError> sanitize_after_hydrogen_removal(
    model::TopologyBlock& topology, model::MoleculeProperties& properties,
    const model::QueryState* query, SanitizeFacts facts = {});

}  // namespace tarvex::core

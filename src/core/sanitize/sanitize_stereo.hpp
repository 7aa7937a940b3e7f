// The stereo clean-up steps of sanitization: atropisomer axes that the
// sanitised structure cannot hold, and chiral tags that an atom's
// hybridization or neighbour count cannot carry.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/enums.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The hybridization of every atom for the atropisomer check. Atoms already
// typed (the first atom's hybridization is set) give their stored values, or
// `computed` when it agrees with them entry by entry; untyped atoms are typed
// by a conjugation and hybridization sanitize run on a copy, whose failure
// is returned as it is.
std::expected<std::vector<model::Hybridization>, errors::SanitizeError>
atropisomer_hybridization_rows(const model::TopologyBlock& topology,
                               const std::optional<std::vector<model::Hybridization>>& computed);

struct AtropisomerCleanupResult {
  model::TopologyBlock topology;
  std::optional<RingInfo> ring_slot;
};

// Removes atropisomer stereo from axes whose ends are not both sp2 or that
// lie in a ring of fewer than eight atoms, and moves stereo-group atoms at
// the ends of the remaining axes onto the axes. Makes sure the ring slot
// holds SSSR or better rings once an axis is seen. Failures are reported as
// Atropisomers or Rings errors with stage CleanupAtropisomers.
std::expected<AtropisomerCleanupResult, errors::SanitizeError> cleanup_atropisomers(
    model::TopologyBlock topology, const std::vector<model::Hybridization>& hybridization,
    std::optional<RingInfo> ring_slot);

// Removes tetrahedral tags from atoms that are not sp3, removes
// non-tetrahedral tags whose atom has too few or too many ligands, resets
// permutation numbers out of range to 0 (with "_chiralPermutation" = "0"),
// and prunes the stereo groups when a tetrahedral tag went.
std::expected<model::TopologyBlock, errors::StereoGeometryError> cleanup_chirality(
    model::TopologyBlock topology, const ValenceRows& valences);
// The same on the caller's topology; on failure it may be left half cleaned.
std::expected<void, errors::StereoGeometryError> cleanup_chirality_in_place(
    model::TopologyBlock& topology, const ValenceRows& valences);

}  // namespace tarvex::core

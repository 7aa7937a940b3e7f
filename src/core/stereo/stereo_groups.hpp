// Keeping enhanced-stereo groups in step with the stereo that remains, and
// fresh symmetrized ring information for the perception steps.
#pragma once

#include <expected>

#include "core/rings/ring_info.hpp"
#include "errors/ring_errors.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Drops from every stereo group the atoms whose chiral tag is Unspecified and
// the bonds that no longer carry atropisomer stereo. A group left with no
// atom disappears (even when bonds remain); a shrunken group keeps its read
// id; untouched groups, empty ones included, stay as they are. Fails only on
// a repeated member, leaving the groups unchanged.
std::expected<void, model::StereoGroupMemberError> prune_stereo_groups(
    model::TopologyBlock& topology);

// A new ring information holding the symmetrized SSSR of the topology.
// `include_dative` makes dative bonds ring edges (callers pass false).
std::expected<RingInfo, errors::RingInfoError> new_symm_sssr_ring_info(
    const model::TopologyBlock& topology, bool include_dative);

}  // namespace tarvex::core

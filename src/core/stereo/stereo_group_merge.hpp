// Merging the enhanced-stereo group mentions of a CX extension into a
// molecule's stereo groups. A mention names a kind (absolute, or, and), a
// group number and member atoms; mentions of the same kind and number add
// their atoms to one group. The caller keeps one key per group beside the
// group list (kind + 10 x number) to find a group again.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "errors/property_errors.hpp"
#include "model/groups.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {

// Nothing to do for an empty mention; otherwise the new group list (the
// given one is only read; `keys` gains the key of a new group). A stored
// "_sgTracker" value (`tracker`) fails, as does a key list out of step with
// the groups, or an atom listed twice in a group.
std::expected<std::optional<std::vector<model::StereoGroup>>, errors::StereoGroupTrackerError>
merge_into_stereo_group(const std::vector<model::StereoGroup>& groups,
                        std::vector<std::uint32_t>& keys, const model::PropertyValue* tracker,
                        std::uint8_t kind, std::uint32_t group_number,
                        std::vector<model::AtomId> members);

}  // namespace tarvex::core

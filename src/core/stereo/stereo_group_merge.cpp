/*
 * Adds one group mention to a copy of the stereo groups, extending the group with the same kind
 * and number or appending a new one. The caller's keys run parallel to the groups, so a key's
 * position is its group's position. Since a new key is written straight into the caller's list,
 * the caller has to adopt the returned groups before the next call, or the size check fails.
 */
#include "core/stereo/stereo_group_merge.hpp"

#include <algorithm>

namespace tarvex::core {

std::expected<std::optional<std::vector<model::StereoGroup>>, errors::StereoGroupTrackerError>
merge_into_stereo_group(const std::vector<model::StereoGroup>& groups,
                        std::vector<std::uint32_t>& keys, const model::PropertyValue* tracker,
                        std::uint8_t kind, std::uint32_t group_number,
                        std::vector<model::AtomId> members) {
  using errors::StereoGroupTrackerError;
  if (members.empty()) return std::nullopt;
  if (tracker != nullptr) {
    return std::unexpected(StereoGroupTrackerError::TrackerPropertyType{tracker->kind()});
  }
  std::vector<model::StereoGroup> merged = groups;
  if (keys.size() != merged.size()) {
    return std::unexpected(StereoGroupTrackerError::TrackerCount{merged.size(), keys.size()});
  }
  // Kind 2 with number 3 gives 32. Pairs stay distinct while the kind is below 10 and the sum fits
  // 32 bits.
  const std::uint32_t key = static_cast<std::uint32_t>(kind) + 10u * group_number;
  const auto found = std::ranges::find(keys, key);
  if (found != keys.end()) {
    model::StereoGroup& stored = merged[static_cast<std::size_t>(found - keys.begin())];
    std::vector<model::AtomId> atoms = stored.atoms;
    atoms.insert(atoms.end(), members.begin(), members.end());
    // Rebuilding the whole group, not just appending, lets a repeated atom be reported.
    auto rebuilt = model::new_stereo_group(stored.kind, std::move(atoms), {});
    if (!rebuilt) return std::unexpected(StereoGroupTrackerError::StereoGroup{std::move(rebuilt.error())});
    rebuilt->id = group_number;
    stored = std::move(*rebuilt);
    return merged;
  }
  auto created =
      model::new_stereo_group(static_cast<model::StereoGroupKind>(kind), std::move(members), {});
  if (!created) return std::unexpected(StereoGroupTrackerError::StereoGroup{std::move(created.error())});
  created->id = group_number;
  merged.push_back(std::move(*created));
  // Pushed only after the group was built, so a failed call leaves the keys unchanged.
  keys.push_back(key);
  return merged;
}

}  // namespace tarvex::core

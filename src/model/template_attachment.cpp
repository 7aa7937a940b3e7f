/*
 * Builds an attachment order in one pass over the entries, with two maps that remember where each
 * target and label was first seen.
 */
#include "model/template_attachment.hpp"

#include <string_view>
#include <unordered_map>

namespace tarvex::model {

std::expected<TemplateAttachmentOrder, TemplateAttachmentOrderError>
template_attachment_order_from_entries(std::vector<TemplateAttachment> entries) {
  if (entries.empty()) return std::unexpected(TemplateAttachmentOrderError::Empty{});
  std::unordered_map<AtomId, std::uint64_t> targets;
  // The keys are views into the labels in entries, so entries must not change during the loop; the
  // move comes after it.
  std::unordered_map<std::string_view, std::uint64_t> labels;
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    const TemplateAttachment& entry = entries[i];
    if (const auto [at, added] = targets.emplace(entry.target, i); !added) {
      return std::unexpected(
          TemplateAttachmentOrderError::DuplicateTarget{at->second, i, entry.target});
    }
    if (const auto [at, added] = labels.emplace(entry.label, i); !added) {
      return std::unexpected(
          TemplateAttachmentOrderError::DuplicateLabel{at->second, i, entry.label});
    }
  }
  return TemplateAttachmentOrder{std::move(entries)};
}

}  // namespace tarvex::model

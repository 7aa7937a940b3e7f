// Building a template attachment order from (target, label) entries read
// back from storage.
#pragma once

#include <expected>
#include <vector>

#include "model/atom.hpp"
#include "model/errors.hpp"

namespace tarvex::model {

// The order over `entries`, or the first fault in entry order: an empty list;
// an entry whose target an earlier entry has; an entry whose label an earlier
// entry has (the target is checked first). Targets are not checked against
// any atom count here.
std::expected<TemplateAttachmentOrder, TemplateAttachmentOrderError>
template_attachment_order_from_entries(std::vector<TemplateAttachment> entries);

}  // namespace tarvex::model

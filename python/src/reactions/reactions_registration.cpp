#include "python/src/reactions/reactions_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kReactionRows[] = {
    enum_like_class(EnumLike::ReactionRole),
    enum_like_class(EnumLike::ReactionValidationSeverity),
    enum_like_class(EnumLike::ReactionValidationIssueKind),
    pending_class("ReactionCoordinateSelection"),
    pending_class("ReactionParseParams"),
    pending_class("ReactionValidationParams"),
    pending_class("ReactionSingleRunParams"),
    pending_class("ReactionRunParams"),
    pending_class("ReactionApplyParams"),
    pending_class("ReactionTemplateRemovalParams"),
    pending_class("ReactionWriteParams"),
    pending_class("Reaction"),
    pending_class("ReactionTemplateRemoval"),
    pending_class("ReactionApplyResult"),
    pending_class("ReactionValidationReport"),
    pending_class("ReactionValidationIssue"),
    exception_item("ReactionModelError"),
    exception_item("ReactionParseError"),
    exception_item("ReactionRunError"),
    exception_item("ReactionApplyError"),
    exception_item("ReactionProductError"),
    exception_item("ReactionWriteError"),
    exception_item("ReactionValidationError"),
    exception_item("ReactionInitializationError"),
    pending_function("parse_smirks"),
    pending_function("parse_smirks_with_params"),
};

}  // namespace

RegistrationRows reaction_rows() { return kReactionRows; }

}  // namespace tarvex::py

#include "python/src/align/align_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kAlignmentRows[] = {
    exception_item("AlignmentError"),
    pending_class("AlignmentAtomMap"),
    pending_class("AlignmentParameters"),
    pending_class("BestAlignmentParameters"),
    pending_class("AllConformerRmsdParameters"),
    pending_class("CoordinateRmsdParameters"),
    pending_class("ConformerAlignmentParameters"),
    pending_class("AlignmentTransform"),
    pending_class("AlignmentResult"),
    pending_class("ConformerRmsd"),
    pending_class("ConformerAlignmentReport"),
};

}  // namespace

RegistrationRows alignment_rows() { return kAlignmentRows; }

}  // namespace tarvex::py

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

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kAlignment[] = {
    {"ConformerNotFound", "id"},
    {"ProbeAtomOutOfRange", "index atom_count"},
    {"ReferenceAtomOutOfRange", "index atom_count"},
    {"WeightCountMismatch", "map_len weight_len"},
    {"NonPositiveWeight", "index"},
    {"TerminalGroupSymmetrization", "message"},
    {"NumericalPrecondition", "message"},
};

constexpr ConverterSpec kAlignExceptionRows[] = {
    {"GeometryTransformError TransformError", "TransformError", "", kMessageAndCause, true,
     kNoRules},
    {"AlignmentError", "AlignmentError", "alignment", kCauseLast, false, kAlignment},
};

}  // namespace

ConverterRows align_exception_rows() { return kAlignExceptionRows; }

}  // namespace tarvex::py

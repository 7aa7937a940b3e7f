// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/align/align_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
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

// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/batch/batch_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kBatchImage[] = {
    {"InvalidFormat", "format"},
};

constexpr ConverterSpec kBatchExceptionRows[] = {
    {"BatchValidationError", "BatchValidationError", "batch", kSharedFirst, true, kNoRules,
     &convert::make_batch_validation_error},
    {"BatchImageError", "BatchImageError", "batch", kSharedFirst, true, kBatchImage},
    {"BatchRecordError", "ValueError", "batch", kSharedFirst, true, kNoRules,
     &convert::make_batch_record_error},
};

}  // namespace

ConverterRows batch_exception_rows() { return kBatchExceptionRows; }

}  // namespace tarvex::py

// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/descriptors/descriptors_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kDescriptorsExceptionRows[] = {
    {"DescriptorReadError", "DescriptorReadError", "descriptors", kSharedFirst, false, kNoRules,
     &convert::make_descriptor_error},
};

}  // namespace

ConverterRows descriptors_exception_rows() { return kDescriptorsExceptionRows; }

}  // namespace tarvex::py

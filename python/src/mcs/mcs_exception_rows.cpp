// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/mcs/mcs_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kMcsExceptionRows[] = {
    {"McsError", "McsError", "mcs", kSharedFirst, false, kNoRules},
};

}  // namespace

ConverterRows mcs_exception_rows() { return kMcsExceptionRows; }

}  // namespace tarvex::py

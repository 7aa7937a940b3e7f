// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/depict/depict_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kDepictExceptionRows[] = {
    {"Coordinate2DError", "Coordinate2DError", "", kMessageAndCause, true, kNoRules},
    {"Coordinate2DTemplateError", "Coordinate2DTemplateError", "", kMessageAndCause, true,
     kNoRules},
    {"Coordinate2DLayoutError", "Coordinate2DLayoutError", "", kMessageAndCause, true, kNoRules},
};

}  // namespace

ConverterRows depict_exception_rows() { return kDepictExceptionRows; }

}  // namespace tarvex::py

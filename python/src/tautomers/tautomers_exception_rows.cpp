// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/tautomers/tautomers_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kTautomersExceptionRows[] = {
    {"TautomerCatalogError", "TautomerCatalogError", "tautomer_catalog", kSharedFirst, false,
     kNoRules},
    {"TautomerError TautomerRunError", "TautomerRunError", "tautomer", kSharedFirst, false,
     kNoRules},
};

}  // namespace

ConverterRows tautomers_exception_rows() { return kTautomersExceptionRows; }

}  // namespace tarvex::py

// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/inchi/inchi_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kInchiExceptionRows[] = {
    {"InchiError", "InchiError", "inchi", kCauseLast, false, kNoRules, &convert::make_inchi_error},
};

}  // namespace

ConverterRows inchi_exception_rows() { return kInchiExceptionRows; }

}  // namespace tarvex::py

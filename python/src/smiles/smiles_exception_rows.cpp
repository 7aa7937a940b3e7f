// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/smiles/smiles_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kSmilesExceptionRows[] = {
    {"SmilesMoleculeError SmilesError", "SmilesError", "smiles", kSharedFirst, true, kNoRules},
    {"SmilesWriteError", "SmilesWriteError", "smiles", kSharedFirst, true, kNoRules},
    {"SmilesStereoError", "SmilesStereoError", "", kMessageAndCause, true, kNoRules},
};

}  // namespace

ConverterRows smiles_exception_rows() { return kSmilesExceptionRows; }

}  // namespace tarvex::py

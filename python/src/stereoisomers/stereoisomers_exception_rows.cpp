// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/stereoisomers/stereoisomers_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kEnumeration[] = {
    {"InvalidFlipperAtom", "atom"},
    {"InvalidFlipperBond", "bond"},
    {"RandomBitsSource", "bit_count message"},
};

constexpr ConverterSpec kStereoisomersExceptionRows[] = {
    {"EnumerationError StereoisomerError", "EnumerationError", "stereoisomers", kSharedFirst, true,
     kEnumeration},
};

}  // namespace

ConverterRows stereoisomers_exception_rows() { return kStereoisomersExceptionRows; }

}  // namespace tarvex::py

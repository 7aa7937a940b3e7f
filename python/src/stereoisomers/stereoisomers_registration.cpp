#include "python/src/stereoisomers/stereoisomers_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kStereoisomerRows[] = {
    pending_class("StereoisomerOptions"),
    pending_class("StereoisomerRandomSource"),
    pending_class("StereoisomerIterator"),
    exception_item("EnumerationError"),
    exception_item("EnumerationRunError"),
};

}  // namespace

RegistrationRows stereoisomer_rows() { return kStereoisomerRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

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

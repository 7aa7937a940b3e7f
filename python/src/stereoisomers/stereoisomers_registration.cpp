/*
 * Keeps two static tables and hands them out through accessors: the classes and exceptions that
 * stereoisomer enumeration adds to the module, and the mapping from its library error to a Python
 * exception. Class rows carry the address of a cell function instead of calling it, so building
 * the table creates no class.
 */
#include "python/src/stereoisomers/stereoisomers_registration.hpp"

#include "python/src/stereoisomers/stereoisomers_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kStereoisomerRows[] = {
    class_item("StereoisomerOptions", &stereoisomer_options_cell),
    class_item("StereoisomerRandomSource", &stereoisomer_random_source_cell),
    class_item("StereoisomerIterator", &stereoisomer_iterator_cell),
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

// Attribute names are separated by spaces: RandomBitsSource sets two, bit_count and message, while
// the flipper variants set one each.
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

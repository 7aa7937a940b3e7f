/*
 * Supplies the registration rows for pickling, one exception and one module function, and the rows
 * that turn archive errors into that exception. Both are constant tables with static storage,
 * returned by accessor functions.
 */
#include "python/src/archive/archive_registration.hpp"

#include "python/src/archive/archive_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kPickleRows[] = {
    exception_item("PickleError"),
    module_function(&molecule_from_binary_function_def),
};

}  // namespace

RegistrationRows pickle_rows() { return kPickleRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Attribute names are split at spaces: UnsupportedArchiveVersion sets major and minor, while
// InvalidArchive sets just message.
constexpr VariantRule kPickle[] = {
    {"UnsupportedVersion", "version"},
    {"UnsupportedArchiveVersion", "major minor"},
    {"UnsupportedSectionVersion", "section version"},
    {"InvalidArchive", "message"},
    {"MissingRequiredSection", "section"},
    {"DuplicateSection", "section"},
    {"UnknownRequiredSection", "section"},
    {"DataLengthMismatch", "expected actual"},
    {"InvalidEnumValue", "value type_name"},
    {"InvalidMolecule", "message"},
    {"TooManyAtoms", "count"},
    {"TooManyBonds", "count"},
    {"StringTooLong", "count"},
};

// Three library error types share this single row, so they all reach Python as PickleError under
// the domain "serialization" and use the same variant rules.
constexpr ConverterSpec kArchiveExceptionRows[] = {
    {"ArchiveError MoleculeArchiveError PickleError", "PickleError", "serialization", kSharedFirst,
     false, kPickle},
};

}  // namespace

ConverterRows archive_exception_rows() { return kArchiveExceptionRows; }

}  // namespace tarvex::py

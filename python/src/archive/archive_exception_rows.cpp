// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/archive/archive_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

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

constexpr ConverterSpec kArchiveExceptionRows[] = {
    {"ArchiveError MoleculeArchiveError PickleError", "PickleError", "serialization", kSharedFirst,
     false, kPickle},
};

}  // namespace

ConverterRows archive_exception_rows() { return kArchiveExceptionRows; }

}  // namespace tarvex::py

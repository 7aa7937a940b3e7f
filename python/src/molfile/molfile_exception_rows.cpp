// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/molfile/molfile_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kSdf[] = {
    {"WrongGraphKind", "expected actual"},
};

constexpr ConverterSpec kMolfileExceptionRows[] = {
    {"MolfileReadError SdfReadError", "SdfReadError", "", kMessageAndCause, true, kNoRules},
    {"Mol2ReadError", "Mol2ReadError", "", kMessageAndCause, true, kNoRules},
    {"Mol2PostError", "Mol2PostError", "", kMessageAndCause, true, kNoRules},
    {"XyzReadError", "XyzReadError", "", kMessageAndCause, true, kNoRules},
    {"XyzWriteError", "XyzWriteError", "", kMessageAndCause, true, kNoRules},
    {"MolWriteError", "MolWriteError", "", kMessageAndCause, true, kNoRules},
    {"SdfError SdfFileError", "SdfError", "io", kSharedFirst, false, kSdf},
    {"MolecularFileError MolecularIoError", "MolecularIoError", "io", kSharedFirst, false, kNoRules,
     &convert::make_molecular_io_error},
};

}  // namespace

ConverterRows molfile_exception_rows() { return kMolfileExceptionRows; }

}  // namespace tarvex::py

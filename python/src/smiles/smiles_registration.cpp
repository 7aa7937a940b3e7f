/*
 * Holds the constant registration tables of the SMILES and CX-SMILES classes and errors, plus the
 * rows that map library errors to Python exceptions. Each accessor at the end of its section hands
 * out one table. The tables have static storage, so what the accessors return can refer to them
 * for the whole run.
 */
#include "python/src/smiles/smiles_registration.hpp"

#include "python/src/smiles/smiles_binding.hpp"

namespace tarvex::py {
namespace {

// Rows carry the address of a cell function, not the cell itself, so the table stays a constant
// expression and building it creates no class.
constexpr RegistrationItem kSmilesParamsRows[] = {
    class_item("SmilesParseParams", &smiles_parse_params_cell),
    class_item("SmilesWriteParams", &smiles_write_params_cell),
};

constexpr RegistrationItem kSmilesErrorRows[] = {
    exception_item("SmilesError"),
    exception_item("SmilesWriteError"),
};

constexpr RegistrationItem kCxSmilesRows[] = {
    class_item("CxSmilesFields", &cx_smiles_fields_cell),
    class_item("CxCoordinateSelection", &cx_coordinate_selection_cell),
    class_item("CxSmilesWriteParams", &cx_smiles_write_params_cell),
    class_item("RandomSmilesWriteParams", &random_smiles_write_params_cell),
    class_item("FragmentSmilesWriteParams", &fragment_smiles_write_params_cell),
    class_item("FragmentCxSmilesWriteParams", &fragment_cx_smiles_write_params_cell),
};

}  // namespace

RegistrationRows smiles_params_rows() { return kSmilesParamsRows; }
RegistrationRows smiles_error_rows() { return kSmilesErrorRows; }
RegistrationRows cx_smiles_rows() { return kCxSmilesRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// The first string may list several library error types separated by a space: SmilesMoleculeError
// and SmilesError both surface as the Python class SmilesError.
constexpr ConverterSpec kSmilesExceptionRows[] = {
    {"SmilesMoleculeError SmilesError", "SmilesError", "smiles", kSharedFirst, true, kNoRules},
    {"SmilesWriteError", "SmilesWriteError", "smiles", kSharedFirst, true, kNoRules},
    {"SmilesStereoError", "SmilesStereoError", "", kMessageAndCause, true, kNoRules},
};

}  // namespace

ConverterRows smiles_exception_rows() { return kSmilesExceptionRows; }

}  // namespace tarvex::py

/*
 * Keeps two constant tables, one of module members and one of exception conversions, and returns
 * each through a small accessor. Class rows carry the address of a cell function instead of a type
 * object, so reading the table creates no Python type.
 */
#include "python/src/mcs/mcs_registration.hpp"

#include "python/src/mcs/mcs_classes.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kMcsRows[] = {
    enum_like_class(EnumLike::McsAtomComparator),
    enum_like_class(EnumLike::McsBondComparator),
    class_item("McsAtomCompareParameters", &mcs_atom_compare_parameters_cell),
    class_item("McsBondCompareParameters", &mcs_bond_compare_parameters_cell),
    class_item("McsParameters", &mcs_parameters_cell),
    class_item("McsResult", &mcs_result_cell),
    exception_item("McsError"),
    module_function(&kMaximumCommonSubstructureFunction),
    module_function(&kMaximumCommonSubstructureWithParamsFunction),
};

}  // namespace

RegistrationRows mcs_rows() { return kMcsRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// The empty rule list means that no variant of this error type gets rules of its own; the one row
// covers them all.
constexpr ConverterSpec kMcsExceptionRows[] = {
    {"McsError", "McsError", "mcs", kSharedFirst, false, kNoRules},
};

}  // namespace

ConverterRows mcs_exception_rows() { return kMcsExceptionRows; }

}  // namespace tarvex::py

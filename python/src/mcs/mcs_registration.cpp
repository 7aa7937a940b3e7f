#include "python/src/mcs/mcs_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kMcsRows[] = {
    enum_like_class(EnumLike::McsAtomComparator),
    enum_like_class(EnumLike::McsBondComparator),
    pending_class("McsAtomCompareParameters"),
    pending_class("McsBondCompareParameters"),
    pending_class("McsParameters"),
    pending_class("McsResult"),
    exception_item("McsError"),
    pending_function("maximum_common_substructure"),
    pending_function("maximum_common_substructure_with_params"),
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

constexpr ConverterSpec kMcsExceptionRows[] = {
    {"McsError", "McsError", "mcs", kSharedFirst, false, kNoRules},
};

}  // namespace

ConverterRows mcs_exception_rows() { return kMcsExceptionRows; }

}  // namespace tarvex::py

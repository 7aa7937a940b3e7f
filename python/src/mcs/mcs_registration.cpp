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

}  // namespace tarvex::py

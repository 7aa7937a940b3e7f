/*
 * Fixed tables tell the module which classes and exceptions this folder adds and how its read
 * error is converted to a Python exception. Each table sits in an unnamed namespace and leaves
 * through a small function that does no work beyond handing it over, so other code depends on
 * those functions and not on the arrays.
 */
#include "python/src/descriptors/descriptors_registration.hpp"

#include "python/src/descriptors/descriptor_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kRotatableBondsOptionsRows[] = {
    enum_like_class(EnumLike::RotatableBondsOptions),
};

// The cell function is stored by address and not called here, which lets the table be a
// compile-time constant.
constexpr RegistrationItem kCrippenTotalsRows[] = {
    class_item("CrippenTotals", &crippen_totals_cell),
};

constexpr RegistrationItem kLabuteAsaContributionsRows[] = {
    class_item("LabuteAsaContributions", &labute_asa_contributions_cell),
};

constexpr RegistrationItem kDescriptorErrorRows[] = {
    exception_item("DescriptorReadError"),
    exception_item("DescriptorError"),
};

}  // namespace

// The arrays have static storage, so a view of them stays valid after the call.
RegistrationRows rotatable_bonds_options_rows() { return kRotatableBondsOptionsRows; }
RegistrationRows crippen_totals_rows() { return kCrippenTotalsRows; }
RegistrationRows labute_asa_contributions_rows() { return kLabuteAsaContributionsRows; }
RegistrationRows descriptor_error_rows() { return kDescriptorErrorRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kDescriptorsExceptionRows[] = {
    {"DescriptorReadError", "DescriptorReadError", "descriptors", kSharedFirst, false, kNoRules,
     &convert::make_descriptor_error},
};

}  // namespace

ConverterRows descriptors_exception_rows() { return kDescriptorsExceptionRows; }

}  // namespace tarvex::py

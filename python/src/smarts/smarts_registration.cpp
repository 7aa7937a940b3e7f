/*
 * Ties the name SmartsWriteParams to the function that supplies its type cell, as a one-row table
 * for module registration.
 */
#include "python/src/smarts/smarts_registration.hpp"

#include "python/src/smarts/smarts_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kSmartsWriteParamsRows[] = {
    class_item("SmartsWriteParams", &smarts_write_params_cell),
};

}  // namespace

RegistrationRows smarts_write_params_rows() { return kSmartsWriteParamsRows; }

}  // namespace tarvex::py

// The registration rows of the descriptor result classes and errors; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows rotatable_bonds_options_rows();
RegistrationRows crippen_totals_rows();
RegistrationRows labute_asa_contributions_rows();
RegistrationRows descriptor_error_rows();

// The folder's rows of the exception table.
ConverterRows descriptors_exception_rows();

}  // namespace tarvex::py

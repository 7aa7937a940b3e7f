// The registration rows of the molecule value and the chemistry parameter classes of its methods; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows molecule_class_rows();
RegistrationRows valence_rows();
RegistrationRows chemistry_params_rows();
RegistrationRows molecule_builder_rows();

// The folder's rows of the exception table.
ConverterRows ops_exception_rows();

}  // namespace tarvex::py

// The registration rows of the SMILES and CX-SMILES parameter classes and errors; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows smiles_params_rows();
RegistrationRows smiles_error_rows();
RegistrationRows cx_smiles_rows();

// The folder's rows of the exception table.
ConverterRows smiles_exception_rows();

}  // namespace tarvex::py

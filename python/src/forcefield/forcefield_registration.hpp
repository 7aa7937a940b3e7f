// The registration rows of MMFF, UFF and persistent force fields;
// module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows mmff_rows();
RegistrationRows uff_rows();
RegistrationRows persistent_forcefield_rows();

// The folder's rows of the exception table.
ConverterRows forcefield_exception_rows();

}  // namespace tarvex::py

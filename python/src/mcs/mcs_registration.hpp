// The registration rows of maximum common substructure; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows mcs_rows();

// The folder's rows of the exception table.
ConverterRows mcs_exception_rows();

}  // namespace tarvex::py

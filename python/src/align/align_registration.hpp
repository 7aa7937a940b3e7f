// The registration rows of alignment: its classes and exception; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows alignment_rows();

// The folder's rows of the exception table.
ConverterRows align_exception_rows();

}  // namespace tarvex::py

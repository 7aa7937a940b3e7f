// The registration rows of stereoisomer enumeration; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows stereoisomer_rows();

// The folder's rows of the exception table.
ConverterRows stereoisomers_exception_rows();

}  // namespace tarvex::py

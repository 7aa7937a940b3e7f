// The registration rows of InChI; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows inchi_rows();

// The folder's rows of the exception table.
ConverterRows inchi_exception_rows();

}  // namespace tarvex::py

// The registration rows of the binary archive and pickling; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows pickle_rows();

// The folder's rows of the exception table.
ConverterRows archive_exception_rows();

}  // namespace tarvex::py

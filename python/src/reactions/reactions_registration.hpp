// The registration rows of reactions (placeholders until the domain is built); module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows reaction_rows();

// The folder's rows of the exception table.
ConverterRows reactions_exception_rows();

}  // namespace tarvex::py

// The registration rows of the binary archive and pickling; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows pickle_rows();

}  // namespace tarvex::py

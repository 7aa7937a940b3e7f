// The registration rows of the SMARTS writer parameters; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows smarts_write_params_rows();

}  // namespace tarvex::py

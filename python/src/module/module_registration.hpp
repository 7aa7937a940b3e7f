// The registration rows of the module's own rows: version() and the configuration projection; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows version_rows();
RegistrationRows configuration_projection_rows();

}  // namespace tarvex::py

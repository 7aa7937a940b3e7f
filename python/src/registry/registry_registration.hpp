// The registration rows of the operation contract tables; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows binding_contract_rows();

}  // namespace tarvex::py

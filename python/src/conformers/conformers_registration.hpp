// The registration rows of conformer embedding; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows embedding_rows();

}  // namespace tarvex::py

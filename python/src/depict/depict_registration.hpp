// The registration rows of the 2D coordinate parameters; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows coordinate_2d_params_rows();

// The folder's rows of the exception table.
ConverterRows depict_exception_rows();

}  // namespace tarvex::py

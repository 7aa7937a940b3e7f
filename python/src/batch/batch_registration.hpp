// The registration rows of molecule batches (placeholders until the domain is built), beside the SD dataset rows of molfile; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows batch_image_error_rows();
RegistrationRows batch_result_rows();
RegistrationRows batch_error_mode_rows();
RegistrationRows batch_params_rows();
RegistrationRows batch_fingerprint_rows();

// The folder's rows of the exception table.
ConverterRows batch_exception_rows();

}  // namespace tarvex::py

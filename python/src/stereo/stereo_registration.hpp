// The registration rows of CIP label options, potential stereo and stereo
// queries (placeholders where the domain is not built yet);
// module/registration.cpp orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows potential_stereo_rows();
RegistrationRows stereo_query_rows();
RegistrationRows cip_label_options_rows();

// The folder's rows of the exception table.
ConverterRows stereo_exception_rows();

}  // namespace tarvex::py

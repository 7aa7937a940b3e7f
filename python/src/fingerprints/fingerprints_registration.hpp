// The registration rows of the fingerprint classes, their errors and the query fingerprint functions; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows fingerprint_generator_rows();
RegistrationRows fingerprint_value_rows();
RegistrationRows fingerprint_error_rows();
RegistrationRows path_score_rows();
RegistrationRows maccs_rows();
RegistrationRows layered_fingerprint_rows();
RegistrationRows avalon_rows();
RegistrationRows pattern_fingerprint_rows();
RegistrationRows topological_fingerprint_rows();
RegistrationRows molecular_hash_error_rows();

// The folder's rows of the exception table.
ConverterRows fingerprints_exception_rows();

}  // namespace tarvex::py

// The registration rows of MOL, SD, mol2 and XYZ files; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows sdf_read_rows();
RegistrationRows sdf_record_rows();
RegistrationRows sdf_record_metadata_rows();
RegistrationRows sdf_dataset_rows();
RegistrationRows molfile_io_rows();
RegistrationRows sdf_record_stream_rows();

// The folder's rows of the exception table.
ConverterRows molfile_exception_rows();

}  // namespace tarvex::py

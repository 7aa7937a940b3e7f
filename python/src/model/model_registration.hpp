// The registration rows of the views of the molecule model: elements, atoms and bonds, groups, blocks, properties; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows element_rows();
RegistrationRows conformer_3d_rows();
RegistrationRows atom_and_bond_rows();
RegistrationRows atom_and_bond_tail_rows();
RegistrationRows stereo_group_and_sgroup_rows();
RegistrationRows coordinate_block_rows();
RegistrationRows coordinate_input_rows();
RegistrationRows property_rows();

// The folder's rows of the exception table.
ConverterRows model_exception_rows();

}  // namespace tarvex::py

// The registration rows of residues and biomolecular structures (placeholders until the domain is built); module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows residue_rows();
RegistrationRows bio_rows();
RegistrationRows bio_crystal_rows();

// BioMmcifWriteParams (mmcif_write_params.cpp).
ClassTypeCell& bio_mmcif_write_params_cell();

// The folder's rows of the exception table.
ConverterRows bio_exception_rows();

}  // namespace tarvex::py

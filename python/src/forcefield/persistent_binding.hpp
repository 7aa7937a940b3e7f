// The persistent force field in the Python module: MolecularForceField, the
// owned evaluator a Molecule builds for one stored conformer, with the
// minimisation settings, outcome and energy-and-gradient classes it takes
// and returns, and the Molecule methods that build it.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& mmff_force_field_params_cell();
ClassTypeCell& uff_force_field_params_cell();
ClassTypeCell& force_field_minimize_params_cell();
ClassTypeCell& force_field_energy_gradient_cell();
ClassTypeCell& force_field_minimize_outcome_cell();
ClassTypeCell& molecular_force_field_cell();

// Molecule.mmff_force_field and Molecule.uff_force_field with their
// `_with_params` twins, one row each for the MMFF and UFF method tables of
// Molecule.
PyMethodDef molecule_mmff_force_field_method();
PyMethodDef molecule_mmff_force_field_with_params_method();
PyMethodDef molecule_uff_force_field_method();
PyMethodDef molecule_uff_force_field_with_params_method();

// Gives ForceFieldError, MmffForceFieldError and UffForceFieldError their
// read-only context properties.
int install_persistent_error_properties(PyObject* module);

}  // namespace tarvex::py

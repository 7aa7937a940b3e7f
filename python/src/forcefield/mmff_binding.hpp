// The MMFF side of the force-field domain in the Python module: the
// parameter classes of MMFF typing, evaluation and minimisation, the result
// classes that carry types, charges, energies and minimised molecules back,
// and the MMFF methods of Molecule.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& mmff_properties_params_cell();
ClassTypeCell& mmff_evaluation_params_cell();
ClassTypeCell& mmff_optimization_params_cell();
ClassTypeCell& mmff_conformer_optimization_params_cell();
ClassTypeCell& mmff_atom_properties_cell();
ClassTypeCell& mmff_properties_cell();
ClassTypeCell& mmff_energy_gradient_cell();
ClassTypeCell& mmff_optimize_molecule_result_cell();
ClassTypeCell& mmff_optimize_molecule_conf_result_cell();
ClassTypeCell& mmff_optimize_molecule_confs_result_cell();

}  // namespace tarvex::py

// The UFF side of the force-field domain in the Python module: the
// parameter classes of UFF evaluation and minimisation, the result classes
// that carry energies, gradients and minimised molecules back, the error
// kind of a UFF optimisation failure, and the UFF methods of Molecule.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& uff_evaluation_params_cell();
ClassTypeCell& uff_optimization_params_cell();
ClassTypeCell& uff_conformer_optimization_params_cell();
ClassTypeCell& uff_energy_gradient_cell();
ClassTypeCell& uff_optimization_result_cell();
ClassTypeCell& uff_conformer_result_cell();
ClassTypeCell& uff_conformer_optimization_result_cell();
ClassTypeCell& uff_optimization_error_kind_cell();

}  // namespace tarvex::py

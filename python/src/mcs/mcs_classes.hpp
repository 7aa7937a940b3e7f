// The maximum-common-substructure domain of the Python module: the settings
// classes McsAtomCompareParameters, McsBondCompareParameters and
// McsParameters, the result McsResult, and the module functions
// maximum_common_substructure and maximum_common_substructure_with_params
// (mcs_binding.cpp).
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& mcs_atom_compare_parameters_cell();
ClassTypeCell& mcs_bond_compare_parameters_cell();
ClassTypeCell& mcs_parameters_cell();
ClassTypeCell& mcs_result_cell();

extern ModuleFunctionDef kMaximumCommonSubstructureFunction;
extern ModuleFunctionDef kMaximumCommonSubstructureWithParamsFunction;

}  // namespace tarvex::py

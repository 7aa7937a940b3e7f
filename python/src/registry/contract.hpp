// The Python face of the operation contract tables: read-only views of the
// static operation, feature and matrix records, and the module functions
// that look them up. Nothing here runs an operation or grants access to a
// molecule; no class can be instantiated from Python.
//
// The binding-contract registration step adds, in order, the classes
// FeatureSpec, FeatureSpecIter, MoleculeOpSpec, SupportMatrixEntry,
// OperationInvariantEntry, ParityMatrixEntry, FunctionStatus and the
// enum-like ParityPolicy, then the functions below in declaration order.
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& feature_spec_cell();
ClassTypeCell& feature_spec_iter_cell();
ClassTypeCell& molecule_op_spec_cell();
ClassTypeCell& support_matrix_entry_cell();
ClassTypeCell& operation_invariant_entry_cell();
ClassTypeCell& parity_matrix_entry_cell();
ClassTypeCell& function_status_cell();

extern ModuleFunctionDef feature_specs_function;
extern ModuleFunctionDef feature_spec_function;
extern ModuleFunctionDef operation_specs_function;
extern ModuleFunctionDef operation_spec_function;
extern ModuleFunctionDef support_matrix_function;
extern ModuleFunctionDef operation_invariant_matrix_function;
extern ModuleFunctionDef parity_matrix_function;
extern ModuleFunctionDef operation_invariant_function;
extern ModuleFunctionDef operation_parity_function;

}  // namespace tarvex::py

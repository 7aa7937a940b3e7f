/*
 * Keeps one constant table of rows and hands it out as a span, so a caller gets a view of static
 * storage and nothing is copied. Class rows carry the address of a cell function rather than a
 * cell, which lets the table be constexpr and leaves the type cells untouched while it is built.
 * The class and enum-like rows stand ahead of the function rows, and that order is the
 * registration order.
 */
#include "python/src/registry/registry_registration.hpp"

#include "python/src/registry/contract.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kBindingContractRows[] = {
    class_item("FeatureSpec", &feature_spec_cell),
    class_item("FeatureSpecIter", &feature_spec_iter_cell),
    class_item("MoleculeOpSpec", &molecule_op_spec_cell),
    class_item("SupportMatrixEntry", &support_matrix_entry_cell),
    class_item("OperationInvariantEntry", &operation_invariant_entry_cell),
    class_item("ParityMatrixEntry", &parity_matrix_entry_cell),
    class_item("FunctionStatus", &function_status_cell),
    enum_like_class(EnumLike::ParityPolicy),
    module_function(&feature_specs_function),
    module_function(&feature_spec_function),
    module_function(&operation_specs_function),
    module_function(&operation_spec_function),
    module_function(&support_matrix_function),
    module_function(&operation_invariant_matrix_function),
    module_function(&parity_matrix_function),
    module_function(&operation_invariant_function),
    module_function(&operation_parity_function),
};

}  // namespace

RegistrationRows binding_contract_rows() { return kBindingContractRows; }

}  // namespace tarvex::py

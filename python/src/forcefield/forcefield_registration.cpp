/*
 * Lists, in three constant tables, the Python classes, enums and exceptions of the MMFF, UFF and
 * persistent force fields, and hands the tables out as rows for the module's registration to work
 * through. A class row pairs a Python name with the function that returns its type cell, an
 * exception row gives only a name, and an action row gives a function to run. Two actions add
 * attributes to exception classes. A further table pairs library error types with the exceptions
 * they become.
 */
#include "python/src/forcefield/forcefield_registration.hpp"

#include "python/src/forcefield/mmff_binding.hpp"
#include "python/src/forcefield/persistent_binding.hpp"
#include "python/src/forcefield/uff_binding.hpp"

namespace tarvex::py {
namespace {

// Gives UffParameterError and UffOptimizationError a public `kind` that is tied to the `_kind`
// attribute. It stops at the first failure; if the second class fails, the first keeps its
// accessor, as nothing is undone.
int install_uff_error_accessors(PyObject*) {
  static constexpr ErrorAccessor kUffErrorKind[] = {{"kind", "_kind"}};
  if (install_accessors_on_exception("UffParameterError", kUffErrorKind) < 0) return -1;
  return install_accessors_on_exception("UffOptimizationError", kUffErrorKind);
}

// The cell functions are named here, not called, so the table can be a compile-time constant and
// no Python type is created by building it.
constexpr RegistrationItem kMmffRows[] = {
    enum_like_class(EnumLike::MmffVariant),
    class_item("MmffAtomProperties", &mmff_atom_properties_cell),
    class_item("MmffEvaluationParams", &mmff_evaluation_params_cell),
    class_item("MmffEnergyGradient", &mmff_energy_gradient_cell),
    exception_item("MmffMolPropertiesError"),
    exception_item("MmffOptimizationError"),
    class_item("MmffOptimizationParams", &mmff_optimization_params_cell),
    class_item("MmffConformerOptimizationParams", &mmff_conformer_optimization_params_cell),
    class_item("MmffPropertiesParams", &mmff_properties_params_cell),
    class_item("MmffOptimizeMoleculeResult", &mmff_optimize_molecule_result_cell),
    class_item("MmffOptimizeMoleculeConfResult", &mmff_optimize_molecule_conf_result_cell),
    class_item("MmffOptimizeMoleculeConfsResult", &mmff_optimize_molecule_confs_result_cell),
    class_item("MmffProperties", &mmff_properties_cell),
};

// The action stands before the exception_item rows of the two classes it changes, while
// kPersistentForcefieldRows has its action last. It finds the classes by name through
// install_accessors_on_exception and should not be made to depend on those later rows.
constexpr RegistrationItem kUffRows[] = {
    enum_like_class(EnumLike::UffParameterErrorKind),
    class_item("UffOptimizationErrorKind", &uff_optimization_error_kind_cell),
    action(&install_uff_error_accessors),
    class_item("UffEvaluationParams", &uff_evaluation_params_cell),
    class_item("UffEnergyGradient", &uff_energy_gradient_cell),
    class_item("UffOptimizationParams", &uff_optimization_params_cell),
    class_item("UffConformerOptimizationParams", &uff_conformer_optimization_params_cell),
    class_item("UffOptimizationResult", &uff_optimization_result_cell),
    class_item("UffConformerResult", &uff_conformer_result_cell),
    class_item("UffConformerOptimizationResult", &uff_conformer_optimization_result_cell),
    exception_item("UffOptimizationError"),
    exception_item("UffParameterQueryError"),
    exception_item("UffParameterError"),
};

// The parameter classes of both force fields and the shared MolecularForceField are kept in one
// table, since the persistent object is one Python class for MMFF and UFF alike.
constexpr RegistrationItem kPersistentForcefieldRows[] = {
    class_item("MmffForceFieldParams", &mmff_force_field_params_cell),
    class_item("UffForceFieldParams", &uff_force_field_params_cell),
    class_item("ForceFieldMinimizeParams", &force_field_minimize_params_cell),
    enum_like_class(EnumLike::MolecularForceFieldErrorKind),
    class_item("ForceFieldEnergyGradient", &force_field_energy_gradient_cell),
    class_item("ForceFieldMinimizeOutcome", &force_field_minimize_outcome_cell),
    class_item("MolecularForceField", &molecular_force_field_cell),
    exception_item("ForceFieldError"),
    exception_item("MmffForceFieldError"),
    exception_item("UffForceFieldError"),
    action(&install_persistent_error_properties),
};

}  // namespace

// The tables have internal linkage, so these three functions are the way to reach them from
// elsewhere. The rows they return refer to constants that live as long as the program.
RegistrationRows mmff_rows() { return kMmffRows; }
RegistrationRows uff_rows() { return kUffRows; }
RegistrationRows persistent_forcefield_rows() { return kPersistentForcefieldRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kForcefieldExceptionRows[] = {
    {"UffOptimizationError", "UffOptimizationError", "uff_optimization", kCauseLast, false,
     kNoRules, &convert::make_uff_optimization_error},
    {"MmffOptimizationError", "MmffOptimizationError", "mmff_optimization", kCauseLast, false,
     kNoRules, &convert::make_mmff_optimization_error},
    {"MmffPropertiesError MmffMolPropertiesError", "MmffMolPropertiesError", "mmff_properties",
     kCauseLast, false, kNoRules, &convert::make_mmff_mol_properties_error},
    {"PersistentForceFieldError ForceFieldError", "ForceFieldError", "persistent_forcefield",
     kCauseLast, false, kNoRules, &convert::make_force_field_error},
    {"PersistentUffForceFieldError UffForceFieldError", "UffForceFieldError",
     "persistent_forcefield", kCauseLast, false, kNoRules, &convert::make_uff_force_field_error},
};

}  // namespace

ConverterRows forcefield_exception_rows() { return kForcefieldExceptionRows; }

}  // namespace tarvex::py

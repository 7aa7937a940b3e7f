// The extension module's entry point and execution step.
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/module/registration.hpp"

namespace tarvex::py {
namespace {

constexpr const char* kVersion = "0.5.1-rc.2";
constexpr const char* kBindingProfile = "canonical-bootstrap";

// The Ref keeps its reference to the new string during the call and drops it on return, whether
// adding succeeded or not.
int add_text(PyObject* module, const char* name, const char* text) {
  Ref value = Ref::steal(PyUnicode_FromString(text));
  if (!value) return -1;
  return add_named_object(module, name, value.get());
}

// Runs from the Py_mod_exec slot, where 0 means success and -1 has to come with a Python exception
// set. The first failure ends it: later steps don't run, and nothing here removes what was already
// added.
int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    raise_type_mismatch(module, "module");
    return -1;
  }
  if (add_text(module, "__version__", kVersion) < 0) return -1;
  if (add_text(module, "_binding_profile", kBindingProfile) < 0) return -1;
  if (add_shared_exception_classes(module) < 0) return -1;
  leave_interrupts_by_default();
  for (const RegistrationStep& step : registration_steps()) {
    if (run_registration_step(module, step) < 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, TARVEX_SLOT(exec_module)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "tarvex",
    "",  // __doc__ is the empty string, not None
    0,   // no per-module state
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace tarvex::py

// Returns the definition, not a finished module: in multi-phase initialisation the import
// machinery creates the module from it and then runs exec_module through the slot table.
PyMODINIT_FUNC PyInit_tarvex() { return PyModuleDef_Init(&tarvex::py::module_definition); }

// The last registration step: publishes the binding manifest to the embedded
// configuration module, which makes the fields of the parameter classes live,
// adds field aliases and restricted attribute assignment, gives short methods
// their keyword call forms and adds the module's convenience aliases.
#pragma once

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// Runs the embedded module "_tarvex_configuration" (left in sys.modules),
// calls its `install` with the module and the decoded manifest, and adds its
// `declarations` to the module as `_configuration_declarations`. 0, or -1
// with the Python exception set; nothing done before a failure is undone.
int install_configuration_projection(PyObject* module);

// The repr of a parameter class that renders its fields: calls the
// instance's `_configuration_repr()` and returns its text, which must be a
// str. Null with the Python exception set.
PyObject* call_configuration_repr(PyObject* self);

}  // namespace tarvex::py

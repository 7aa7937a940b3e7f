// The module's exception classes and the raising of library errors.
#pragma once

#include "module_support.hpp"

namespace tarvex::py {

// Adds the exception classes that several domains share, in their fixed order.
int add_shared_exception_classes(PyObject* module);

}  // namespace tarvex::py

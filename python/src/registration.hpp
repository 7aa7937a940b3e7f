// The registration steps the execution step runs, in their fixed order.
#pragma once

#include "module_support.hpp"

#include <span>

namespace tarvex::py {

// Adds the exception classes that several domains share, in their fixed order.
int add_shared_exception_classes(PyObject* module);

// The domain registration steps, in the order they must run.
std::span<const RegistrationStep> registration_steps();

}  // namespace tarvex::py

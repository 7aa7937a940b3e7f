// The registration steps the execution step runs, in their fixed order. Each
// step adds, one after another, the rows of the tables that binding folders
// carry (registry/registration_rows.hpp): classes, exception classes, module
// functions, and actions for what is built by running Python (enum classes,
// mapping tables, a named tuple, accessors). A step may take rows from
// several folders, in the order the module has always added them.
#pragma once

#include <array>
#include <span>

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

struct RegistrationStep {
  const char* name;
  // The folders' tables the step adds, in order; unused parts are empty.
  std::array<RegistrationRows, 6> parts;
};

// The 49 steps, in order.
std::span<const RegistrationStep> registration_steps();

// Adds the step's items in order; stops at the first error (0 / -1).
int run_registration_step(PyObject* module, const RegistrationStep& step);

}  // namespace tarvex::py

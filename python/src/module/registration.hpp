// The registration steps the execution step runs, in their fixed order. Each
// step is a list of items added to the module one after another: classes,
// exception classes, module functions, and actions for what is built by
// running Python (enum classes, mapping tables, a named tuple, accessors).
#pragma once

#include "python/src/registry/enum_like.hpp"
#include "python/src/machinery/module_support.hpp"

#include <span>

namespace tarvex::py {

struct RegistrationItem {
  enum class Kind : std::uint8_t {
    class_type,      // a module class from its type cell
    enum_like,       // an enum-like class
    exception,       // a process-wide exception class, by name
    function,        // a module function
    action,          // anything else the step does, in its place
    pending,         // an item whose domain is not built yet; adds nothing
  };
  Kind kind;
  const char* name;
  ClassTypeCell& (*cell)() = nullptr;
  EnumLike enum_like = EnumLike::MmffVariant;
  ModuleFunctionDef* function = nullptr;
  int (*run)(PyObject* module) = nullptr;
};

struct RegistrationStep {
  const char* name;
  std::span<const RegistrationItem> items;
};

// The 49 steps, in order.
std::span<const RegistrationStep> registration_steps();

// Adds the step's items in order; stops at the first error (0 / -1).
int run_registration_step(PyObject* module, const RegistrationStep& step);

}  // namespace tarvex::py

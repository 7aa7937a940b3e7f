// The rows a binding folder registers: each folder lists what it adds to the
// module (classes, enum-like classes, exception classes, module functions,
// and actions for what is built by running Python) as tables of these rows,
// and module/registration.cpp orders the tables into steps. A row for
// something whose domain is not built yet is a placeholder that keeps its
// place in the order; it sits in the folder of the domain it waits for.
#pragma once

#include <cstdint>
#include <span>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/registry/enum_like.hpp"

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
  const char* name = nullptr;
  ClassTypeCell& (*cell)() = nullptr;
  EnumLike enum_like = EnumLike::MmffVariant;
  ModuleFunctionDef* function = nullptr;
  int (*run)(PyObject* module) = nullptr;
};

// One folder's table of rows, in registration order.
using RegistrationRows = std::span<const RegistrationItem>;

// One folder's rows of the exception table: which exception each of its
// library error types becomes.
using ConverterRows = std::span<const convert::ConverterSpec>;

constexpr RegistrationItem class_item(const char* name, ClassTypeCell& (*cell)()) {
  return {.kind = RegistrationItem::Kind::class_type, .name = name, .cell = cell};
}
constexpr RegistrationItem enum_like_class(EnumLike kind) {
  return {.kind = RegistrationItem::Kind::enum_like, .enum_like = kind};
}
constexpr RegistrationItem exception_item(const char* name) {
  return {.kind = RegistrationItem::Kind::exception, .name = name};
}
constexpr RegistrationItem module_function(ModuleFunctionDef* function) {
  return {.kind = RegistrationItem::Kind::function, .function = function};
}
constexpr RegistrationItem action(int (*run)(PyObject*)) {
  return {.kind = RegistrationItem::Kind::action, .run = run};
}
// Items whose domain is not built yet keep their place in the order.
constexpr RegistrationItem pending_class(const char* name) {
  return {.kind = RegistrationItem::Kind::pending, .name = name};
}
constexpr RegistrationItem pending_function(const char* name) {
  return {.kind = RegistrationItem::Kind::pending, .name = name};
}
constexpr RegistrationItem pending_action(const char* name) {
  return {.kind = RegistrationItem::Kind::pending, .name = name};
}

// Installs context-reading methods on the process-wide exception class
// `class_name` (0 / -1), for the actions that give an error its accessors.
int install_accessors_on_exception(const char* class_name,
                                   std::span<const ErrorAccessor> accessors);

}  // namespace tarvex::py

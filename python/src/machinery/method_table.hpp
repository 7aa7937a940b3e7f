// Entries of method tables: the fast-call form with keywords, which every
// method taking arguments uses, cast to the table's function type; the form
// without arguments; and type slots.
//
// Every entry made here runs inside `boundary_guard`: a failed allocation
// (`std::bad_alloc`, or `std::length_error` from a container asked for more
// than it can hold) that reaches the C API boundary is raised as MemoryError
// instead of unwinding into the interpreter, which would end the process.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <new>
#include <stdexcept>
#include <type_traits>

namespace tarvex::py {

// Sets MemoryError for the allocation failure being handled; the interpreter
// lock is held, since the guard runs on the calling thread.
inline void raise_allocation_failure() noexcept { PyErr_NoMemory(); }

template <auto Function>
struct boundary_guard;

template <class R, class... Args, R (*Function)(Args...)>
struct boundary_guard<Function> {
  static R call(Args... args) noexcept {
    try {
      return Function(args...);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    raise_allocation_failure();
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;
    } else {
      return R(-1);
    }
  }
};

// A noexcept entry cannot throw: it is taken as it stands.
template <class R, class... Args, R (*Function)(Args...) noexcept>
struct boundary_guard<Function> {
  static R call(Args... args) noexcept { return Function(args...); }
};

}  // namespace tarvex::py

// Expands to the function and flags of a PyMethodDef entry:
//   {"name", TARVEX_FASTCALL(entry), "doc"}; add "| METH_STATIC" for static
// methods.
// The entry may be a template instance whose arguments hold commas.
#define TARVEX_FASTCALL(...)                                                         \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(                        \
      &::tarvex::py::boundary_guard<&__VA_ARGS__>::call)),                           \
      METH_FASTCALL | METH_KEYWORDS

// The same for a method without arguments: {"name", TARVEX_NOARGS(entry), "doc"}.
#define TARVEX_NOARGS(...)                                                           \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(                        \
      &::tarvex::py::boundary_guard<&__VA_ARGS__>::call)),                           \
      METH_NOARGS

// A type slot run inside the same guard: {Py_tp_new, TARVEX_SLOT(entry)}.
#define TARVEX_SLOT(...) reinterpret_cast<void*>(&::tarvex::py::boundary_guard<&__VA_ARGS__>::call)

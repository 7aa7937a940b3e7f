// Entries of method tables: the fast-call form with keywords, which every
// method taking arguments uses, cast to the table's function type; the form
// without arguments; getters and setters; and type slots.
//
// Every function the module hands to the interpreter runs inside
// `boundary_guard`: a C++ exception that reaches the C API boundary would
// unwind into the interpreter, which ends the process. A failed allocation
// (`std::bad_alloc`, `std::bad_array_new_length`, or `std::length_error`
// from a container asked for more than it can hold) is raised as
// MemoryError; any other exception as SystemError with its text. The guard
// first makes the calling thread's share of thread-local storage
// (`prepare_thread_storage`): a thread whose first exception is a failed
// allocation then throws it, where the C library would otherwise end the
// process making that share with no memory left. A thread that the
// finalising interpreter ends inside the entry (Python code run by the entry
// asked for the interpreter lock again) is parked once its unwinding reaches
// the guard (interpreter_lock.hpp). The code that builds type objects and
// functions from tables refuses an entry that is not a guard
// (`check_guarded_entries`), so no entry can bypass it.
#pragma once

#include "base/base.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/ref.hpp"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace tarvex::py {

// Set the Python error for the exception being handled; the interpreter lock
// is held, since the guard runs on the calling thread (code that lets go of
// the lock takes it back however it ends: `without_interpreter_lock`).
inline void raise_allocation_failure() noexcept { PyErr_NoMemory(); }
void raise_unexpected_exception(const std::exception& error) noexcept;

namespace detail {

// The record of one guard handed to the interpreter. Each is linked into one
// process-wide list while the module's static objects are made, without
// allocating, so that the builders of type objects and functions can tell a
// guard from any other function.
struct GuardedEntry {
  explicit GuardedEntry(void (*entry)()) noexcept;
  void (*entry)();
  const GuardedEntry* next;
};

template <class R>
R failed_result() noexcept {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return R(-1);
  }
}

}  // namespace detail

template <auto Function>
struct boundary_guard;

// A noexcept entry cannot throw: it is called as it stands (one that
// allocates must therefore handle its own failure).
template <class R, class... Args, bool NoThrow, R (*Function)(Args...) noexcept(NoThrow)>
struct boundary_guard<Function> {
  static R call(Args... args) noexcept {
    static_cast<void>(&record);
    prepare_thread_storage();
    if constexpr (NoThrow) {
      return Function(args...);
    } else {
      try {
        return Function(args...);
      } catch (const std::bad_alloc&) {
        raise_allocation_failure();
      } catch (const std::length_error&) {
        raise_allocation_failure();
      } catch (const std::exception& error) {
        raise_unexpected_exception(error);
      } catch (abi::__forced_unwind&) {
        park_until_exit();
      }
      return detail::failed_result<R>();
    }
  }
  static inline const detail::GuardedEntry record{reinterpret_cast<void (*)()>(&call)};
};

// Whether `entry` is a guard made here (or one of the few functions of the
// interpreter itself that tables name).
bool is_guarded_entry(void (*entry)()) noexcept;

// Checks that every function of the tables (each may be null; arrays end as
// the C API expects) is a guard; false with SystemError naming `owner` and
// the first entry that is not.
bool check_guarded_entries(const char* owner, const PyType_Slot* slots, const PyMethodDef* methods,
                           const PyGetSetDef* getsets);

}  // namespace tarvex::py

// The function of a method-table entry run inside the guard, cast to the
// table's function type, and the entry's flags.
#define TARVEX_METHOD_ENTRY_(flags, ...)                                             \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(                        \
      &::tarvex::py::boundary_guard<&__VA_ARGS__>::call)),                           \
      flags

// Expands to the function and flags of a PyMethodDef entry:
//   {"name", TARVEX_FASTCALL(entry), "doc"}; add "| METH_STATIC" for static
// methods.
// The entry may be a template instance whose arguments hold commas.
#define TARVEX_FASTCALL(...) TARVEX_METHOD_ENTRY_(METH_FASTCALL | METH_KEYWORDS, __VA_ARGS__)

// The same for a method without arguments: {"name", TARVEX_NOARGS(entry), "doc"}.
#define TARVEX_NOARGS(...) TARVEX_METHOD_ENTRY_(METH_NOARGS, __VA_ARGS__)

// The same for a method taking a tuple and a dict of keywords.
#define TARVEX_VARARGS(...) TARVEX_METHOD_ENTRY_(METH_VARARGS | METH_KEYWORDS, __VA_ARGS__)

// The same for a method taking one argument.
#define TARVEX_O(...) TARVEX_METHOD_ENTRY_(METH_O, __VA_ARGS__)

// A getter or setter of a PyGetSetDef entry:
//   {"name", TARVEX_GETTER(read), TARVEX_SETTER(write), "doc", closure}.
#define TARVEX_GETTER(...) \
  reinterpret_cast<::getter>(&::tarvex::py::boundary_guard<&__VA_ARGS__>::call)
#define TARVEX_SETTER(...) \
  reinterpret_cast<::setter>(&::tarvex::py::boundary_guard<&__VA_ARGS__>::call)

// A type slot run inside the same guard: {Py_tp_new, TARVEX_SLOT(entry)}.
#define TARVEX_SLOT(...) reinterpret_cast<void*>(&::tarvex::py::boundary_guard<&__VA_ARGS__>::call)

// Module classes: one static description per class, turned into a Python heap
// type the first time the class is needed and kept for the rest of the process.
//
// Every instance stores one library value right after the object header,
// then (unless the class is immutable) a borrow counter, then, for parameter
// classes, the instance dictionary and the weak-reference list.
#pragma once

#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/ref.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvex::py {

// A class attribute whose value is computed once the type object exists (an
// enum-like member, a table of members). `argument` tells the function which.
struct ClassAttribute {
  const char* name;
  Ref (*compute)(PyTypeObject* type, std::uintptr_t argument);
  std::uintptr_t argument;
};

// One of the two item tables of a class. Arrays are terminated as the C API
// expects ({nullptr} entries, {0, nullptr} slot); any of them may be absent.
struct ClassItems {
  PyMethodDef* methods = nullptr;
  PyGetSetDef* getsets = nullptr;
  PyMemberDef* members = nullptr;
  PyType_Slot* slots = nullptr;
  std::span<const ClassAttribute> class_attributes = {};
};

// Where the parts of an instance lie and how its value is released.
struct InstanceLayout {
  Py_ssize_t basic_size;
  Py_ssize_t value_offset;
  Py_ssize_t borrow_offset;    // -1 for immutable classes
  Py_ssize_t dict_offset;      // 0 unless a parameter class
  Py_ssize_t weaklist_offset;  // 0 unless a parameter class
  destructor release;          // the release slot (plain or collector-aware)
  traverseproc traverse;       // default traverse of parameter classes
  inquiry clear;               // default clear of parameter classes
};

struct ClassDescription {
  const char* name;
  const char* module_name;  // nullptr: the type name starts with "builtins"
  const char* doc;          // never empty
  InstanceLayout layout;
  bool parameter_class;     // instance dictionary, weak references, GC support
  ClassItems declared;      // generated from the class declaration
  ClassItems method_block;  // the class's own methods and slots
};

// The process-wide type cell of one class: empty, then created, then
// installed (class attributes placed). Never emptied.
class ClassTypeCell {
 public:
  explicit ClassTypeCell(const ClassDescription& description) noexcept
      : description_(description) {}
  ClassTypeCell(const ClassTypeCell&) = delete;
  ClassTypeCell& operator=(const ClassTypeCell&) = delete;

  [[nodiscard]] const ClassDescription& description() const noexcept { return description_; }

  // The type object (borrowed, lives for the process), creating it and
  // placing its class attributes on first use. Null with a RuntimeError set
  // ("An error occurred while initializing class X") on failure. A nested
  // request from the thread that is placing the class attributes returns the
  // type at once, without them.
  PyTypeObject* get_or_create();

  // The type object once installed, else null; no locking, no allocation.
  [[nodiscard]] PyTypeObject* installed() const noexcept {
    return installed_.load(std::memory_order_acquire) ? type_.load(std::memory_order_acquire)
                                                       : nullptr;
  }

 private:
  PyTypeObject* create_type();
  int install_class_attributes(PyTypeObject* type);

  const ClassDescription& description_;
  std::atomic<PyTypeObject*> type_{nullptr};
  std::atomic<bool> installed_{false};
  std::mutex installing_lock_;
  std::vector<std::thread::id> installing_;
};

// Adds the class to the module under its name (and to __all__).
int add_class(PyObject* module, ClassTypeCell& cell);

// Raises RuntimeError(message) with the current exception as its cause.
void raise_runtime_error_from_current(const std::string& message);

// ---------------------------------------------------------------------------
// Instance layout

enum class InstanceKind { immutable, mutable_value, parameter };

namespace detail {

constexpr Py_ssize_t round_up(Py_ssize_t value, Py_ssize_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

template <class T>
constexpr Py_ssize_t value_offset = round_up(sizeof(PyObject), alignof(T));

template <class T>
constexpr Py_ssize_t value_end = value_offset<T> + static_cast<Py_ssize_t>(sizeof(T));

template <class T>
constexpr Py_ssize_t borrow_offset =
    round_up(value_end<T>, alignof(std::atomic<Py_ssize_t>));

template <class T>
constexpr Py_ssize_t dict_offset = borrow_offset<T> + sizeof(std::atomic<Py_ssize_t>);

template <class T>
constexpr Py_ssize_t weaklist_offset = dict_offset<T> + sizeof(PyObject*);

inline PyObject*& object_slot(PyObject* self, Py_ssize_t offset) {
  return *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(self) + offset);
}

int traverse_parameter_dict(PyObject* self, visitproc visit, void* arg,
                            Py_ssize_t dict_offset) noexcept;
int clear_parameter_dict(PyObject* self, Py_ssize_t dict_offset) noexcept;
void finish_release(PyObject* self, Py_ssize_t dict_offset, Py_ssize_t weaklist_offset) noexcept;

template <class T>
T* value_pointer(PyObject* self) {
  return std::launder(reinterpret_cast<T*>(reinterpret_cast<char*>(self) + value_offset<T>));
}

// Releasing cannot report a failure: nothing in it may throw.
template <class T, InstanceKind Kind>
void release_instance(PyObject* self) noexcept {
  constexpr bool parameter = Kind == InstanceKind::parameter;
  if (PyType_IS_GC(Py_TYPE(self))) PyObject_GC_UnTrack(self);
  // Weak references go first so that no callback can reach a released value.
  if constexpr (parameter) {
    if (object_slot(self, weaklist_offset<T>) != nullptr) PyObject_ClearWeakRefs(self);
  }
  // A value that costs much to release may give up its parts first, in its
  // own way (found by argument-dependent lookup); should that fail (memory
  // for the hand-over), the destructor releases what is left.
  if constexpr (requires(T& value) { release_parts(value); }) {
    try {
      release_parts(*value_pointer<T>(self));
    } catch (const std::exception&) {
    }
  }
  value_pointer<T>(self)->~T();
  finish_release(self, parameter ? dict_offset<T> : 0, parameter ? weaklist_offset<T> : 0);
}

template <class T>
int traverse_parameter_instance(PyObject* self, visitproc visit, void* arg) noexcept {
  return traverse_parameter_dict(self, visit, arg, dict_offset<T>);
}

template <class T>
int clear_parameter_instance(PyObject* self) noexcept {
  return clear_parameter_dict(self, dict_offset<T>);
}

}  // namespace detail

// The layout of an instance holding a T.
template <class T, InstanceKind Kind>
constexpr InstanceLayout instance_layout() {
  using namespace detail;
  constexpr bool counted = Kind != InstanceKind::immutable;
  constexpr bool parameter = Kind == InstanceKind::parameter;
  constexpr Py_ssize_t end = parameter ? weaklist_offset<T> + sizeof(PyObject*)
                             : counted ? borrow_offset<T> + sizeof(std::atomic<Py_ssize_t>)
                                       : value_end<T>;
  return InstanceLayout{
      round_up(end, alignof(std::max_align_t)),
      value_offset<T>,
      counted ? borrow_offset<T> : -1,
      parameter ? dict_offset<T> : 0,
      parameter ? weaklist_offset<T> : 0,
      &boundary_guard<&release_instance<T, Kind>>::call,
      parameter ? &boundary_guard<&traverse_parameter_instance<T>>::call : nullptr,
      parameter ? &boundary_guard<&clear_parameter_instance<T>>::call : nullptr,
  };
}

// A read-only value class of module tarvex whose instances hold a T: the
// methods, getters and slots it declares, nothing of its own.
template <class T>
constexpr ClassDescription value_class(const char* name, const char* doc, ClassItems declared) {
  return ClassDescription{name,  "tarvex", doc, instance_layout<T, InstanceKind::immutable>(),
                          false, declared, ClassItems{}};
}

// The value stored in an instance of a class whose values are T.
template <class T>
T& instance_value(PyObject* self) {
  return *detail::value_pointer<T>(self);
}

// Allocates a zero-filled instance of type through object's constructor, so
// no initialiser of the class runs. Null with the Python error set.
PyObject* allocate_instance(PyTypeObject* type);

// Frees an instance from `allocate_instance` whose value was never built.
void discard_unbuilt_instance(PyObject* self) noexcept;

// Makes a new instance of the class around a value of type T built in place
// from the arguments; on failure the Python error is returned and the
// arguments are left as they were.
template <class T, class... Args>
Ref emplace_instance(PyTypeObject* type, Args&&... args) {
  if (type == nullptr) return {};
  PyObject* self = allocate_instance(type);
  if (self == nullptr) return {};
  try {
    ::new (static_cast<void*>(detail::value_pointer<T>(self))) T(std::forward<Args>(args)...);
  } catch (...) {
    // A value whose copy ran out of memory: the instance goes, no
    // destructor runs on the value it never held.
    discard_unbuilt_instance(self);
    throw;
  }
  return Ref::steal(self);
}

// The same around value (moved from an rvalue, copied from an lvalue).
template <class V>
Ref create_instance(PyTypeObject* type, V&& value) {
  return emplace_instance<std::remove_cvref_t<V>>(type, std::forward<V>(value));
}

// As create_instance, taking the type from the class's cell (null with the
// error set when its type object cannot be created; a null type is taken
// as such a failure).
template <class V>
Ref create_object(ClassTypeCell& cell, V&& value) {
  return create_instance(cell.get_or_create(), std::forward<V>(value));
}

// ---------------------------------------------------------------------------
// Borrow counter: 0 free, n > 0 shared borrows, -1 borrowed for change.

std::atomic<Py_ssize_t>* borrow_counter(PyObject* self, const ClassDescription& description);

// A shared borrow for the duration of a call. Check ok() after construction:
// when the value is borrowed for change, RuntimeError "Already mutably
// borrowed" is set and ok() is false.
class SharedBorrow {
 public:
  SharedBorrow(PyObject* self, const ClassDescription& description);
  ~SharedBorrow();
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  [[nodiscard]] bool ok() const noexcept { return ok_; }

 private:
  std::atomic<Py_ssize_t>* counter_;
  bool ok_;
};

// An exclusive borrow; fails with RuntimeError "Already borrowed" while any
// other borrow is held.
class ExclusiveBorrow {
 public:
  ExclusiveBorrow(PyObject* self, const ClassDescription& description);
  ~ExclusiveBorrow();
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  [[nodiscard]] bool ok() const noexcept { return ok_; }

 private:
  std::atomic<Py_ssize_t>* counter_;
  bool ok_;
};

}  // namespace tarvex::py

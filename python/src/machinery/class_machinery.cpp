/*
 * Turns a static class description into a Python heap type, and handles the raw memory and borrow
 * counts of its instances. A request for a type merges the description's two item tables, creates
 * the type, publishes it through an atomic pointer, then places its class attributes. The type is
 * thus visible before it is complete, which lets attribute code ask for the very type it belongs
 * to. Instances are allocated zero-filled and filled by the caller; they end either through the
 * release slot or, if no value was built, through a separate discard path.
 */
#include "python/src/machinery/class_machinery.hpp"

#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <structmember.h>

namespace tarvex::py {
namespace {

// Type objects live for the whole process, and the interpreter keeps pointers
// into the method, property and member arrays of a type; merged arrays are
// therefore kept here and never freed.
template <class T>
T* keep_forever(std::vector<T> items) {
  // The vector object itself is leaked on purpose, so its buffer stays at the address returned
  // here.
  auto* kept = new std::vector<T>(std::move(items));
  return kept->data();
}

// Stops before the terminator, so that two tables can be joined; create_type adds one terminator
// after the merge. A terminator copied from the first table would hide the second.
template <class T, class IsEnd>
void append_until(std::vector<T>& out, const T* items, IsEnd is_end) {
  if (items == nullptr) return;
  for (; !is_end(*items); ++items) out.push_back(*items);
}

bool has_slot(const ClassDescription& description, int slot) {
  for (const ClassItems* items : {&description.declared, &description.method_block}) {
    if (items->slots == nullptr) continue;
    for (const PyType_Slot* s = items->slots; s->slot != 0; ++s) {
      if (s->slot == slot) return true;
    }
  }
  return false;
}

// Classes with a mapping subscript iterate (and index) through it.
PyObject* sequence_item_via_subscript(PyObject* self, Py_ssize_t index) noexcept {
  // Expects a filled mp_subscript: create_type installs this function just for classes that have
  // one. Without sq_item, iter() would refuse a class that has no iterator slot of its own.
  Ref key = Ref::steal(PyLong_FromSsize_t(index));
  if (!key) return nullptr;
  return Py_TYPE(self)->tp_as_mapping->mp_subscript(self, key.get());
}

// The array a data slot of `slots` points to, if any.
template <class T>
const T* items_of(const std::vector<PyType_Slot>& slots, int slot) {
  for (const PyType_Slot& s : slots) {
    if (s.slot == slot) return static_cast<const T*>(s.pfunc);
  }
  return nullptr;
}

std::string type_name_of(const ClassDescription& description) {
  std::string name = description.module_name != nullptr ? description.module_name : "builtins";
  name += '.';
  name += description.name;
  return name;
}

}  // namespace

void raise_runtime_error_from_current(const std::string& message) {
  // Fetching clears the error indicator, so the new error starts without the old one. A null cause
  // is accepted: the RuntimeError then goes out with no cause.
  PyObject* cause = PyErr_GetRaisedException();
  PyErr_SetString(PyExc_RuntimeError, message.c_str());
  PyObject* error = PyErr_GetRaisedException();
  if (cause != nullptr) PyException_SetCause(error, cause);  // steals cause
  PyErr_SetRaisedException(error);
}

PyTypeObject* ClassTypeCell::create_type() {
  const ClassDescription& d = description_;
  std::vector<PyType_Slot> slots;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  std::vector<PyMemberDef> members;

  slots.push_back({Py_tp_doc, const_cast<char*>(d.doc)});
  for (const ClassItems* items : {&d.declared, &d.method_block}) {
    append_until(slots, items->slots, [](const PyType_Slot& s) { return s.slot == 0; });
    append_until(methods, items->methods, [](const PyMethodDef& m) { return m.ml_name == nullptr; });
    append_until(getsets, items->getsets, [](const PyGetSetDef& g) { return g.name == nullptr; });
    append_until(members, items->members, [](const PyMemberDef& m) { return m.name == nullptr; });
  }
  const bool has_constructor = has_slot(d, Py_tp_new);
  const bool has_traverse = has_slot(d, Py_tp_traverse);
  if (has_slot(d, Py_mp_subscript)) {
    slots.push_back({Py_sq_item, TARVEX_SLOT(sequence_item_via_subscript)});
  }
  if (d.parameter_class) {
    // A type made from a spec gets no __dict__ getter by itself, even when its instances have a
    // dictionary.
    getsets.push_back({"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr,
                       nullptr});
    // PyType_FromSpec recognises these two member names and sets tp_dictoffset and
    // tp_weaklistoffset from them. With a 16-byte object header and an 8-byte value, the value
    // lies at 16, the borrow counter at 24, the dictionary at 32 and the weak-reference list at
    // 40, for a size of 48.
    members.push_back({"__dictoffset__", T_PYSSIZET, d.layout.dict_offset, READONLY, nullptr});
    members.push_back(
        {"__weaklistoffset__", T_PYSSIZET, d.layout.weaklist_offset, READONLY, nullptr});
    // A class with its own traverse slot replaces both defaults, so it must also supply its clear
    // slot and cover the dictionary there.
    if (!has_traverse) {
      slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(d.layout.traverse)});
      slots.push_back({Py_tp_clear, reinterpret_cast<void*>(d.layout.clear)});
    }
  }
  if (!methods.empty()) {
    // The terminator goes in before the vector is handed over, as the interpreter scans the array
    // up to it.
    methods.push_back({nullptr, nullptr, 0, nullptr});
    slots.push_back({Py_tp_methods, keep_forever(std::move(methods))});
  }
  if (!getsets.empty()) {
    getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    slots.push_back({Py_tp_getset, keep_forever(std::move(getsets))});
  }
  if (!members.empty()) {
    members.push_back({nullptr, 0, 0, 0, nullptr});
    slots.push_back({Py_tp_members, keep_forever(std::move(members))});
  }
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(d.layout.release)});
  slots.push_back({0, nullptr});
  if (!check_guarded_entries(d.name, slots.data(), items_of<PyMethodDef>(slots, Py_tp_methods),
                             items_of<PyGetSetDef>(slots, Py_tp_getset))) {
    return nullptr;
  }

  unsigned int flags = Py_TPFLAGS_DEFAULT;
  // Without this flag the type would inherit object's constructor, and Python code could make an
  // instance whose value was never built.
  if (!has_constructor) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  if (has_traverse || d.parameter_class) flags |= Py_TPFLAGS_HAVE_GC;

  // The dotted name stays valid for the process, like the type itself.
  static std::mutex names_lock;
  // A deque keeps its elements in place as it grows. In a vector, growth would move short strings,
  // whose characters lie inside the string object, and leave earlier type names dangling.
  static auto* names = new std::deque<std::string>();
  const char* type_name;
  {
    std::lock_guard guard(names_lock);
    type_name = names->emplace_back(type_name_of(d)).c_str();
  }
  PyType_Spec spec{type_name, static_cast<int>(d.layout.basic_size), 0, flags, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

int ClassTypeCell::install_class_attributes(PyTypeObject* type) {
  const ClassDescription& d = description_;
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard guard(installing_lock_);
    // Attribute code that asks for its own type arrives here again on the same thread. Returning 0
    // makes get_or_create hand out the unfinished type instead of recursing without end.
    if (std::find(installing_.begin(), installing_.end(), me) != installing_.end()) return 0;
    installing_.push_back(me);
  }
  // Must run on every way out once the thread is listed; a leftover entry would make later
  // requests from this thread skip the installation. The mutex is not held while attributes are
  // computed, since a nested request would then deadlock on it.
  auto leave = [&] {
    std::lock_guard guard(installing_lock_);
    std::erase(installing_, me);
  };

  // All values are computed before any is placed, so a failing computation leaves the type
  // unchanged.
  std::vector<std::pair<const char*, Ref>> values;
  for (const ClassItems* items : {&d.declared, &d.method_block}) {
    for (const ClassAttribute& attribute : items->class_attributes) {
      Ref value = attribute.compute(type, attribute.argument);
      if (!value) {
        leave();
        raise_runtime_error_from_current(std::string("An error occurred while initializing `") +
                                         d.name + "." + attribute.name + "`");
        return -1;
      }
      values.emplace_back(attribute.name, std::move(value));
    }
  }
  // Computing may let another thread run and finish the installation; this thread's values are
  // then dropped, and the attributes already placed keep their identity.
  if (!installed_.load(std::memory_order_acquire)) {
    for (auto& [name, value] : values) {
      if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, value.get()) < 0) {
        leave();
        raise_runtime_error_from_current(std::string("An error occurred while initializing `") +
                                         d.name + ".__dict__`");
        return -1;
      }
    }
    // Stored after the last attribute, so a thread that sees true through installed() also sees
    // the completed type.
    installed_.store(true, std::memory_order_release);
  }
  leave();
  return 0;
}

PyTypeObject* ClassTypeCell::get_or_create() {
  if (PyTypeObject* type = installed()) return type;
  // A type can be stored here without being installed, after a failed attempt or while another
  // thread is at work; creation is then skipped and just the attributes are tried again.
  PyTypeObject* type = type_.load(std::memory_order_acquire);
  if (type == nullptr) {
    PyTypeObject* created = create_type();
    if (created == nullptr) {
      raise_runtime_error_from_current(std::string("An error occurred while initializing class ") +
                                       description_.name);
      return nullptr;
    }
    // The first stored type wins; creation may have let another thread in.
    if (type_.compare_exchange_strong(type, created, std::memory_order_acq_rel)) {
      type = created;
    } else {
      Py_DECREF(created);
    }
  }
  // The errors nest: the attribute's own error becomes the cause of the message naming the
  // attribute, which becomes the cause of the one naming the class.
  if (install_class_attributes(type) < 0) {
    raise_runtime_error_from_current(std::string("An error occurred while initializing class ") +
                                     description_.name);
    return nullptr;
  }
  return type;
}

int add_class(PyObject* module, ClassTypeCell& cell) {
  PyTypeObject* type = cell.get_or_create();
  if (type == nullptr) return -1;
  const char* name = cell.description().name;
  Ref key = Ref::steal(PyUnicode_FromStringAndSize(name, static_cast<Py_ssize_t>(std::strlen(name))));
  if (!key) return -1;
  return add_to_module(module, key.get(), reinterpret_cast<PyObject*>(type));
}

PyObject* allocate_instance(PyTypeObject* type) {
  // For no arguments, object's constructor only calls the type's allocator
  // unless the type is abstract or has an instance dict (which it makes at
  // once); readers make objects by the thousand, so the other types go
  // straight to their allocator.
  PyObject* self = nullptr;
  if (type->tp_alloc != nullptr && type->tp_dictoffset == 0 &&
      (type->tp_flags & (Py_TPFLAGS_IS_ABSTRACT | Py_TPFLAGS_MANAGED_DICT)) == 0) {
    self = type->tp_alloc(type, 0);
  } else {
    newfunc construct = PyBaseObject_Type.tp_new;
    if (construct == nullptr) {
      PyErr_SetString(PyExc_TypeError, "base type without tp_new");
      return nullptr;
    }
    Ref no_arguments = Ref::steal(PyTuple_New(0));
    if (!no_arguments) return nullptr;
    self = construct(type, no_arguments.get(), nullptr);
  }
  // Callers rely on null coming with an error set, so one is supplied if the allocator gave none.
  if (self == nullptr && !PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  return self;
}

// The normal release slot would run the destructor of a value that does not exist, so the memory
// is given back by hand.
void discard_unbuilt_instance(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  // Untracked first, so that a collection cannot visit the instance while it is taken apart.
  if (PyType_IS_GC(type)) PyObject_GC_UnTrack(self);
  if (type->tp_dictoffset > 0) Py_CLEAR(detail::object_slot(self, type->tp_dictoffset));
  type->tp_free(self);
  // An instance of a heap type owns a reference to its type. It is dropped last because tp_free is
  // read from the type, which was fetched while self was still valid.
  Py_DECREF(type);
}

namespace detail {

int traverse_parameter_dict(PyObject* self, visitproc visit, void* arg,
                            Py_ssize_t dict_offset) noexcept {
  // Instances own a reference to their type, so the collector must see it to find cycles that run
  // through the class.
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(object_slot(self, dict_offset));
  return 0;
}

int clear_parameter_dict(PyObject* self, Py_ssize_t dict_offset) noexcept {
  // Py_CLEAR empties the slot before dropping the reference, so code run by the dictionary's
  // release finds null there.
  Py_CLEAR(object_slot(self, dict_offset));
  return 0;
}

// Last step of release_instance, after the value's destructor. An offset of 0 means the instance
// has no dictionary.
void finish_release(PyObject* self, Py_ssize_t dict_offset, Py_ssize_t weaklist_offset) noexcept {
  if (dict_offset != 0) Py_CLEAR(object_slot(self, dict_offset));
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

}  // namespace detail

std::atomic<Py_ssize_t>* borrow_counter(PyObject* self, const ClassDescription& description) {
  // Immutable classes have no counter; both borrow classes take null as success and count nothing.
  if (description.layout.borrow_offset < 0) return nullptr;
  return reinterpret_cast<std::atomic<Py_ssize_t>*>(reinterpret_cast<char*>(self) +
                                                    description.layout.borrow_offset);
}

SharedBorrow::SharedBorrow(PyObject* self, const ClassDescription& description)
    : counter_(borrow_counter(self, description)), ok_(true) {
  if (counter_ == nullptr) return;
  Py_ssize_t current = counter_->load(std::memory_order_relaxed);
  do {
    if (current == -1) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      ok_ = false;
      return;
    }
  } while (!counter_->compare_exchange_weak(current, current + 1, std::memory_order_acquire));
}

SharedBorrow::~SharedBorrow() {
  // A refused borrow must not subtract, or it would turn the exclusive holder's -1 into -2.
  if (ok_ && counter_ != nullptr) counter_->fetch_sub(1, std::memory_order_release);
}

ExclusiveBorrow::ExclusiveBorrow(PyObject* self, const ClassDescription& description)
    : counter_(borrow_counter(self, description)), ok_(true) {
  if (counter_ == nullptr) return;
  Py_ssize_t expected = 0;
  // Succeeds just from 0, so both a count of 2 and a -1 are refused. The strong form matters
  // because there is one attempt: a spurious failure would be reported as a borrow.
  if (!counter_->compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    ok_ = false;
  }
}

ExclusiveBorrow::~ExclusiveBorrow() {
  // A plain store is enough, since no other borrow can change the counter while it is -1.
  if (ok_ && counter_ != nullptr) counter_->store(0, std::memory_order_release);
}

}  // namespace tarvex::py

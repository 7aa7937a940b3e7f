#include "python/src/machinery/method_table.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvex::py {
namespace {

// Constant-initialised, so set before any record's constructor runs.
constinit const detail::GuardedEntry* guarded_entries = nullptr;

// Slots that hold data rather than a function.
bool is_data_slot(int slot) {
  switch (slot) {
    case Py_tp_doc:
    case Py_tp_methods:
    case Py_tp_members:
    case Py_tp_getset:
    case Py_tp_base:
    case Py_tp_bases:
      return true;
    default:
      return false;
  }
}

bool refuse_unguarded(const char* owner, const char* kind, const std::string& name) {
  PyErr_Format(PyExc_SystemError, "%s: %s %s is not run inside the boundary guard", owner, kind,
               name.c_str());
  return false;
}

}  // namespace

namespace detail {

GuardedEntry::GuardedEntry(void (*entry)()) noexcept : entry(entry), next(guarded_entries) {
  guarded_entries = this;
}

}  // namespace detail

void raise_unexpected_exception(const std::exception& error) noexcept {
  PyErr_Format(PyExc_SystemError, "unexpected C++ exception: %s", error.what());
}

bool is_guarded_entry(void (*entry)()) noexcept {
  // The interpreter's own functions throw nothing, and some are known to it
  // by address (a hash slot of PyObject_HashNotImplemented makes __hash__
  // None): they are taken as they stand.
  for (void (*own)() : {reinterpret_cast<void (*)()>(&PyObject_HashNotImplemented),
                        reinterpret_cast<void (*)()>(&PyObject_GenericGetDict),
                        reinterpret_cast<void (*)()>(&PyObject_GenericSetDict)}) {
    if (entry == own) return true;
  }
  // Looked up by address in a sorted copy of the list, made once; should the
  // copy fail, the list is walked.
  static const std::vector<void (*)()>* sorted = []() -> const std::vector<void (*)()>* {
    try {
      auto* entries = new std::vector<void (*)()>();
      for (const detail::GuardedEntry* e = guarded_entries; e != nullptr; e = e->next) {
        entries->push_back(e->entry);
      }
      std::sort(entries->begin(), entries->end(), std::less<>());
      return entries;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }();
  if (sorted != nullptr) return std::binary_search(sorted->begin(), sorted->end(), entry, std::less<>());
  for (const detail::GuardedEntry* e = guarded_entries; e != nullptr; e = e->next) {
    if (e->entry == entry) return true;
  }
  return false;
}

bool check_guarded_entries(const char* owner, const PyType_Slot* slots, const PyMethodDef* methods,
                           const PyGetSetDef* getsets) {
  for (; slots != nullptr && slots->slot != 0; ++slots) {
    if (is_data_slot(slots->slot) || slots->pfunc == nullptr) continue;
    if (!is_guarded_entry(reinterpret_cast<void (*)()>(slots->pfunc))) {
      return refuse_unguarded(owner, "slot", std::to_string(slots->slot));
    }
  }
  for (; methods != nullptr && methods->ml_name != nullptr; ++methods) {
    if (!is_guarded_entry(reinterpret_cast<void (*)()>(methods->ml_meth))) {
      return refuse_unguarded(owner, "method", methods->ml_name);
    }
  }
  for (; getsets != nullptr && getsets->name != nullptr; ++getsets) {
    const bool get_ok =
        getsets->get == nullptr || is_guarded_entry(reinterpret_cast<void (*)()>(getsets->get));
    const bool set_ok =
        getsets->set == nullptr || is_guarded_entry(reinterpret_cast<void (*)()>(getsets->set));
    if (!get_ok || !set_ok) return refuse_unguarded(owner, "attribute", getsets->name);
  }
  return true;
}

}  // namespace tarvex::py

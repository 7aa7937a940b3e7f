/*
 * Carries out the steps of field assignment and whole-object replacement that need no knowledge of
 * the record type; the swap itself arrives as a function pointer. Both paths check the type of the
 * other object, take exclusive borrows of both instances and only then swap, so a failure on the
 * way leaves the target's record as it was. The text-map functions at the end convert between a
 * Python dict and a sorted std::map.
 */
#include "python/src/machinery/parameter_class.hpp"

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py::parameter_detail {

// Python's C setter protocol signals `del obj.field` with a null value, which set_field routes
// here.
int refuse_deletion() {
  PyErr_SetString(PyExc_AttributeError, "property has no deleter");
  return -1;
}

std::span<const char* const> keep_names(std::vector<const char*> names) {
  auto* kept = new std::vector<const char*>(std::move(names));
  return *kept;
}

int rebuild_with(PyObject* self, const char* field, PyObject* python_value, ClassTypeCell& cell,
                 std::span<const char* const> other_fields,
                 void (*exchange)(PyObject*, PyObject*)) {
  Ref keywords = Ref::steal(PyDict_New());
  if (!keywords) return -1;
  // Each getter takes its own shared borrow of `self`, so the exclusive borrow has to wait until
  // these reads and the constructor call are over.
  for (const char* name : other_fields) {
    Ref current = Ref::steal(PyObject_GetAttrString(self, name));
    if (!current) return -1;
    if (PyDict_SetItemString(keywords.get(), name, current.get()) < 0) return -1;
  }
  if (PyDict_SetItemString(keywords.get(), field, python_value) < 0) return -1;
  Ref no_arguments = Ref::steal(PyTuple_New(0));
  if (!no_arguments) return -1;
  // Calls the object's actual type, so a subclass runs its own constructor. That constructor may
  // return an unrelated object, hence the downcast before any record is touched.
  Ref rebuilt = Ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(Py_TYPE(self)),
                                         no_arguments.get(), keywords.get()));
  if (!rebuilt) return -1;
  auto checked = downcast(rebuilt.get(), cell);
  if (!checked) {
    checked.error().raise();
    return -1;
  }
  // Both borrows are declared after `rebuilt` and so end before it is released, by then holding
  // the former record.
  ExclusiveBorrow fresh(rebuilt.get(), cell.description());
  if (!fresh.ok()) return -1;
  ExclusiveBorrow target(self, cell.description());
  if (!target.ok()) return -1;
  exchange(self, rebuilt.get());
  return 0;
}

PyObject* configuration_replace(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames, ClassTypeCell& cell,
                                void (*exchange)(PyObject*, PyObject*)) {
  static const char* const kNames[] = {"value"};
  const std::string function = std::string(cell.description().name) + "._configuration_replace";
  PyObject* value = nullptr;
  if (!bind_arguments({function.c_str(), kNames, 1, 1}, args, nargs, kwnames, {&value, 1})) {
    return nullptr;
  }
  if (downcast_argument(value, cell, "value") == nullptr) return nullptr;
  // Replacing an object with itself must return here, since two exclusive borrows of one object
  // cannot coexist.
  if (value == self) Py_RETURN_NONE;
  ExclusiveBorrow receiver(self, cell.description());
  if (!receiver.ok()) return nullptr;
  ExclusiveBorrow other(value, cell.description());
  if (!other.ok()) return nullptr;
  exchange(self, value);
  Py_RETURN_NONE;
}

}  // namespace tarvex::py::parameter_detail

namespace tarvex::py {

namespace {

std::optional<std::string> dict_text(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

bool store_text_map(PyObject* value, std::map<std::string, std::string>& map) {
  // Entries collect in a local map, so a bad key or value halfway through leaves the caller's map
  // unchanged.
  std::map<std::string, std::string> read;
  if (value != Py_None) {
    if (!PyDict_Check(value)) {
      raise_type_mismatch(value, "dict");
      return false;
    }
    PyObject* key = nullptr;
    PyObject* text = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(value, &position, &key, &text)) {
      auto k = dict_text(key);
      if (!k) return false;
      auto v = dict_text(text);
      if (!v) return false;
      read[std::move(*k)] = std::move(*v);
    }
  }
  map = std::move(read);
  return true;
}

Ref text_map_object(const std::map<std::string, std::string>& map) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, text] : map) {
    Ref k = to_python(std::string_view(key));
    Ref v = to_python(std::string_view(text));
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return {};
  }
  return dict;
}

}  // namespace tarvex::py

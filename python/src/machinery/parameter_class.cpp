#include "python/src/machinery/parameter_class.hpp"

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py::parameter_detail {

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
  for (const char* name : other_fields) {
    Ref current = Ref::steal(PyObject_GetAttrString(self, name));
    if (!current) return -1;
    if (PyDict_SetItemString(keywords.get(), name, current.get()) < 0) return -1;
  }
  if (PyDict_SetItemString(keywords.get(), field, python_value) < 0) return -1;
  Ref no_arguments = Ref::steal(PyTuple_New(0));
  if (!no_arguments) return -1;
  Ref rebuilt = Ref::steal(PyObject_Call(reinterpret_cast<PyObject*>(Py_TYPE(self)),
                                         no_arguments.get(), keywords.get()));
  if (!rebuilt) return -1;
  auto checked = downcast(rebuilt.get(), cell);
  if (!checked) {
    checked.error().raise();
    return -1;
  }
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
  if (value == self) Py_RETURN_NONE;
  ExclusiveBorrow receiver(self, cell.description());
  if (!receiver.ok()) return nullptr;
  ExclusiveBorrow other(value, cell.description());
  if (!other.ok()) return nullptr;
  exchange(self, value);
  Py_RETURN_NONE;
}

}  // namespace tarvex::py::parameter_detail

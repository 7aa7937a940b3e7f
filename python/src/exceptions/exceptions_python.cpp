// The parts of the exception vocabulary written in Python: BatchValidationError,
// the constructor and pickle form of ResidueCodeParseError and the
// context-reading methods of several exception classes.
#include <string>

#include "python/src/exceptions/exceptions.hpp"

namespace tarvex::embedded {
extern const std::string_view batch_validation_error_source;
extern const std::string_view residue_error_source;
extern const std::string_view error_accessors_source;
}  // namespace tarvex::embedded

namespace tarvex::py {

int create_batch_validation_error_class(PyObject* module) {
  Ref namespace_dict = Ref::steal(PyDict_New());
  if (!namespace_dict) return -1;
  if (PyDict_SetItemString(namespace_dict.get(), "ValueError", PyExc_ValueError) < 0) return -1;
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!builtins) return -1;
  Ref exec = Ref::steal(PyObject_GetAttrString(builtins.get(), "exec"));
  if (!exec) return -1;
  const std::string source(embedded::batch_validation_error_source);
  Ref source_text = Ref::steal(PyUnicode_FromStringAndSize(source.data(), source.size()));
  if (!source_text) return -1;
  Ref ran = Ref::steal(
      PyObject_CallFunctionObjArgs(exec.get(), source_text.get(), namespace_dict.get(), nullptr));
  if (!ran) return -1;
  // The class's methods keep the namespace alive as their globals.
  Ref key = Ref::steal(PyUnicode_FromString("BatchValidationError"));
  if (!key) return -1;
  PyObject* cls = PyDict_GetItemWithError(namespace_dict.get(), key.get());  // borrowed
  if (!cls) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_ValueError, "failed to create BatchValidationError class");
    }
    return -1;
  }
  Ref held = Ref::borrow(cls);
  return add_named_object(module, "BatchValidationError", held.get());
}

int install_error_accessors(PyObject* error_class, std::span<const ErrorAccessor> accessors) {
  // Run afresh on every call, like every helper module of the registration.
  Ref helpers = module_from_source(embedded::error_accessors_source, "_tarvex_error_accessors",
                                   "_tarvex_error_accessors");
  if (!helpers) return -1;
  for (const ErrorAccessor& entry : accessors) {
    Ref make = Ref::steal(PyObject_GetAttrString(helpers.get(), "accessor"));
    if (!make) return -1;
    Ref method = Ref::steal(PyObject_CallFunction(make.get(), "ss", entry.method, entry.attribute));
    if (!method) return -1;
    if (PyObject_SetAttrString(error_class, entry.method, method.get()) < 0) return -1;
  }
  return 0;
}

int install_residue_error_init(PyObject* error_class) {
  Ref helpers = module_from_source(embedded::residue_error_source, "_tarvex_residue_error",
                                   "_tarvex_residue_error");
  if (!helpers) return -1;
  Ref initialize = Ref::steal(PyObject_GetAttrString(helpers.get(), "initialize"));
  if (!initialize) return -1;
  if (PyObject_SetAttrString(error_class, "__init__", initialize.get()) < 0) return -1;
  // The constructor takes the name, not the message the default pickle
  // form would pass it.
  Ref reduce = Ref::steal(PyObject_GetAttrString(helpers.get(), "reduce"));
  if (!reduce) return -1;
  if (PyObject_SetAttrString(error_class, "__reduce__", reduce.get()) < 0) return -1;
  static constexpr ErrorAccessor kInput[] = {{"input", "_input"}};
  return install_error_accessors(error_class, kInput);
}

}  // namespace tarvex::py

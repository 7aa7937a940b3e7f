/*
 * Adds functions and objects to a module and runs helper Python source as a module. A batch of
 * definitions is handled one at a time: the function object is built, its name read back from it,
 * and both go to add_to_module, where every addition made here ends and where __all__ is kept in
 * step with the attributes. Failures come back as -1 or an empty Ref with the Python error set,
 * and end a batch at once, leaving earlier additions in place.
 */
#include "python/src/machinery/module_support.hpp"

#include "python/src/machinery/method_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvex::py {

void raise_type_mismatch(PyObject* object, const char* expected) {
  if (object == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
    return;
  }
  Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(object)));
  if (!name) {
    // The failed name lookup left its own error set; the mismatch is reported in its place.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "'<failed to extract type name>' object is not an instance of '%s'",
                 expected);
    return;
  }
  PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", name.get(), expected);
}

int add_to_module(PyObject* module, PyObject* name, PyObject* value) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing __all__ is made good here; another error from the lookup goes on to the
    // caller.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all) return -1;
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  }
  if (!PyList_Check(all.get())) {
    raise_type_mismatch(all.get(), "list");
    return -1;
  }
  // Earlier entries are not looked for: adding "x" twice lists it twice, while the attribute holds
  // the second value.
  if (PyList_Append(all.get(), name) < 0) return -1;
  return PyObject_SetAttr(module, name, value);
}

int add_named_object(PyObject* module, const char* name, PyObject* value) {
  Ref key = Ref::steal(PyUnicode_FromString(name));
  if (!key) return -1;
  return add_to_module(module, key.get(), value);
}

Ref new_module_function(PyObject* module, ModuleFunctionDef* definition) {
  // The check walks a table up to its null name, so the one definition is copied in front of such
  // an end entry. PyCMethod_New is given the original instead, since the function keeps the
  // pointer beyond this call.
  const PyMethodDef entry[] = {*definition, {nullptr, nullptr, 0, nullptr}};
  if (!check_guarded_entries("tarvex", nullptr, entry, nullptr)) return {};
  Ref module_name = Ref::steal(PyModule_GetNameObject(module));
  if (!module_name) return {};
  return Ref::steal(PyCMethod_New(definition, module, module_name.get(), nullptr));
}

int add_module_function(PyObject* module, PyObject* function) {
  Ref name = Ref::steal(PyObject_GetAttrString(function, "__name__"));
  if (!name) return -1;
  if (!PyUnicode_Check(name.get())) {
    raise_type_mismatch(name.get(), "str");
    return -1;
  }
  return add_to_module(module, name.get(), function);
}

int add_module_functions(PyObject* module, std::span<ModuleFunctionDef> definitions) {
  for (ModuleFunctionDef& definition : definitions) {
    Ref function = new_module_function(module, &definition);
    if (!function || add_module_function(module, function.get()) < 0) return -1;
  }
  return 0;
}

Ref module_from_source(std::string_view source, const char* file_name,
                       const char* module_name) {
  // Py_CompileStringExFlags reads up to a null byte, which a string_view need not have after its
  // last character; the copy supplies it.
  const std::string text(source);
  const char* compile_name = (file_name && *file_name) ? file_name : "<string>";
  Ref code = Ref::steal(
      Py_CompileStringExFlags(text.c_str(), compile_name, Py_file_input, nullptr, -1));
  if (!code) return {};
  Ref result = Ref::steal(
      PyImport_ExecCodeModuleEx(module_name, code.get(), compile_name));
  if (!result) return {};
  // The import call returns what sys.modules holds under the name after the code has run, and that
  // code may have put another object there.
  if (!PyModule_Check(result.get())) {
    raise_type_mismatch(result.get(), "module");
    return {};
  }
  return result;
}

}  // namespace tarvex::py

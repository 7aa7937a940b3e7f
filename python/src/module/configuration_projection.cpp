/*
 * Runs an embedded Python module and lets its `install` function finish the extension module from
 * the binding manifest. The manifest is written as JSON in C++ and parsed with Python's own json
 * module, so `install` receives ordinary Python objects. Each step needs the one before it, and
 * the first failure ends the sequence with the Python error set. The repr helper at the end relies
 * on an attribute found on the instance.
 */
#include "python/src/module/configuration_projection.hpp"

#include <exception>
#include <new>
#include <string>

#include "python/src/registry/manifest.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/module/keyword_call_form.hpp"
#include "python/src/module/registration.hpp"

namespace tarvex::embedded {
// `extern` is needed because a const at namespace scope would otherwise be local to this file.
extern const std::string_view configuration_projection_source;
}  // namespace tarvex::embedded

namespace tarvex::py {
namespace {

// While some registration items are still placeholders, the registry
// describes classes and methods the module does not have yet; the projection
// then covers what is there instead of failing the import.
bool surface_complete() {
  // One pending item in any step is enough for false.
  for (const RegistrationStep& step : registration_steps()) {
    for (RegistrationRows rows : step.parts) {
      for (const RegistrationItem& item : rows) {
        if (item.kind == RegistrationItem::Kind::pending) return false;
      }
    }
  }
  return true;
}

// The manifest as a Python str; null with MemoryError or RuntimeError set.
Ref manifest_text() {
  // A C++ exception must not travel through the interpreter's C frames, so both handlers turn it
  // into a Python error. bad_alloc derives from std::exception and has to be caught first.
  try {
    const std::string json = binding_manifest_json();
    return Ref::steal(
        PyUnicode_FromStringAndSize(json.data(), static_cast<Py_ssize_t>(json.size())));
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return {};
}

}  // namespace

int install_configuration_projection(PyObject* module) {
  Ref projection = module_from_source(embedded::configuration_projection_source,
                                      "_configuration_projection.py", "_tarvex_configuration");
  if (!projection) return -1;
  Ref json = Ref::steal(PyImport_ImportModule("json"));
  if (!json) return -1;
  Ref loads = get_attribute(json.get(), "loads");
  if (!loads) return -1;
  Ref text = manifest_text();
  if (!text) return -1;
  Ref document = Ref::steal(PyObject_CallOneArg(loads.get(), text.get()));
  if (!document) return -1;

  Ref install = get_attribute(projection.get(), "install");
  if (!install) return -1;
  Ref arguments = Ref::steal(PyTuple_Pack(2, module, document.get()));
  if (!arguments) return -1;
  Ref keywords = Ref::steal(PyDict_New());
  if (!keywords) return -1;
  // `complete` is passed only when it is False; otherwise the default in `install` applies.
  if (!surface_complete() && set_item(keywords.get(), "complete", Py_False) < 0) return -1;
  Ref call_form = Ref::steal(keyword_call_form_type());
  if (!call_form || set_item(keywords.get(), "native_call_form", call_form.get()) < 0) return -1;
  Ref installed = Ref::steal(PyObject_Call(install.get(), arguments.get(), keywords.get()));
  if (!installed) return -1;

  // Read after `install` has returned, so changes it makes to `declarations` are included.
  Ref declarations = get_attribute(projection.get(), "declarations");
  if (!declarations) return -1;
  return add_named_object(module, "_configuration_declarations", declarations.get());
}

PyObject* call_configuration_repr(PyObject* self) {
  Ref render = Ref::steal(PyObject_GetAttrString(self, "_configuration_repr"));
  if (!render) return nullptr;
  Ref text = Ref::steal(PyObject_CallNoArgs(render.get()));
  if (!text) return nullptr;
  // Subclasses of str pass this check; anything else, None included, raises the mismatch error.
  if (!PyUnicode_Check(text.get())) {
    raise_type_mismatch(text.get(), "str");
    return nullptr;
  }
  return text.release();
}

}  // namespace tarvex::py

// The module's add operation, module-function records and helper modules
// compiled from embedded Python source. Every registration step uses these.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <span>
#include <string>
#include <string_view>

namespace tarvex::py {

// One module function: its Python name, entry, calling convention and
// docstring. The docstring begins with the text-signature line, then "--" and
// an empty line, so the interpreter derives __text_signature__ from it.
using ModuleFunctionDef = PyMethodDef;

// Raises TypeError "'<type of object>' object is not an instance of
// '<expected>'" ("'None' is not an instance of '<expected>'" for None).
void raise_type_mismatch(PyObject* object, const char* expected);

// Appends name to the module's __all__ (creating the list on first use) and
// sets the attribute, replacing any earlier value. Borrows name and value.
int add_to_module(PyObject* module, PyObject* name, PyObject* value);

// add_to_module with the name given as UTF-8 text.
int add_named_object(PyObject* module, const char* name, PyObject* value);

// A built-in function bound to the module: __self__ is the module and
// __module__ its name. The definition must outlive the function (static).
Ref new_module_function(PyObject* module, ModuleFunctionDef* definition);

// Adds a function object under its own __name__.
int add_module_function(PyObject* module, PyObject* function);

// new_module_function then add_module_function for each definition, in order.
int add_module_functions(PyObject* module, std::span<ModuleFunctionDef> definitions);

// Compiles source in file mode and runs it as module module_name (entered in
// sys.modules). An empty file_name compiles as "<string>".
Ref module_from_source(std::string_view source, const char* file_name,
                       const char* module_name);

}  // namespace tarvex::py

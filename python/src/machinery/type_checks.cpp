/*
 * Tests Python arguments against module classes and reports failures. downcast returns a mismatch
 * as a value without wording it; downcast_argument then calls raise() before note_argument,
 * because a note can only be added to an exception that is already set.
 */
#include "python/src/machinery/type_checks.hpp"

#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

void TypeMismatch::raise() const {
  if (!expected_type) return;
  Ref name = Ref::steal(PyType_GetQualName(reinterpret_cast<PyTypeObject*>(expected_type.get())));
  if (!name) return;
  const char* expected = PyUnicode_AsUTF8(name.get());
  if (expected == nullptr) return;
  raise_type_mismatch(object, expected);
}

std::expected<PyObject*, TypeMismatch> downcast(PyObject* object, ClassTypeCell& cell) {
  PyTypeObject* type = cell.get_or_create();
  // Without its type object nothing is an instance of the class; the error
  // of the failed creation stays set for raise().
  if (type == nullptr) return std::unexpected(TypeMismatch{object, Ref{}});
  // The exact match is tried first, so the subtype test runs only for other types.
  if (Py_IS_TYPE(object, type) || PyType_IsSubtype(Py_TYPE(object), type)) return object;
  return std::unexpected(
      TypeMismatch{object, Ref::borrow(reinterpret_cast<PyObject*>(type))});
}

void note_argument(const char* argument) {
  // Takes ownership and clears the error indicator, so add_note runs with no exception pending.
  // PyErr_SetRaisedException later consumes this reference.
  PyObject* error = PyErr_GetRaisedException();
  if (error == nullptr) return;
  Ref note = Ref::steal(PyUnicode_FromFormat("while processing '%s'", argument));
  if (note) {
    Ref result = Ref::steal(PyObject_CallMethod(error, "add_note", "O", note.get()));
    if (!result) PyErr_Clear();
  } else {
    PyErr_Clear();
  }
  PyErr_SetRaisedException(error);
}

PyObject* downcast_argument(PyObject* object, ClassTypeCell& cell, const char* argument) {
  auto checked = downcast(object, cell);
  if (checked) return *checked;
  checked.error().raise();
  note_argument(argument);
  return nullptr;
}

}  // namespace tarvex::py

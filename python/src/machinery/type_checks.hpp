// Tests that an argument is an instance of a module class, and the note that
// names the argument in every conversion error of a wrapper.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

#include <expected>

namespace tarvex::py {

// A failed class test: the tested object (borrowed) and the expected type.
// Nothing is formatted until it is raised, so callers that fall back to
// another form or return NotImplemented pay nothing for it.
struct TypeMismatch {
  PyObject* object;
  Ref expected_type;

  // Raises TypeError "'<type>' object is not an instance of '<class>'"
  // ("'None' is not an instance of '<class>'" for None).
  void raise() const;
};

// The object itself (borrowed) when it is an instance of the class, else the
// mismatch. The class's type object is created on first use; failing that,
// the mismatch has no expected type and the creation's error stays set.
std::expected<PyObject*, TypeMismatch> downcast(PyObject* object, ClassTypeCell& cell);

// Attaches the note "while processing '<argument>'" to the current exception;
// a note that cannot be attached is dropped. Every failed conversion of a
// named wrapper argument goes through here.
void note_argument(const char* argument);

// downcast, then on failure raise the TypeError with the argument's note and
// return null.
PyObject* downcast_argument(PyObject* object, ClassTypeCell& cell, const char* argument);

}  // namespace tarvex::py

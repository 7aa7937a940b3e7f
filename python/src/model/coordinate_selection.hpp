// The value behind the coordinate-selection classes of the writers
// (`CxCoordinateSelection`, `MolCoordinateSelection`): which stored
// coordinates an export uses. Each class keeps its own table of methods and
// texts; the constructors and the comparison are shared.
#pragma once

#include <Python.h>

#include <cstdint>

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

// Automatic (0), a stored 2D set (1) or a stored 3D conformer (2), by its
// stored id; the automatic kind has no id.
struct CoordinateSelection {
  std::uint8_t kind = 0;
  std::uint64_t id = 0;
  friend bool operator==(const CoordinateSelection& a, const CoordinateSelection& b) {
    return a.kind == b.kind && (a.kind == 0 || a.id == b.id);
  }
};

// A new instance of the class in `cell` holding `selection`.
Ref new_coordinate_selection(ClassTypeCell& cell, CoordinateSelection selection);

// The `two_d(id)` and `three_d(id)` constructors (`kind` 1 or 2); `function`
// names the method in argument errors.
PyObject* coordinate_selection_with_id(ClassTypeCell& cell, const char* function,
                                       std::uint8_t kind, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

// Equality and inequality with another instance of the same class.
PyObject* compare_coordinate_selections(ClassTypeCell& cell, PyObject* a, PyObject* b, int op);

}  // namespace tarvex::py

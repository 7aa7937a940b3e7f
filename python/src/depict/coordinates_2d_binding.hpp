// The depiction domain of the Python module: Coordinate2DParams and the 2D
// coordinate methods of Molecule.
#pragma once

#include <optional>

#include "ops/coords2d_op.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& coordinate_2d_params_cell();

// A copy of the settings of a Coordinate2DParams argument (class check and
// shared borrow, failures noted with `argument`); nothing with the error set.
std::optional<ops::Coordinate2DParams> coordinate_2d_params_argument(PyObject* object,
                                                                     const char* argument);

}  // namespace tarvex::py

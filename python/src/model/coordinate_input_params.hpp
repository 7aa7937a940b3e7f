// The parameter class of the caller-supplied 2D coordinate methods.
#pragma once

#include <optional>

#include "ops/coords2d_op.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& coordinate_2d_input_params_cell();

// The record of a Coordinate2DInputParams argument; nothing with TypeError
// (noted with the argument) for an object of another class.
std::optional<ops::Coordinate2DInputParams> coordinate_2d_input_params_argument(
    PyObject* object, const char* argument);

}  // namespace tarvex::py

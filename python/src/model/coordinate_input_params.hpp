// The parameter classes of the caller-supplied 2D and 3D coordinate methods.
#pragma once

#include <optional>

#include "ops/coords2d_op.hpp"
#include "ops/coordinate_input.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& coordinate_2d_input_params_cell();

// The record of a Coordinate2DInputParams argument; nothing with TypeError
// (noted with the argument) for an object of another class.
std::optional<ops::Coordinate2DInputParams> coordinate_2d_input_params_argument(
    PyObject* object, const char* argument);

ClassTypeCell& coordinate_3d_input_params_cell();
ClassTypeCell& replace_3d_coordinates_params_cell();

// The records of Coordinate3DInputParams and Replace3DCoordinatesParams
// arguments, as coordinate_2d_input_params_argument reads its own.
std::optional<ops::Coordinate3DInputParams> coordinate_3d_input_params_argument(
    PyObject* object, const char* argument);
std::optional<ops::Replace3DCoordinatesParams> replace_3d_coordinates_params_argument(
    PyObject* object, const char* argument);

}  // namespace tarvex::py

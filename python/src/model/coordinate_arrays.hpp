// The one reader of caller-supplied coordinate arrays: a NumPy array (or
// anything NumPy turns into a two-dimensional float64 array) with one row per
// atom. It checks the shape only; finiteness and the meaning of a third
// column belong to the callers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// Rows of 2 or 3 values (2D mode) or of 3 values, one row per atom. On
// failure nothing is returned and the error is set, without an argument
// note: TypeError "<2D|3D> coordinates must be a 2D numeric array: <reason>",
// or CoordinateInputError RowCount / Shape.
std::optional<std::vector<std::vector<double>>> extract_coordinate_array(PyObject* value,
                                                                         std::uint64_t expected_rows,
                                                                         bool two_d_mode);

}  // namespace tarvex::py

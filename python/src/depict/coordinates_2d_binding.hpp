// The depiction domain of the Python module: Coordinate2DParams and the 2D
// coordinate methods of Molecule.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& coordinate_2d_params_cell();

}  // namespace tarvex::py

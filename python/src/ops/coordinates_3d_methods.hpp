// The parameter class of the atom-position methods of Molecule; the methods
// themselves join Molecule through molecule_coordinate_3d_methods().
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& atom_position_params_cell();

}  // namespace tarvex::py

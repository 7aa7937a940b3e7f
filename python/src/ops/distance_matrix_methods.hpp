// The classes of the distance-matrix methods of Molecule: the result class
// DenseMatrix and the parameter classes DistanceMatrixParams and
// DistanceMatrix3dParams; the methods join Molecule through
// molecule_distance_matrix_methods().
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& dense_matrix_cell();
ClassTypeCell& distance_matrix_params_cell();
ClassTypeCell& distance_matrix_3d_params_cell();

}  // namespace tarvex::py

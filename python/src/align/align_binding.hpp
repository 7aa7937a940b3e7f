// Alignment and RMSD in the Python module: the atom-correspondence value
// AlignmentAtomMap, the five alignment parameter classes, the four result
// classes, and the alignment and RMSD methods of Molecule.
#pragma once

#include <span>

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& alignment_atom_map_cell();
ClassTypeCell& alignment_parameters_cell();
ClassTypeCell& best_alignment_parameters_cell();
ClassTypeCell& coordinate_rmsd_parameters_cell();
ClassTypeCell& all_conformer_rmsd_parameters_cell();
ClassTypeCell& conformer_alignment_parameters_cell();
ClassTypeCell& alignment_transform_cell();
ClassTypeCell& alignment_result_cell();
ClassTypeCell& conformer_rmsd_cell();
ClassTypeCell& conformer_alignment_report_cell();

}  // namespace tarvex::py

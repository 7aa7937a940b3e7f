// Conformer embedding from Python: the reports of the embedding methods of
// Molecule (the methods themselves join Molecule's method table).
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& embed_molecule_result_cell();
ClassTypeCell& embed_multiple_confs_result_cell();

}  // namespace tarvex::py

// CIP labels from Python: CipLabelOptions and the CIP label methods of
// Molecule.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& cip_label_options_cell();

}  // namespace tarvex::py

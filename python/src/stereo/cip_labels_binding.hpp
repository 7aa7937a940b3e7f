// CIP labels and potential stereo from Python: CipLabelOptions, the
// potential-stereo classes, and their Molecule methods.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& cip_label_options_cell();
// LigandRef (ligand_ref_binding.cpp).
ClassTypeCell& ligand_ref_cell();

// Potential stereo (potential_stereo_binding.cpp).
ClassTypeCell& potential_stereo_params_cell();
ClassTypeCell& potential_stereo_center_cell();
ClassTypeCell& potential_stereo_info_cell();
ClassTypeCell& ring_stereo_relation_cell();
ClassTypeCell& potential_stereo_result_cell();

}  // namespace tarvex::py

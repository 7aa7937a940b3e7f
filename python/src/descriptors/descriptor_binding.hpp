// The descriptor domain of the Python module: the descriptor methods of
// Molecule and their result classes CrippenTotals and
// LabuteAsaContributions.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& crippen_totals_cell();
ClassTypeCell& labute_asa_contributions_cell();

}  // namespace tarvex::py

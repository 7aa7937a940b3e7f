// Chemistry-problem detection from Python: the read-only classes
// ChemistryProblem and ChemistryProblemReport, and the Molecule methods that
// inspect a molecule the way sanitization would, listing every over-valent
// atom and the kekulization failure instead of raising.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& chemistry_problem_cell();
ClassTypeCell& chemistry_problem_report_cell();

}  // namespace tarvex::py

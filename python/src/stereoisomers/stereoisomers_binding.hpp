// Stereoisomers from Python: StereoisomerOptions, StereoisomerRandomSource,
// StereoisomerIterator and the Molecule methods that enumerate and count.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& stereoisomer_options_cell();
ClassTypeCell& stereoisomer_random_source_cell();
ClassTypeCell& stereoisomer_iterator_cell();

}  // namespace tarvex::py

// The InChI face of the Python module: InchiReadParams, InchiWriteParams,
// the Molecule methods (from_inchi, to_inchi, to_inchi_key and their
// _with_params twins) and the module function inchi_to_key.
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& inchi_read_params_cell();
ClassTypeCell& inchi_write_params_cell();

extern ModuleFunctionDef inchi_to_key_function;

}  // namespace tarvex::py

// The binary archive face of the Python module: Molecule.to_binary,
// Molecule.from_binary, pickling through __reduce__ and __reduce_ex__, and
// the reconstruction function _molecule_from_binary.
#pragma once

#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

extern ModuleFunctionDef molecule_from_binary_function_def;

}  // namespace tarvex::py

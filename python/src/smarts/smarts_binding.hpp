// The SMARTS parameter classes of the Python module.
#pragma once

#include <optional>

#include "python/src/machinery/class_machinery.hpp"
#include "smarts/smarts.hpp"

namespace tarvex::py {

ClassTypeCell& smarts_write_params_cell();

// A copy of the record of a SmartsWriteParams argument, or nothing with the
// TypeError (naming `argument`) or borrow error set.
std::optional<smarts::SmartsWriteParams> read_smarts_write_params(PyObject* object,
                                                                  const char* argument);

}  // namespace tarvex::py

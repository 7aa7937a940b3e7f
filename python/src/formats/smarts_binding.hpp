// The SMARTS parameter classes of the Python module.
#pragma once

#include "machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& smarts_write_params_cell();

}  // namespace tarvex::py

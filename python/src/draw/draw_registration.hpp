// The exception-table rows of draw; module/exception_tables.cpp
// gathers them for the conversion of library errors.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

// The folder's rows of the exception table.
ConverterRows draw_exception_rows();

}  // namespace tarvex::py

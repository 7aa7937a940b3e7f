// Property values read and written as text and numbers, in one include.
//
// - The one text form of a property value (property_string.hpp), which every
//   writer that puts a property into text goes through.
// - Property values read as signed 32-bit or unsigned integers, whatever kind
//   they were stored in (property_i32.hpp, property_numeric.hpp).
// - Binary64 numbers read from the text fields of files (float_text.hpp).
//
// Pure functions, safe on any thread; a value that does not read comes back
// as a property error for the caller to wrap in its own domain's error.
#pragma once

#include "core/values/float_text.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"

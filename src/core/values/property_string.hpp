// The one text form of a property value.
//
// Every writer that puts a property into text (SD data and molfile property
// blocks, CX extensions, mol2 and XYZ output, drawing labels, fingerprint atom
// codes, query property tests, Python's `property_value_to_text`) goes through
// `format_property_value`, so a value prints the same everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "model/property_value.hpp"

namespace tarvex::core {

// The text of a value by its kind:
//   String        the text unchanged
//   Int, UInt     decimal, "-" for a negative value, no "+", no leading zeros
//   IntVector     "[1,-2,3]", "[]" when empty
//   StringVector  "[a,b]": texts unquoted and unescaped, "[]" when empty
//   Double        the "%.17g" form ("0.10000000000000001", "1e+17", "-0",
//                 "nan", "-nan", "inf", "-inf"); not the shortest round trip
//   Bool          "1" or "0"
// Never fails.
std::string format_property_value(const model::PropertyValue& value);

// The decimal text of a signed 32-bit integer ("-2147483648" for the smallest
// value).
std::string i32_to_decimal_string(std::int32_t value);

}  // namespace tarvex::core

// Property values read as signed 32-bit integers. Numeric properties often
// arrive as text (SD files, CX extensions, Python), so text is read with
// exact rules; every caller turns a failure into an error of its own domain.
#pragma once

#include <cstdint>
#include <expected>

#include "errors/property_errors.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {

// Int as is; UInt up to 2147483647 (above: UnsignedOverflow); String as an
// optionally signed decimal integer with trailing whitespace (tab, line feed,
// vertical tab, form feed, carriage return, space) dropped and leading
// whitespace refused (Lexical: Empty for no digits, Character with the byte
// and its position counting the sign, Overflow past 4294967295); a magnitude
// that fits 32 unsigned bits but not the signed range is SignedTextOverflow.
// Every other kind is InvalidKind. The value is never changed.
std::expected<std::int32_t, errors::PropertyI32ReadError> property_value_as_i32(
    const model::PropertyValue& value);

}  // namespace tarvex::core

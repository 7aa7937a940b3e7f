// Property values read as unsigned integers, whatever kind they were stored
// in: an SD file gives text, perception gives integers, and writers, stereo
// code and reactions read both the same way.
#pragma once

#include <cstdint>
#include <expected>

#include "errors/property_errors.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {

// UInt as is; a non-negative Int; a String of decimal digits with an optional
// leading "+" or "-" and trailing whitespace (tab, newline, vertical tab, form
// feed, carriage return, space). Leading whitespace is an invalid character.
// A "-" negates modulo 2^32 ("-1" gives 4294967295). A magnitude beyond 32
// bits is a lexical Overflow; any other kind is InvalidKind.
std::expected<std::uint32_t, errors::PropertyU32ReadError> property_value_as_u32(
    const model::PropertyValue& value);

// The same read over the unsigned 64-bit range; a text magnitude beyond 64 bits
// is LexicalOverflow.
std::expected<std::uint64_t, errors::PropertyU64ReadError> property_value_as_u64(
    const model::PropertyValue& value);

}  // namespace tarvex::core

// Binary64 numbers read from text fields of files: SD and SGroup fields, XYZ
// blocks, CX coordinates, and the fixed-width display positions of SGroup
// data fields.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "errors/property_errors.hpp"

namespace tarvex::core {

struct FloatTextRead {
  std::size_t consumed = 0;  // bytes taken from the front, skipped whitespace included
  double value = 0.0;
};

// Reads a number from the front of `text` with the C library's decimal and
// hexadecimal number syntax: leading whitespace (bytes 9 to 13 and space), an
// optional sign, then "inf"/"infinity", "nan" with an optional "(payload)",
// a "0x" hexadecimal significand with an optional "p" binary exponent, or
// decimal digits with an optional "e" exponent. The result is correctly
// rounded to nearest, ties to even; too large gives infinity, too small a
// subnormal or zero. A text offering no number gives (0, 0.0); whether bytes
// left over are an error is the caller's call. Never reads past the text.
FloatTextRead parse_float_text(std::string_view text);

// Reads one fixed-width field of at most ten bytes (it also ends at its first
// NUL byte) as a whole number: spaces trimmed at both ends, an optional sign,
// then exactly "inf", "infinity", "nan" or "nan(...)" in any case, or decimal
// digits with at most one "." and an optional exponent. Rounds by the
// thread's current floating-point rounding mode. Fails with kind Syntax when
// there are no digits, TrailingByte when bytes follow the number (carrying the
// value read so far), and Overflow when the value is beyond the finite range
// (carrying the largest finite value with the sign).
std::expected<double, errors::DoubleLexicalReadError> read_fixed_width_decimal(
    std::string_view field);

}  // namespace tarvex::core

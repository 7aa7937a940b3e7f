// Number text of coordinate files. The digits of a value come from scaling
// it to an integer of 18 or 19 significant digits and rounding half away
// from zero at the wanted digit (so the exact binary tie 0.125 gives "0.13"
// at two decimals, unlike the C library); the fixed layout then places them
// around the decimal point. Written files are compared byte for byte, so
// every writer formats through these two operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex::bio {

struct DecimalDigits {
  bool negative = false;
  std::string_view special;  // "NaN" or "Inf" for those inputs, else empty
  char digits[24] = {};
  std::uint32_t digit_count = 0;
  // The magnitude is 0.d1d2...dn x 10^decimal_position.
  std::int32_t decimal_position = 0;
  [[nodiscard]] std::string_view text() const { return {digits, digit_count}; }
};

// `precision` with bit 31 clear: decimals wanted after the point; with bit 31
// set: significant digits, the low 27 bits plus one.
DecimalDigits real_to_decimal_digits(double value, std::uint32_t precision);

// Fixed-point text with exactly `decimals` places; "NaN", "Inf" and "-Inf"
// for special values. No blanks.
std::string format_cif_fixed_number(double value, std::uint32_t decimals);
// Appends the same text to `out`.
void append_cif_fixed_number(std::string& out, double value, std::uint32_t decimals);

// The shorter of fixed and exponent notation with at most `precision` (1 to
// 17) significant digits, as CIF values are written: 0.5, 1200, 1e-05,
// 1.5e+10, Inf, -NaN.
std::string format_cif_general_number(double value, std::uint32_t precision);

}  // namespace tarvex::bio

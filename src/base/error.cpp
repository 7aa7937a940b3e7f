/*
 * Turns doubles, 32-bit values and single characters into the pieces of text that error messages
 * and debug forms are built from.
 */
#include "base/error.hpp"

#include <charconv>
#include <cstdio>

namespace tarvex {

std::string format_double(double value) {
  // Plain positional notation, never an exponent: 1e21 prints all its digits.
  char buffer[400];
  // Even the smallest subnormal, -5e-324 with its 324 decimals, fits in 400 characters, so `ec`
  // goes unread.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, end);
}

std::string format_hex8(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", value);
  return buffer;
}

std::string_view debug_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

}  // namespace tarvex

/*
 * Converts a property value to a signed 32-bit integer by testing its kind in turn: a stored
 * integer is returned or range-checked, a string is parsed, other kinds are refused. The parser
 * trims the end, takes the sign and builds the magnitude in 64 bits; the signed limit is applied
 * only after the last digit. Failures come back as error values.
 */
#include "core/values/property_i32.hpp"

#include <string_view>

namespace tarvex::core {
namespace {

using errors::DecimalMagnitudeError;
using errors::PropertyI32ReadError;

constexpr std::uint64_t kSignedMax = 2147483647;
constexpr std::uint64_t kUnsignedMax = 4294967295;

bool is_trailing_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::expected<std::int32_t, PropertyI32ReadError> text_as_i32(const model::PropertyText& value) {
  std::string_view text = value.view();
  while (!text.empty() && is_trailing_space(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  const auto lexical = [&](DecimalMagnitudeError error) {
    return std::unexpected(PropertyI32ReadError::Lexical{value, std::move(error)});
  };
  bool negative = false;
  std::size_t position = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    position = 1;
  }
  // Also reached by a lone sign and by text that was all whitespace, since trimming comes first.
  if (position == text.size()) return lexical(DecimalMagnitudeError::Empty{});
  std::uint64_t magnitude = 0;
  for (; position < text.size(); ++position) {
    const auto byte = static_cast<std::uint8_t>(text[position]);
    if (byte < '0' || byte > '9') return lexical(DecimalMagnitudeError::Character{position, byte});
    magnitude = magnitude * 10 + (byte - '0');
    // Tested after each digit, so the product never passes 42949672959 and cannot wrap. The first
    // failure wins: "4294967296x" is Overflow, not Character.
    if (magnitude > kUnsignedMax) return lexical(DecimalMagnitudeError::Overflow{});
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  const std::uint64_t limit = negative ? kSignedMax + 1 : kSignedMax;
  if (magnitude > limit) {
    return std::unexpected(PropertyI32ReadError::SignedTextOverflow{
        value, static_cast<std::uint32_t>(magnitude), negative});
  }
  // Widened before negating, because 2147483648 has no positive 32-bit signed form.
  const auto signed_magnitude = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -signed_magnitude : signed_magnitude);
}

}  // namespace

std::expected<std::int32_t, PropertyI32ReadError> property_value_as_i32(
    const model::PropertyValue& value) {
  if (const std::int32_t* number = value.if_int()) return *number;
  if (const std::uint32_t* number = value.if_uint()) {
    if (*number > kSignedMax)
      return std::unexpected(PropertyI32ReadError::UnsignedOverflow{*number});
    return static_cast<std::int32_t>(*number);
  }
  if (const model::PropertyText* text = value.if_string()) return text_as_i32(*text);
  return std::unexpected(PropertyI32ReadError::InvalidKind{value.kind()});
}

}  // namespace tarvex::core

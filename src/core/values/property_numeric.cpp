/*
 * Converts property values to unsigned 32-bit or 64-bit integers. Both readers take stored
 * integers directly and pass strings to one shared digit parser, giving it the largest magnitude
 * their width allows. The parser returns magnitude and sign separately, so each reader applies the
 * sign in its own width. Parser errors are wrapped together with the original, untrimmed text.
 */
#include "core/values/property_numeric.hpp"

#include <limits>
#include <string_view>

namespace tarvex::core {

namespace {

using errors::DecimalMagnitudeError;

bool is_numeric_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The sign stays apart from the digits because the wrap-around of a negative text depends on the
// width the caller wants.
struct SignedMagnitude {
  std::uint64_t magnitude = 0;
  bool negative = false;
};

// An optionally signed run of decimal digits, trailing whitespace dropped.
// The magnitude is checked against `limit` after every digit; exceeding it is
// Overflow. Positions count from the start of the text, the sign included.
std::expected<SignedMagnitude, DecimalMagnitudeError> read_signed_decimal(std::string_view text,
                                                                          std::uint64_t limit) {
  while (!text.empty() && is_numeric_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  SignedMagnitude result;
  std::size_t position = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    result.negative = text[0] == '-';
    position = 1;
  }
  if (position == text.size()) return std::unexpected(DecimalMagnitudeError::Empty{});
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; position < text.size(); ++position) {
    const auto byte = static_cast<std::uint8_t>(text[position]);
    if (byte < '0' || byte > '9')
      return std::unexpected(DecimalMagnitudeError::Character{position, byte});
    const std::uint64_t digit = byte - '0';
    // Tested before multiplying, so the 64-bit product cannot wrap. With 1844674407370955161 read
    // so far, a next digit 5 passes and gives the 64-bit maximum, while a 6 is refused.
    if (result.magnitude > (kMax - digit) / 10)
      return std::unexpected(DecimalMagnitudeError::Overflow{});
    result.magnitude = result.magnitude * 10 + digit;
    // Matters for the 32-bit limit, where "4294967296" stops here; at the 64-bit limit the test
    // above has already caught any excess.
    if (result.magnitude > limit) return std::unexpected(DecimalMagnitudeError::Overflow{});
  }
  return result;
}

}  // namespace

std::expected<std::uint32_t, errors::PropertyU32ReadError> property_value_as_u32(
    const model::PropertyValue& value) {
  using Error = errors::PropertyU32ReadError;
  if (const std::uint32_t* v = value.if_uint()) return *v;
  if (const std::int32_t* v = value.if_int()) {
    // A stored negative integer is refused, whereas a negative text wraps below.
    if (*v < 0) return std::unexpected(Error::Negative{*v});
    return static_cast<std::uint32_t>(*v);
  }
  const model::PropertyText* text = value.if_string();
  if (text == nullptr) return std::unexpected(Error::InvalidKind{value.kind()});
  auto read = read_signed_decimal(text->view(), std::numeric_limits<std::uint32_t>::max());
  if (!read) return std::unexpected(Error::Lexical{*text, std::move(read.error())});
  const auto magnitude = static_cast<std::uint32_t>(read->magnitude);
  // The limit passed to the parser makes the narrowing lossless. "-4294967295" gives 1 and "-0"
  // gives 0.
  return read->negative ? 0u - magnitude : magnitude;
}

std::expected<std::uint64_t, errors::PropertyU64ReadError> property_value_as_u64(
    const model::PropertyValue& value) {
  using Error = errors::PropertyU64ReadError;
  if (const std::uint32_t* v = value.if_uint()) return *v;
  if (const std::int32_t* v = value.if_int()) {
    if (*v < 0) return std::unexpected(Error::Negative{*v});
    return static_cast<std::uint64_t>(*v);
  }
  const model::PropertyText* text = value.if_string();
  if (text == nullptr) return std::unexpected(Error::InvalidKind{value.kind()});
  auto read = read_signed_decimal(text->view(), std::numeric_limits<std::uint64_t>::max());
  if (!read) {
    // Overflow gets its own error kind here, carrying just the text; the 32-bit reader leaves it
    // inside Lexical.
    if (read.error().get_if<DecimalMagnitudeError::Overflow>() != nullptr) {
      return std::unexpected(Error::LexicalOverflow{*text});
    }
    return std::unexpected(Error::Lexical{*text, std::move(read.error())});
  }
  // The subtraction is done in 64 bits, so "-1" gives 18446744073709551615.
  return read->negative ? 0u - read->magnitude : read->magnitude;
}

}  // namespace tarvex::core

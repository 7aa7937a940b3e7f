// Reading property values as signed 32-bit integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/values/property_i32.hpp"

namespace {

using tarvex::core::property_value_as_i32;
using tarvex::errors::DecimalMagnitudeError;
using tarvex::errors::PropertyI32ReadError;
using tarvex::model::PropertyValue;

// Trailing blanks, a leading plus and the full signed range are accepted. The lowest value is
// written -2147483647 - 1 because the literal 2147483648 does not fit in an int before the minus
// applies.
TEST(PropertyI32, AcceptedValues) {
  const std::vector<std::pair<PropertyValue, std::int32_t>> cases{
      {PropertyValue::int32(-5), -5},
      {PropertyValue::uint32(2147483647u), 2147483647},
      {PropertyValue::string("42\n "), 42},
      {PropertyValue::string("+7"), 7},
      {PropertyValue::string("-2147483648"), -2147483647 - 1},
      {PropertyValue::string("0\t"), 0},
  };
  for (const auto& [value, expected] : cases) {
    const auto read = property_value_as_i32(value);
    // Stops the test before an empty result is dereferenced. The streamed message is evaluated
    // only on failure, so error() is not called on a successful read.
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, expected);
  }
}

TEST(PropertyI32, RefusedValues) {
  EXPECT_EQ(property_value_as_i32(PropertyValue::uint32(2147483648u)).error().variant_name(),
            "UnsignedOverflow");
  // The kind decides, not the number: 3.0 is a whole number and is still refused.
  EXPECT_EQ(property_value_as_i32(PropertyValue::float64(3.0)).error().message(),
            "bad_any_cast reading Double as signed int");
  EXPECT_EQ(property_value_as_i32(PropertyValue::boolean(true)).error().variant_name(),
            "InvalidKind");
  EXPECT_EQ(property_value_as_i32(PropertyValue::int_vector({1})).error().variant_name(),
            "InvalidKind");

  // Takes text that the reader refuses and returns a copy of the cause, since the result owning it
  // ends with the call. Another kind of error throws, which fails the test instead of
  // dereferencing null.
  const auto lexical = [](const char* text) -> DecimalMagnitudeError {
    const auto read = property_value_as_i32(PropertyValue::string(text));
    const auto* kind = read.error().get_if<PropertyI32ReadError::Lexical>();
    if (kind == nullptr) throw std::invalid_argument(std::string("not lexical: ") + text);
    return *kind->source;
  };
  // A leading blank is an invalid digit at position 0; the sign counts.
  const auto blank = lexical(" 12");
  ASSERT_NE(blank.get_if<DecimalMagnitudeError::Character>(), nullptr);
  EXPECT_EQ(blank.get_if<DecimalMagnitudeError::Character>()->position, 0u);
  EXPECT_EQ(lexical("-1x").get_if<DecimalMagnitudeError::Character>()->position, 2u);
  EXPECT_NE(lexical("-").get_if<DecimalMagnitudeError::Empty>(), nullptr);
  // Trailing blanks are dropped before digits are looked for, so blanks alone leave nothing and
  // count as empty, not as a bad character at 0.
  EXPECT_NE(lexical(" \n").get_if<DecimalMagnitudeError::Empty>(), nullptr);
  EXPECT_NE(lexical("").get_if<DecimalMagnitudeError::Empty>(), nullptr);
  EXPECT_NE(lexical("4294967296").get_if<DecimalMagnitudeError::Overflow>(), nullptr);

  // One past the signed maximum still fits the unsigned 32-bit magnitude, so this fails at the
  // later sign step, unlike 4294967296 above. With a minus the same magnitude is accepted.
  const auto out_of_range = property_value_as_i32(PropertyValue::string("2147483648"));
  const auto* signed_overflow =
      out_of_range.error().get_if<PropertyI32ReadError::SignedTextOverflow>();
  ASSERT_NE(signed_overflow, nullptr);
  EXPECT_EQ(signed_overflow->magnitude, 2147483648u);
  EXPECT_FALSE(signed_overflow->negative);
}

}  // namespace

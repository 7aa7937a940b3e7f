/*
 * Pins the exact text that property values and signed integers are turned into. Small tables fix
 * the form of each kind and the edge cases of doubles, and a pseudo-random run compares finite
 * doubles with snprintf. Comparisons are on whole strings, so a changed digit, sign or exponent
 * form fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/values/property_string.hpp"

namespace tarvex::core {
namespace {

using model::PropertyValue;

// Builds a double from its exact bits, which lets the tests choose the sign bit of a NaN.
double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

TEST(FormatPropertyValue, EachKindHasOneTextForm) {
  struct Case {
    PropertyValue value;
    std::string text;
  };
  // Vector elements are joined by commas without quoting, so {"a,b", "c"} prints the same as three
  // separate strings would.
  const Case cases[] = {
      {PropertyValue::string("a b\t"), "a b\t"},
      {PropertyValue::string(""), ""},
      {PropertyValue::int32(0), "0"},
      {PropertyValue::int32(-2147483647 - 1), "-2147483648"},
      {PropertyValue::int32(2147483647), "2147483647"},
      {PropertyValue::uint32(0), "0"},
      {PropertyValue::uint32(4294967295u), "4294967295"},
      {PropertyValue::uint32(10000), "10000"},
      {PropertyValue::int_vector({1, -2, 3}), "[1,-2,3]"},
      {PropertyValue::int_vector({}), "[]"},
      {PropertyValue::string_vector({"a,b", "c"}), "[a,b,c]"},
      {PropertyValue::string_vector({}), "[]"},
      {PropertyValue::boolean(true), "1"},
      {PropertyValue::boolean(false), "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_property_value(c.value), c.text) << debug_string(c.value);
}

TEST(FormatPropertyValue, DoublesPrintSeventeenSignificantDigits) {
  // The fixed form holds for decimal exponents from -4 to 16: 1e16 is written out, 1e17 is not,
  // and 1e-5 switches at the lower end. Trailing zeros are dropped, and the sign of zero and of
  // NaN is kept.
  const std::pair<double, std::string> cases[] = {
      {1.5, "1.5"},
      {100.0, "100"},
      {0.1, "0.10000000000000001"},
      {1e16, "10000000000000000"},
      {1e17, "1e+17"},
      {0.0001, "0.0001"},
      {1e-5, "1.0000000000000001e-05"},
      {1.0 / 3.0, "0.33333333333333331"},
      {-2.5e-7, "-2.4999999999999999e-07"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {from_bits(0x7FF8000000000000), "nan"},
      {from_bits(0xFFF8000000000001), "-nan"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(format_property_value(PropertyValue::float64(value)), text);
}

// The C library's "%.17g" is the reference for every finite value.
TEST(FormatPropertyValue, DoublesMatchPrintfPrecision17) {
  // The fixed seed repeats the same sequence on every run, so a reported index identifies its
  // value.
  std::mt19937_64 random(7);
  char expected[64];
  for (int i = 0; i < 20000; ++i) {
    // Bit patterns cover every exponent; scaled integers cover the fixed form.
    double value = from_bits(random());
    // Odd rounds replace the bit pattern: i % 4 == 1 gives values below 1, i % 4 == 3 multiples of
    // 1e10 below 1e16.
    if (i % 2 == 1) value = static_cast<double>(random() % 1000000) * (i % 4 == 1 ? 1e-6 : 1e10);
    // Random bits can form an infinity or NaN; the table above covers those.
    if (!std::isfinite(value)) continue;
    std::snprintf(expected, sizeof expected, "%.17g", value);
    ASSERT_EQ(format_property_value(PropertyValue::float64(value)), expected) << i;
  }
}

TEST(I32ToDecimalString, SignAndEveryDigitGroup) {
  // The lowest value has no positive counterpart in 32 bits, so plain negation would overflow.
  // 1000000007 checks that inner zeros survive.
  const std::pair<std::int32_t, std::string> cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {42, "42"},
      {100, "100"},
      {-9999, "-9999"},
      {10000, "10000"},
      {123456789, "123456789"},
      {1000000007, "1000000007"},
      {-2147483647 - 1, "-2147483648"},
      {2147483647, "2147483647"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(i32_to_decimal_string(value), text);
}

}  // namespace
}  // namespace tarvex::core

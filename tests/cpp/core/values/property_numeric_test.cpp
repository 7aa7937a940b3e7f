/*
 * Runs tables of property values through the unsigned 32-bit and 64-bit readers and compares the
 * number, or the refusal's message and cause, with the expected one. A row goes to one shared
 * checker, which takes the reader as a parameter, so both widths are held to the same rules. Rows
 * with an empty error text expect success, the others a refusal. A separate test opens a lexical
 * error and inspects its fields, which the message comparison alone does not reach.
 */
#include "core/values/property_numeric.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::core {
namespace {

using model::PropertyValue;

// One table row. The defaults let a successful row give just value and number; a refused row puts
// 0 in the number's place, which is then not compared.
struct Case {
  PropertyValue value;
  std::uint64_t expected = 0;  // when `error` is empty
  std::string error = {};      // the expected message
  std::string source = {};     // the expected source message, if any
};

// Read can be either reader, as long as its error offers message() and source(). A failed ASSERT
// returns from this function only, so the caller's loop goes on to the next row.
template <class Read>
void check(const Case& c, Read read) {
  const auto result = read(c.value);
  const std::string label = debug_string(c.value);
  if (c.error.empty()) {
    ASSERT_TRUE(result.has_value()) << label << ": " << result.error().message();
    EXPECT_EQ(*result, c.expected) << label;
    // Without this return a successful row would run into the refusal checks below and fail there.
    return;
  }
  ASSERT_FALSE(result.has_value()) << label;
  EXPECT_EQ(result.error().message(), c.error) << label;
  const Error* source = result.error().source();
  // A null source compares as empty text, so a refused row that leaves the source out also demands
  // that the error reports no cause.
  EXPECT_EQ(source ? source->message() : "", c.source) << label;
}

TEST(PropertyValueAsU32, ReadsEveryKind) {
  // Negative text wraps modulo 2^32 while a negative int32 is refused: "-5" gives 4294967296 - 5 =
  // 4294967291, but int32 -3 is an error. Byte positions count the sign, so the point in "-1.5" is
  // at byte 2. In "+ " the blank is dropped and a sign without digits remains, which is empty; the
  // message still quotes the text with its blank.
  const Case cases[] = {
      {PropertyValue::uint32(4294967295u), 4294967295u},
      {PropertyValue::int32(7), 7},
      {PropertyValue::int32(-3), 0,
       "signed value -3 causes negative_overflow converting to unsigned int"},
      {PropertyValue::string("42 \t\r\n"), 42},
      {PropertyValue::string("+42"), 42},
      {PropertyValue::string("007"), 7},
      {PropertyValue::string("-1"), 4294967295u},
      {PropertyValue::string("-5"), 4294967291u},
      {PropertyValue::string("-0"), 0},
      {PropertyValue::string("4294967295"), 4294967295u},
      {PropertyValue::string("4294967296"), 0,
       "bad_any_cast reading string 4294967296 as "
       "unsigned int: "
       "unsigned decimal magnitude exceeds u32",
       "unsigned decimal magnitude exceeds u32"},
      {PropertyValue::string(" 42"), 0,
       "bad_any_cast reading string  42 as unsigned int: invalid decimal "
       "character 32 at byte 0",
       "invalid decimal character 32 at byte 0"},
      {PropertyValue::string("12a"), 0,
       "bad_any_cast reading string 12a as unsigned int: invalid decimal "
       "character 97 at "
       "byte 2",
       "invalid decimal character 97 at byte 2"},
      {PropertyValue::string("-1.5"), 0,
       "bad_any_cast reading string -1.5 as unsigned int: invalid "
       "decimal character 46 at "
       "byte 2",
       "invalid decimal character 46 at byte 2"},
      {PropertyValue::string("+ "), 0,
       "bad_any_cast reading string +  as unsigned int: empty unsigned decimal "
       "magnitude",
       "empty unsigned decimal magnitude"},
      {PropertyValue::string(" "), 0,
       "bad_any_cast reading string   as unsigned int: empty unsigned decimal "
       "magnitude",
       "empty unsigned decimal magnitude"},
      {PropertyValue::float64(1.0), 0, "bad_any_cast reading Double as unsigned int"},
      {PropertyValue::boolean(true), 0, "bad_any_cast reading Bool as unsigned int"},
      {PropertyValue::int_vector({1}), 0, "bad_any_cast reading IntVector as unsigned int"},
  };
  for (const Case& c : cases) check(c, property_value_as_u32);
}

TEST(PropertyValueAsU32, LexicalErrorKeepsTheTextAndItsCause) {
  const auto result = property_value_as_u32(PropertyValue::string("9x "));
  ASSERT_FALSE(result.has_value());
  const auto* lexical = result.error().get_if<errors::PropertyU32ReadError::Lexical>();
  // Guards the dereferences below, as get_if gives null when the error is another alternative.
  ASSERT_NE(lexical, nullptr);
  EXPECT_EQ(lexical->value, "9x ");  // trailing whitespace included
  const auto* character = lexical->source->get_if<errors::DecimalMagnitudeError::Character>();
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->position, 1u);
  // The field holds the raw byte, whereas the message prints its number, 120 for 'x'.
  EXPECT_EQ(character->byte, 'x');
}

TEST(PropertyValueAsU64, ReadsTheIndexRange) {
  // Text wraps modulo 2^64 here, so "-1" gives 18446744073709551615. Overflow rows name no source:
  // the message mentions the cause, but source() is expected to be null, unlike the 32-bit
  // overflow above.
  const Case cases[] = {
      {PropertyValue::uint32(4294967295u), 4294967295u},
      {PropertyValue::int32(2147483647), 2147483647},
      {PropertyValue::int32(-1), 0,
       "signed value -1 causes negative_overflow converting to uint64_t"},
      {PropertyValue::string("4294967296"), 4294967296u},
      {PropertyValue::string("18446744073709551615\n"), 18446744073709551615u},
      {PropertyValue::string("-1"), 18446744073709551615u},
      {PropertyValue::string("18446744073709551616"), 0,
       "bad_any_cast reading string 18446744073709551616 as uint64_t: unsigned decimal magnitude "
       "exceeds u64"},
      {PropertyValue::string("99999999999999999999999"), 0,
       "bad_any_cast reading string 99999999999999999999999 as uint64_t: unsigned decimal "
       "magnitude exceeds u64"},
      {PropertyValue::string("-"), 0,
       "bad_any_cast reading string - as uint64_t: empty unsigned decimal "
       "magnitude",
       "empty unsigned decimal magnitude"},
      {PropertyValue::string("1e3"), 0,
       "bad_any_cast reading string 1e3 as uint64_t: invalid decimal "
       "character 101 at byte 1",
       "invalid decimal character 101 at byte 1"},
      {PropertyValue::string_vector({}), 0, "bad_any_cast reading StringVector as uint64_t"},
  };
  for (const Case& c : cases) check(c, property_value_as_u64);
}

}  // namespace
}  // namespace tarvex::core

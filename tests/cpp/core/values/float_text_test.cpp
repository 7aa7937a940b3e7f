/*
 * Checks two readers of floating-point text. parse_float_text takes the longest number at the
 * front and reports how many bytes it used; read_fixed_width_decimal wants one number to fill a
 * field and otherwise returns a typed error record. Hand-written tables pin the edge cases, random
 * text is compared with the C library, and the last test changes the rounding mode. Values are
 * mostly compared bit by bit.
 */
#include "core/values/float_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace tarvex::core {
namespace {

using errors::DoubleLexicalErrorKind;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// Comparing bits separates -0.0 from 0.0 and lets NaN match NaN, payload and sign included; ==
// does neither.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(ParseFloatText, TakesTheLongestNumberAtTheFront) {
  struct Case {
    std::string_view text;
    // Counts from the start of the text, skipped white space included: "  1.5e3x" uses 2 + 5 = 7
    // bytes. It is 0 when no number is found, even after blanks.
    std::size_t consumed;
    std::uint64_t value_bits;
  };
  // An incomplete tail is given back: "1e" reads as 1, "0x" as the 0 alone, "infinite" as "inf".
  // In the tie rows 0x20000000000001 is 2^53 + 1, halfway between 2^53 and 2^53 + 2, and goes to
  // the even 2^53. A NaN payload fills the low 51 bits, so 123 gives 0x7B; one too large for 64
  // bits, such as 2^64, sets them all.
  const Case cases[] = {
      {"  1.5e3x", 7, bits(1500.0)},
      {"1e", 1, bits(1.0)},
      {"1e+", 1, bits(1.0)},
      {"-0", 2, bits(-0.0)},
      {"+.5", 3, bits(0.5)},
      {"5.", 2, bits(5.0)},
      {"1.2.3", 3, bits(1.2)},
      {"\v\f\r\n\t 7", 7, bits(7.0)},
      {"0x1p-2", 6, bits(0.25)},
      {"-0X1.8P1", 8, bits(-3.0)},
      {"0x.8", 4, bits(0.5)},
      {"0x1p", 3, bits(1.0)},
      {"0x", 1, bits(0.0)},
      {"-0x.", 2, bits(-0.0)},
      {"0x1p-1074", 9, bits(std::numeric_limits<double>::denorm_min())},
      {"0x1p-1075", 9, bits(0.0)},  // a tie, to even: zero
      {"0x1.8p-1075", 11, bits(std::numeric_limits<double>::denorm_min())},
      {"0x1.ffff8880888888p-1026", 24, 0x0001FFFF88808889},  // a subnormal above a tie rounds up
      {"0x1p1024", 8, bits(kInfinity)},
      {"0x1.fffffffffffff8p1023", 23, bits(kInfinity)},  // rounds up past the largest value
      {"0x1.fffffffffffff7ffp1023", 25, bits(kMax)},
      {"0x10000000000000001p0", 21, bits(18446744073709551616.0)},
      {"0x20000000000001p0", 18, bits(9007199254740992.0)},          // tie, even below
      {"0x20000000000003p0", 18, bits(9007199254740996.0)},          // tie, even above
      {"0x20000000000001000001p-24", 26, bits(9007199254740994.0)},  // sticky bit breaks the tie
      {"infinite", 3, bits(kInfinity)},
      {"-INFinity!", 9, bits(-kInfinity)},
      {"in", 0, bits(0.0)},
      {"NaN", 3, 0x7FF8000000000000},
      {"-nan", 4, 0xFFF8000000000000},
      {"nan(123", 3, 0x7FF8000000000000},
      {"nan(123)", 8, 0x7FF800000000007B},
      {"nan(0x1F)", 9, 0x7FF800000000001F},
      {"nan(017)", 8, 0x7FF800000000000F},
      {"nan(019)", 8, 0x7FF8000000000000},  // not octal: the plain quiet NaN
      {"nan(ab_c)", 9, 0x7FF8000000000000},
      {"nan(18446744073709551616)", 25, 0x7FFFFFFFFFFFFFFF},
      {"nan(0xfffffffffffffffff)", 24, 0x7FFFFFFFFFFFFFFF},
      {"nan(0x8000000000000)", 20, 0x7FF8000000000000},  // bit 51 is beyond the payload
      {".", 0, bits(0.0)},
      {"-", 0, bits(0.0)},
      {"  ", 0, bits(0.0)},
      {"", 0, bits(0.0)},
      {"e5", 0, bits(0.0)},
      {"1e400", 5, bits(kInfinity)},
      {"-1e400", 6, bits(-kInfinity)},
      {"1e-400", 6, bits(0.0)},
      {"-1e-400", 7, bits(-0.0)},
      {"2.4703282292062328e-324", 23, bits(std::numeric_limits<double>::denorm_min())},
      {"1e99999999999999999999999", 25, bits(kInfinity)},
      {"0e99999999999999999999999", 25, bits(0.0)},
      {"0.1", 3, bits(0.1)},
  };
  for (const Case& c : cases) {
    const FloatTextRead read = parse_float_text(c.text);
    EXPECT_EQ(read.consumed, c.consumed) << c.text;
    EXPECT_EQ(bits(read.value), c.value_bits) << c.text;
  }
}

// The view ends after "123" but the buffer goes on with "45e17", so a reader that ignored the
// length would return a longer number.
TEST(ParseFloatText, NeverReadsPastTheText) {
  const std::string text = "12345e17";
  const FloatTextRead read = parse_float_text(std::string_view(text).substr(0, 3));
  EXPECT_EQ(read.consumed, 3u);
  EXPECT_EQ(read.value, 123.0);
}

// glibc's strtod follows the same C syntax and rounds correctly; random
// numbers and random mixtures of the syntax's pieces must read the same.
TEST(ParseFloatText, AgreesWithTheCLibraryConversion) {
  // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937_64 random(11);
  const std::string_view pieces[] = {" ", "\t", "+",   "-",     "0",
                                     "1", "5",  "9",   ".",     "e",
                                     "E", "p",  "P",   "x",     "0x",
                                     "a", "F",  "inf", "inity", "nan",
                                     "(", ")",  "_",   "00000", "4999999999999999999"};
  // Builds 1 to 40 digits with an optional point; when point equals count the loop never reaches
  // it and none is written. About a third of the digits are zero and a third the top digit on
  // purpose, besides the random ones.
  auto random_number = [&](bool hex) {
    const char* digits = hex ? "0123456789abcdef" : "0123456789";
    std::string text = hex ? "0x" : "";
    const int count = 1 + static_cast<int>(random() % 40);
    const int point = static_cast<int>(random() % (count + 1));
    for (int i = 0; i < count; ++i) {
      if (i == point) text += '.';
      const int extreme =
          static_cast<int>(random() % 3);  // runs of zeros and top digits sit on ties
      text += extreme == 0 ? digits[random() % (hex ? 16 : 10)]
                           : (extreme == 1 ? '0' : digits[hex ? 15 : 9]);
    }
    // Hexadecimal subnormals stay out: some C libraries round them wrongly
    // (the cases above pin them down).
    const long exponent =
        hex ? static_cast<long>(random() % 2000) - 1000 : static_cast<long>(random() % 700) - 360;
    // Decimal exponents run from -360 to 339, past both ends of the double range, so underflow and
    // overflow are met as well.
    return text + (hex ? "p" : "e") + std::to_string(exponent);
  };
  // Each third text is a mixture of pieces, mostly malformed; the others alternate between decimal
  // and hexadecimal numbers.
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    if (i % 3 == 2) {
      const int count = 1 + static_cast<int>(random() % 10);
      for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    } else {
      text = (random() % 2 ? "-" : "") + random_number(i % 3 == 1);
    }
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    const FloatTextRead read = parse_float_text(text);
    // Both the stopping point and the bits must agree; the first mismatch ends the test and prints
    // its text.
    ASSERT_EQ(read.consumed, static_cast<std::size_t>(end - text.c_str())) << text;
    ASSERT_EQ(bits(read.value), bits(expected)) << text;
  }
}

TEST(ReadFixedWidthDecimal, ReadsOneWholeField) {
  struct Case {
    std::string_view field;
    std::uint64_t value_bits;
  };
  // Blanks may surround the number. The NUL case gives its length explicitly, since a plain
  // literal would be cut at the NUL. Underflow, as in 1e-999, is a zero and not an error.
  const Case cases[] = {
      {"   -1.5   ", bits(-1.5)},
      {"2.5e2", bits(250.0)},
      {"+.5", bits(0.5)},
      {"-0", bits(-0.0)},
      {"1e-999", bits(0.0)},
      {std::string_view("12\0abcdefg", 10), bits(12.0)},  // the field ends at its first NUL
      {"1234567890123", bits(1234567890.0)},              // and after ten bytes
      {"  INF", bits(kInfinity)},
      {"-Infinity", bits(-kInfinity)},
      {"nan", 0x7FF8000000000000},
      {"-NaN(x y)", 0xFFF8000000000000},
  };
  for (const Case& c : cases) {
    const auto value = read_fixed_width_decimal(c.field);
    ASSERT_TRUE(value.has_value()) << c.field << ": " << value.error().message();
    EXPECT_EQ(bits(*value), c.value_bits) << c.field;
  }
}

TEST(ReadFixedWidthDecimal, FailsOnAnythingButOneNumber) {
  struct Case {
    std::string_view field;
    DoubleLexicalErrorKind kind;
    // Where reading stopped: for "  1 2" it is 3, just after the first number, not the position of
    // the 2.
    std::uint64_t consumed;
    double value;
    // Left empty where the text is not compared.
    std::string message;
  };
  // Unlike the free-form reader, a field accepts no partial match: "infinite" is a syntax error at
  // byte 0. Overflow still reports a value, the largest finite double with the number's sign, and
  // all bytes as consumed.
  const Case cases[] = {
      {"1.5x", DoubleLexicalErrorKind::TrailingByte, 3, 1.5,
       "bad lexical cast: source type value could not be interpreted as target (TrailingByte, byte "
       "3)"},
      {"  1 2", DoubleLexicalErrorKind::TrailingByte, 3, 1.0, ""},
      {"1e", DoubleLexicalErrorKind::TrailingByte, 1, 1.0, ""},
      {"infinite", DoubleLexicalErrorKind::Syntax, 0, 0.0, ""},
      {"1e999", DoubleLexicalErrorKind::Overflow, 5, kMax,
       "bad lexical cast: source type value could not be interpreted as target (Overflow, byte 5)"},
      {"-1e999", DoubleLexicalErrorKind::Overflow, 6, -kMax, ""},
      {"          ", DoubleLexicalErrorKind::Syntax, 10, 0.0,
       "bad lexical cast: source type value could not be interpreted as target (Syntax, byte 10)"},
      {"", DoubleLexicalErrorKind::Syntax, 0, 0.0, ""},
      {" -", DoubleLexicalErrorKind::Syntax, 2, 0.0, ""},
      {"abc", DoubleLexicalErrorKind::Syntax, 0, 0.0, ""},
  };
  for (const Case& c : cases) {
    const auto value = read_fixed_width_decimal(c.field);
    ASSERT_FALSE(value.has_value()) << c.field;
    const auto& record = value.error().record();
    EXPECT_EQ(record.kind, c.kind) << c.field;
    EXPECT_EQ(record.consumed, c.consumed) << c.field;
    EXPECT_EQ(record.value_bits, bits(c.value)) << c.field;
    if (!c.message.empty()) {
      EXPECT_EQ(value.error().message(), c.message);
    }
  }
}

// 0.1 lies between two neighbouring doubles, ending in 99 and 9A, so the mode decides which one is
// returned. Rounding down also turns -1e-999 into the smallest negative subnormal instead of -0.
TEST(ReadFixedWidthDecimal, RoundsByTheCurrentRoundingMode) {
  const int saved = std::fegetround();
  std::fesetround(FE_DOWNWARD);
  const auto down = read_fixed_width_decimal("0.1");
  const auto tiny = read_fixed_width_decimal("-1e-999");
  std::fesetround(FE_UPWARD);
  const auto up = read_fixed_width_decimal("0.1");
  // The mode belongs to the whole thread and a failed ASSERT leaves the test at once, so it is
  // restored before the first check.
  std::fesetround(saved);
  ASSERT_TRUE(down && up && tiny);
  EXPECT_EQ(bits(*down), 0x3FB9999999999999u);
  EXPECT_EQ(bits(*up), 0x3FB999999999999Au);
  EXPECT_EQ(*tiny, -std::numeric_limits<double>::denorm_min());
  // The free-form reader stays with round-to-nearest whatever the mode.
  std::fesetround(FE_DOWNWARD);
  // Following the downward mode would give the neighbour ending in 99, which differs from the
  // literal 0.1.
  const double nearest = parse_float_text("0.1").value;
  std::fesetround(saved);
  EXPECT_EQ(nearest, 0.1);
}

}  // namespace
}  // namespace tarvex::core

/*
 * Checks the text forms used in messages: doubles, fixed-width hex and escaped characters, ending
 * with a TextError whose debug form must apply the same escapes to a whole message.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text_error.hpp"

namespace {

TEST(FormatDouble, ShortestTextReadsBackExactly) {
  for (double value : {0.1, 1.0, -2.5, 1e-300, 6.02214076e23, 0.30000000000000004}) {
    const std::string text = tarvex::format_double(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(tarvex::format_double(0.1), "0.1");
  EXPECT_EQ(tarvex::format_double(1.0), "1");
  // Large whole values are spelled out in digits, without an exponent.
  EXPECT_EQ(tarvex::format_double(1e21), "1000000000000000000000");
}

TEST(FormatHex8, ZeroPaddedLowercase) {
  EXPECT_EQ(tarvex::format_hex8(0xf00), "0x00000f00");
  EXPECT_EQ(tarvex::format_hex8(0xFFFFFFFFu), "0xffffffff");
}

// The debug form quotes a text with its quotes, backslashes and line breaks
// escaped, every other byte as it stands.
TEST(DebugEscape, QuotedTextsEscapeQuotesBackslashesAndLineBreaks) {
  EXPECT_EQ(tarvex::debug_escape('"'), "\\\"");
  EXPECT_EQ(tarvex::debug_escape('\\'), "\\\\");
  EXPECT_EQ(tarvex::debug_escape('\n'), "\\n");
  EXPECT_EQ(tarvex::debug_escape('\r'), "\\r");
  EXPECT_EQ(tarvex::debug_escape('\t'), "\\t");
  // An empty result means the character needs no escape, which holds even for NUL and DEL.
  for (const char plain : {'a', ' ', '\'', '\0', '\x7f'}) {
    EXPECT_TRUE(tarvex::debug_escape(plain).empty()) << static_cast<int>(plain);
  }
  // One message mixes all five escaped characters with a single quote, which must come through
  // unchanged.
  const tarvex::TextError error("E", "Kind", "a\"b\\c\nd\re\tf'g");
  EXPECT_EQ(error.debug(), "Kind(\"a\\\"b\\\\c\\nd\\re\\tf'g\")");
}

}  // namespace

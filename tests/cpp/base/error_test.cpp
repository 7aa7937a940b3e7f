#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(FormatDouble, ShortestTextReadsBackExactly) {
  for (double value : {0.1, 1.0, -2.5, 1e-300, 6.02214076e23, 0.30000000000000004}) {
    const std::string text = tarvex::format_double(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(tarvex::format_double(0.1), "0.1");
  EXPECT_EQ(tarvex::format_double(1.0), "1");
  EXPECT_EQ(tarvex::format_double(1e21), "1000000000000000000000");
}

TEST(FormatHex8, ZeroPaddedLowercase) {
  EXPECT_EQ(tarvex::format_hex8(0xf00), "0x00000f00");
  EXPECT_EQ(tarvex::format_hex8(0xFFFFFFFFu), "0xffffffff");
}

}  // namespace

#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <string_view>

namespace tarvex {
namespace {

struct Utf8Case {
  std::string bytes;
  std::string problem;  // empty: valid
  std::string lossy;
};

TEST(Utf8, ProblemsAndReplacements) {
  const Utf8Case cases[] = {
      {"", "", ""},
      {"plain ascii text, longer than eight", "", "plain ascii text, longer than eight"},
      {"caf\xC3\xA9", "", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "invalid utf-8 sequence of 1 bytes from index 1", "a\xEF\xBF\xBD" "b"},
      // Overlong form and a surrogate are refused at their second byte.
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1",
       "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 0", "\xEF\xBF\xBD" "A"},
      {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2", "ab\xEF\xBF\xBD"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_problem(c.bytes), c.problem);
    EXPECT_EQ(is_utf8(c.bytes), c.problem.empty());
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
  }
}

// One byte of 0x80 or above anywhere, in the wide blocks, the narrower steps
// or the tail, makes the text not ASCII, and the UTF-8 check names its index
// (the ASCII run before it is measured exactly), wherever the text starts
// relative to a 16-byte boundary.
TEST(Utf8, AsciiWhereverTheHighByteStands) {
  constexpr std::size_t kLongest = 150;
  for (std::size_t start = 0; start < 16; ++start) {
    std::string buffer(start + kLongest, '~');
    for (std::size_t length = 0; length <= kLongest; ++length) {
      const std::string_view plain(buffer.data() + start, length);
      EXPECT_TRUE(is_ascii(plain)) << start << " " << length;
      EXPECT_TRUE(is_utf8(plain)) << start << " " << length;
      for (std::size_t at = 0; at < length; ++at) {
        buffer[start + at] = '\x80';
        EXPECT_FALSE(is_ascii(plain)) << start << " " << length << " " << at;
        EXPECT_EQ(utf8_problem(plain), "invalid utf-8 sequence of 1 bytes from index " + std::to_string(at))
            << start << " " << length;
        buffer[start + at] = '~';
      }
    }
  }
}

// Messages quote texts from anywhere: printable characters stand as they
// are, control characters and stray bytes become "\xNN", one per byte.
TEST(Utf8, ReadableText) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"[C:1]>>[C:1]O", "[C:1]>>[C:1]O"},
      {"F/C=C\\F", "F/C=C\\F"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\n", "tab\\x09here\\x0a"},
      {"\x7f", "\\x7f"},
      // U+0085 and U+009F are controls; U+00A0 is printable.
      {"\xC2\x85\xC2\x9F\xC2\xA0", "\\xc2\\x85\\xc2\\x9f\xC2\xA0"},
      {"a\xFF" "b", "a\\xff" "b"},
      {"\xE2\x82" "A", "\\xe2\\x82" "A"},
      {"ab\xE2\x82", "ab\\xe2\\x82"},
      {"\xC0\xAF", "\\xc0\\xaf"},
  };
  for (const auto& [bytes, shown] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(readable_text(bytes), shown);
  }
}

// Every text of up to two bytes reads as valid UTF-8 without a control byte.
TEST(Utf8, ReadableTextIsAlwaysPrintableUtf8) {
  const auto check = [](const std::string& bytes) {
    const std::string shown = readable_text(bytes);
    ASSERT_TRUE(is_utf8(shown)) << shown;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto byte = static_cast<unsigned char>(shown[i]);
      ASSERT_TRUE(byte >= 0x20 && byte != 0x7f) << shown;
      if (byte == 0xc2) ASSERT_GE(static_cast<unsigned char>(shown[i + 1]), 0xa0) << shown;
    }
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  }
}

}  // namespace
}  // namespace tarvex

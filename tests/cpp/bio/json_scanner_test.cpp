/*
 * Runs scan_json_arena on in-memory text and checks both the faults it locates and the arena it
 * builds. The scan decodes strings inside the caller's buffer, and values and keys are offsets
 * into it, so the buffer must outlive the arena and text is read from it after the scan. An object
 * or array holds a range in arena.members or arena.elements, whose entries are in turn indexes
 * into arena.values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

// Takes a non-const string because the scan may rewrite it.
std::expected<JsonArena, JsonError> scan_text(std::string& buffer) { return scan_json_arena(buffer); }

// Every fault with its kind, offset, line and byte column.
TEST(JsonScanner, FaultsAreLocatedByKindOffsetLineAndColumn) {
  using K = JsonErrorKind;
  // Offsets start at 0, lines and columns at 1, and columns count bytes.
  struct Case {
    std::string_view text;
    K kind;
    std::size_t offset, line, column;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"", K::MissingRootElement, 0, 1, 1},
      {" \r\n\t", K::MissingRootElement, 4, 2, 2},
      {"  7", K::BadRoot, 2, 1, 3},
      {"\"a\"", K::BadRoot, 0, 1, 1},
      {"[1,]", K::ExpectedValue, 3, 1, 4},
      {"[1,,2]", K::UnexpectedComma, 3, 1, 4},
      {"[,1]", K::UnexpectedComma, 1, 1, 2},
      {"{\"a\":1,}", K::MissingObjectKey, 7, 1, 8},
      {"{,}", K::MissingObjectKey, 1, 1, 2},
      {"[1 2]", K::ExpectedComma, 3, 1, 4},
      {"[1}", K::ExpectedComma, 2, 1, 3},
      {"{\"a\" 1}", K::ExpectedColon, 5, 1, 6},
      {"{\"a\"", K::ExpectedColon, 4, 1, 5},
      {"[] x", K::ExpectedEndOfInput, 3, 1, 4},
      {"[]\0"sv, K::ExpectedEndOfInput, 2, 1, 3},
      {"[01]", K::ExpectedComma, 2, 1, 3},
      {"[1.x]", K::InvalidNumber, 3, 1, 4},
      {"[-x]", K::InvalidNumber, 2, 1, 3},
      {"[1e]", K::MissingExponent, 3, 1, 4},
      {"[1E+]", K::MissingExponent, 4, 1, 5},
      {"[1", K::UnexpectedEnd, 2, 1, 3},
      {"[tru", K::UnexpectedEnd, 1, 1, 2},
      {"[nulx]", K::ExpectedNull, 1, 1, 2},
      {"[fals]", K::ExpectedFalse, 1, 1, 2},
      {"[trUe]", K::ExpectedTrue, 1, 1, 2},
      {"[+1]", K::ExpectedValue, 1, 1, 2},
      {"[\xc3]", K::ExpectedValue, 1, 1, 2},
      {"[\0]"sv, K::UnexpectedEnd, 1, 1, 2},
      {"[1,\0]"sv, K::UnexpectedEnd, 3, 1, 4},
      {"[\"a\tb\"]", K::IllegalCodepoint, 3, 1, 4},
      {"[\"a", K::UnexpectedEnd, 3, 1, 4},
      {"[\"\\q\"]", K::UnknownEscape, 3, 1, 4},
      {"[\"\\", K::UnexpectedEnd, 3, 1, 4},
      {"[\"\\u12g4\"]", K::InvalidUnicodeEscape, 7, 1, 8},
      {"[\"\\u12", K::UnexpectedEnd, 4, 1, 5},
      {"[\"\\ud83d\"]", K::UnexpectedEndOfUtf16, 8, 1, 9},
      {"[\"\\ud83dxxxxxx\"]", K::ExpectedU, 8, 1, 9},
      {"[\"\\ud83d\\u0041\"]", K::InvalidUtf16TrailSurrogate, 14, 1, 15},
      {"[\"\xf8\"]", K::InvalidUtf8, 2, 1, 3},
      {"[\"\xc3x\"]", K::InvalidUtf8, 3, 1, 4},
      {"[\"\xe2\x82", K::UnexpectedEnd, 2, 1, 3},
      // Breaks: LF, CR and CRLF count once each; decoded "\n" escapes never.
      {"[\n1,\r2,\r\n3 4]", K::ExpectedComma, 11, 4, 3},
      {"[\"\\n\\n\",\n x]", K::ExpectedValue, 10, 2, 2},
  };
  for (const Case& c : cases) {
    // Each case gets its own writable copy, since the view refers to a string literal.
    std::string buffer(c.text);
    const auto scanned = scan_text(buffer);
    ASSERT_FALSE(scanned.has_value()) << c.text;
    const JsonError& error = scanned.error();
    EXPECT_EQ(error.kind, c.kind) << c.text << ": " << error.message();
    EXPECT_EQ(error.byte_offset, c.offset) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    // Only an illegal codepoint carries an argument, the value of the offending byte; a tab shows
    // up as 9 in the message below.
    EXPECT_EQ(error.argument.has_value(), c.kind == K::IllegalCodepoint) << c.text;
  }
  std::string tab = "[\"\t\"]";
  EXPECT_EQ(scan_text(tab).error().message(), "illegal unprintable codepoint in string: 9");
  std::string cut = "[tr";
  EXPECT_EQ(scan_text(cut).error().message(), "unexpected end of input");
}

// The arena: records in closing order (the root last), contiguous member
// and element ranges, numbers as written, duplicate keys kept.
TEST(JsonScanner, ArenaRecordsEveryValueWithTheRootLast) {
  std::string text = R"({"a": [1, -0.5e+3, true], "b": {}, "a": null, "s": "x y", "f": false})";
  const auto arena = scan_text(text).value();
  // Nine values: the root, the list and its three elements, then the empty object, the null, the
  // string and the false. Keys are not counted, as they live in the members.
  ASSERT_EQ(arena.values.size(), 9u);
  const JsonValue& root = arena.values.back();
  ASSERT_EQ(root.kind, JsonValueKind::Object);
  ASSERT_EQ(root.second - root.first, 5u);
  const auto key = [&](std::size_t m) {
    // Members of one object are contiguous, so the m-th is at root.first + m. A repeated key has
    // an entry of its own, which is why keys 0 and 2 are both "a".
    const JsonMember& member = arena.members[root.first + m];
    return text.substr(member.key_start, member.key_end - member.key_start);
  };
  EXPECT_EQ(key(0), "a");
  EXPECT_EQ(key(2), "a");
  const JsonValue& list = arena.values[arena.members[root.first].value];
  ASSERT_EQ(list.kind, JsonValueKind::Array);
  ASSERT_EQ(list.second - list.first, 3u);
  const JsonValue& number = arena.values[arena.elements[list.first + 1]];
  EXPECT_EQ(number.kind, JsonValueKind::Number);
  // A number is kept as the range of its source text and is not converted, so its sign, exponent
  // and digits survive.
  EXPECT_EQ(text.substr(number.first, number.second - number.first), "-0.5e+3");
  // For a boolean, flag is 1 for true and 0 for false.
  EXPECT_EQ(arena.values[arena.elements[list.first + 2]].flag, 1);
  const JsonValue& empty = arena.values[arena.members[root.first + 1].value];
  EXPECT_EQ(empty.kind, JsonValueKind::Object);
  EXPECT_EQ(empty.first, empty.second);
  EXPECT_EQ(arena.values[arena.members[root.first + 2].value].kind, JsonValueKind::Null);
  const JsonValue& words = arena.values[arena.members[root.first + 3].value];
  EXPECT_EQ(text.substr(words.first, words.second - words.first), "x y");
  EXPECT_EQ(arena.values[arena.members[root.first + 4].value].flag, 0);
  for (std::string_view root_text : {"[]", " {} "}) {
    std::string buffer(root_text);
    EXPECT_EQ(scan_text(buffer).value().values.size(), 1u) << root_text;
  }
}

TEST(JsonScanner, StringsDecodeInPlace) {
  struct Case {
    std::string_view text;
    std::string_view decoded;
  };
  const Case cases[] = {
      {R"(["plain"])", "plain"},
      {R"(["\u00e9"])", "\xc3\xa9"},
      {R"(["a\"\\\/\b\f\n\r\tz"])", "a\"\\/\b\f\n\r\tz"},
      {R"(["\ud83d\ude00!"])", "\xf0\x9f\x98\x80!"},
      {R"(["\udc00"])", "\xed\xb0\x80"},
      {"[\"caf\xc3\xa9 \\u0041\"]", "caf\xc3\xa9 A"},
  };
  for (const Case& c : cases) {
    std::string buffer(c.text);
    const auto arena = scan_text(buffer).value();
    // The root array is the last value, and its first element is the string under test.
    const JsonValue& value = arena.values[arena.elements[arena.values.back().first]];
    ASSERT_EQ(value.kind, JsonValueKind::String);
    EXPECT_EQ(buffer.substr(value.first, value.second - value.first), c.decoded) << c.text;
  }
}

// Nesting costs memory, not call depth: a million levels scan, and a
// million unclosed ones fail cleanly.
TEST(JsonScanner, DeepNestingNeverRecurses) {
  constexpr std::size_t kDepth = 1'000'000;
  std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  const auto arena = scan_text(deep).value();
  EXPECT_EQ(arena.values.size(), kDepth);
  // Every array but the outermost is an element of another, hence one fewer element than values.
  EXPECT_EQ(arena.elements.size(), kDepth - 1);
  // This text ends after a colon, so the input runs out where a value is due, with a million
  // objects still open.
  std::string objects;
  for (std::size_t k = 0; k < kDepth; ++k) objects += "{\"a\":";
  EXPECT_EQ(scan_text(objects).error().kind, JsonErrorKind::UnexpectedEnd);
  std::string unclosed = std::string(kDepth, '[');
  EXPECT_EQ(scan_text(unclosed).error().kind, JsonErrorKind::UnexpectedEnd);
}

}  // namespace
}  // namespace tarvex::bio

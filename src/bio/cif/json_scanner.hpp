// The first pass of mmJSON reading: `scan_json_arena` checks a JSON text
// and records every value in an arena of spans and indices, from which the
// CIF document is built. Strings are decoded in place in the caller's
// working buffer (a string without escapes or bytes of 0x80 and above is
// left as it is), numbers are kept as the text written and never
// converted, and nesting costs memory, never call depth. It differs from
// plain JSON in three ways: the root must be an object or an array, a NUL
// byte where a value is due reads as the end of the input, and UTF-8 inside
// strings is tested for its structure only (the reader validates the texts
// it uses). The first fault is a `JsonError` with its kind, byte offset,
// line and byte column; no arena is returned then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::bio {

enum class JsonErrorKind : std::uint8_t {
  NoError = 0,
  OutOfMemory = 1,
  UnexpectedEnd = 2,
  MissingRootElement = 3,
  BadRoot = 4,
  ExpectedComma = 5,
  MissingObjectKey = 6,
  ExpectedColon = 7,
  ExpectedEndOfInput = 8,
  UnexpectedComma = 9,
  ExpectedValue = 10,
  ExpectedNull = 11,
  ExpectedFalse = 12,
  ExpectedTrue = 13,
  InvalidNumber = 14,
  MissingExponent = 15,
  IllegalCodepoint = 16,
  InvalidUnicodeEscape = 17,
  UnexpectedEndOfUtf16 = 18,
  ExpectedU = 19,
  InvalidUtf16TrailSurrogate = 20,
  UnknownEscape = 21,
  InvalidUtf8 = 22,
};

// A JSON syntax error. `line` counts a line feed, a carriage return and a
// carriage return with its line feed each as one break; `column` counts
// bytes from the last break, both 1-based. `argument` is the offending
// byte of an `IllegalCodepoint`, absent otherwise.
struct JsonError {
  JsonErrorKind kind = JsonErrorKind::NoError;
  std::size_t byte_offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;
  std::optional<std::int32_t> argument;

  // The words of the kind; for `IllegalCodepoint` followed by ": " and the byte.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

enum class JsonValueKind : std::uint8_t { Null = 0, Boolean = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// One value. `first`/`second`: a number's span as written or a string's
// decoded span (byte offsets into the buffer, end exclusive), an array's
// range of `elements` or an object's range of `members` (end exclusive).
struct JsonValue {
  JsonValueKind kind = JsonValueKind::Null;
  std::uint8_t flag = 0;  // a boolean's value
  std::size_t first = 0;
  std::size_t second = 0;
  friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

struct JsonMember {
  std::size_t key_start = 0;
  std::size_t key_end = 0;
  std::size_t value = 0;  // into `values`
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

// A container's record follows the records of everything inside it, so
// the root is the last value. Members and elements of one container are
// contiguous, in document order; duplicate keys are all kept.
struct JsonArena {
  std::vector<JsonValue> values;
  std::vector<JsonMember> members;
  std::vector<std::size_t> elements;  // value indices
};

std::expected<JsonArena, JsonError> scan_json_arena(std::span<char> buffer);

}  // namespace tarvex::bio

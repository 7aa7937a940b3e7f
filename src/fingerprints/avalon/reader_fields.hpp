// Field readers the Avalon molblock readers share: fixed columns, tokens,
// and the integer and float grammars of the format.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::fingerprints::avalon {

inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes a to b inclusive, cut at the end of the line; empty when the range
// does not start and end on a character boundary.
inline std::string_view column(std::string_view line, std::size_t a, std::size_t b) {
  if (a >= line.size()) return {};
  const std::size_t end = std::min(b + 1, line.size());
  if (is_continuation(line[a]) || (end < line.size() && is_continuation(line[end]))) return {};
  return line.substr(a, end - a);
}

// The first `n` characters of a UTF-8 text.
inline std::string_view utf8_prefix(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_continuation(s[i])) continue;
    if (chars == n) return s.substr(0, i);
    ++chars;
  }
  return s;
}

// An optional sign and decimal digits, the whole text, within T.
template <class T>
std::optional<T> parse_signed(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Decimal digits with an optional "+".
inline std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '-') return std::nullopt;
  return parse_signed<std::uint64_t>(s);
}

// The fixed columns of atom and bond lines are mostly blank-padded small
// numbers: read those directly, anything else through the general reader.
inline std::int32_t integer_or_0(std::string_view s) {
  if (s.size() == 3 && s[0] == ' ' && s[1] == ' ' && s[2] >= '0' && s[2] <= '9') return s[2] - '0';
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::int32_t value = 0;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
    value = value * 10 + (s[i] - '0');
    ++i, ++digits;
  }
  std::size_t j = i;
  while (j < s.size() && s[j] == ' ') ++j;
  if (digits > 0 && j == s.size()) return negative ? -value : value;
  return parse_signed<std::int32_t>(trim(s)).value_or(0);
}

// `integer_or_0(column(line, a, b))`: what `column_integer_or_0` gives for
// a field other than blank-padded digits inside the line.
[[gnu::noinline]] inline std::int32_t column_integer_or_0_in_general(std::string_view line,
                                                                    std::size_t a, std::size_t b) {
  return integer_or_0(column(line, a, b));
}

// `integer_or_0(column(line, a, b))`, with the blank-padded digits of a
// whole field inside the line read on the spot (every field of a block the
// MOL writer wrote), inline at the caller.
[[gnu::always_inline]] inline std::int32_t column_integer_or_0(std::string_view line, std::size_t a,
                                                               std::size_t b) {
  if (b < line.size() && (b + 1 == line.size() || !is_continuation(line[b + 1]))) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (b == a + 2) {
      const char c0 = line[a], c1 = line[a + 1], c2 = line[a + 2];
      if (digit(c2)) {
        if (c0 == ' ' && c1 == ' ') return c2 - '0';
        if (c0 == ' ' && digit(c1)) return 10 * (c1 - '0') + (c2 - '0');
        if (digit(c0) && digit(c1)) return 100 * (c0 - '0') + 10 * (c1 - '0') + (c2 - '0');
      }
    } else if (b == a + 1) {
      const char c0 = line[a], c1 = line[a + 1];
      if (digit(c1)) {
        if (c0 == ' ') return c1 - '0';
        if (digit(c0)) return 10 * (c0 - '0') + (c1 - '0');
      }
    }
  }
  return column_integer_or_0_in_general(line, a, b);
}

// Optional sign, digits with an optional point (digits on one side at
// least), optional exponent; or inf, infinity, nan in any case.
inline std::optional<float> parse_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const auto is_word = [&](std::string_view word) {
    if (body.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = body[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
  };
  if (is_word("inf") || is_word("infinity")) {
    return negative ? -std::numeric_limits<float>::infinity()
                    : std::numeric_limits<float>::infinity();
  }
  if (is_word("nan")) return std::numeric_limits<float>::quiet_NaN();
  std::size_t i = 0, digits = 0;
  bool nonzero = false;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') nonzero |= body[i++] != '0', ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') nonzero |= body[i++] != '0', ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    if (i == exponent) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  // Coordinates written as zeros are the common case: no conversion needed.
  if (!nonzero) return negative ? -0.0f : 0.0f;
  float value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero.
    const std::size_t e = body.find_first_of("eE");
    const bool big = e == std::string_view::npos || body[e + 1] != '-';
    value = big ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

inline std::vector<std::string_view> split_tokens(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && is_ascii_space(s[at])) ++at;
    std::size_t end = at;
    while (end < s.size() && !is_ascii_space(s[end])) ++end;
    if (end > at) tokens.push_back(s.substr(at, end - at));
    at = end;
  }
  return tokens;
}

}  // namespace tarvex::fingerprints::avalon

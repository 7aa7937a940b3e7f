// The lexical layer of the V3000 reader: logical lines, tokens, KEY=value
// fields, integer fields and the value cursor with its arrays.
#include <cmath>
#include <limits>

#include "core/values/float_text.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

// Direct comparisons do not depend on the locale and accept negative char values, which
// std::isdigit does not.
bool v3000_token_is_digit(char c) { return c >= '0' && c <= '9'; }

bool v3000_token_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skip_space(ValueCursor& cursor) {
  while (!cursor.at_end() && v3000_token_is_space(cursor.text[cursor.pos])) ++cursor.pos;
}

// An optional sign and decimal digits, at most 4294967295 before the sign.
std::optional<std::int64_t> signed_digits(ValueCursor& cursor) {
  // On failure the cursor may be left behind a sign or some digits, so callers either restore the
  // position or give up on the cursor.
  bool negative = false;
  if (!cursor.at_end() && (cursor.text[cursor.pos] == '+' || cursor.text[cursor.pos] == '-')) {
    negative = cursor.text[cursor.pos] == '-';
    ++cursor.pos;
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (!cursor.at_end() && v3000_token_is_digit(cursor.text[cursor.pos])) {
    value = value * 10 + static_cast<std::uint64_t>(cursor.text[cursor.pos] - '0');
    // Checking after each digit keeps value far below the 64-bit limit. The signed result needs 64
    // bits, as it ranges from -4294967295 to 4294967295.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++cursor.pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(value);
  return negative ? -magnitude : magnitude;
}

}  // namespace

// Reads the digits at the front: "12abc" gives 12. No digits and a number above 4294967295 both
// give 0, so a caller cannot tell these from a real zero.
std::uint32_t read_leading_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (!v3000_token_is_digit(c)) break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

// Joins physical lines that end in a hyphen: "M  V30 1 C 0-" followed by "M  V30 .5 0" gives "1 C
// 0.5 0". The hyphen and the next prefix vanish without a space in between.
ReadResult<V3000Line> read_v3000_line(V3000Lines& lines) {
  V3000Line out;
  // A line without continuation is its own text; continued ones are joined
  // in a text the reader keeps.
  std::string* joined = nullptr;
  while (true) {
    if (lines.next >= lines.lines.size()) {
      // Marks that the input ran out, which the error text alone does not tell apart from a line
      // with a wrong prefix.
      lines.cursor->needs_more_input = true;
      return std::unexpected(errors::molfile_parse_error(
          "Line " + decimal(static_cast<std::int64_t>(lines.next + 1)) +
          " does not start with 'M  V30 '\n"));
    }
    const std::string_view line = strip_cr(lines.lines[lines.next]);
    // Advanced before the prefix check, so a line that fails it counts as read. It also makes the
    // number below count from 1.
    ++lines.next;
    lines.cursor->raise_to(lines.next);
    out.number = lines.next;
    if (line.size() < 7 || !line.starts_with("M  V30 ")) {
      return std::unexpected(errors::molfile_parse_error(
          "Line " + decimal(static_cast<std::int64_t>(out.number)) +
          " does not start with 'M  V30 '\n"));
    }
    if (line.back() != '-') {
      if (joined == nullptr) {
        out.text = line.substr(7);
      } else {
        joined->append(line.substr(7));
        out.text = *joined;
      }
      return out;
    }
    // The returned text is a view into this string, so the string has to stay in place and
    // unchanged while the line is in use.
    if (joined == nullptr) joined = &lines.joined.emplace_back();
    // Takes off the seven prefix characters and the hyphen. A line of eight characters holds
    // nothing else and adds nothing.
    if (line.size() > 8) joined->append(line.substr(7, line.size() - 8));
  }
}

// Splits at blanks outside quotes and parentheses, so ATOMS=(2 1 2) is one token and "a b" 3 gives
// a b and 3. The tokens are views into the line and must not outlive its text.
std::vector<std::string_view> split_v3000_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  // Atom and bond lines have a handful of tokens: one allocation.
  tokens.reserve(16);
  const char* const text = line.data();
  const std::size_t size = line.size();
  std::size_t start = 0;
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    // Digits, letters, points and signs (every byte above ')') change
    // nothing.
    if (static_cast<unsigned char>(c) > ')') continue;
    if (c == ' ' || c == '\t') {
      // A blank right at the start of a token means a run of blanks, which yields no empty token.
      if (i == start) {
        start = i + 1;
      } else if (!quoted && depth == 0) {
        tokens.emplace_back(text + start, i - start);
        start = i + 1;
      }
    } else if (c == '"' && depth == 0) {
      // A doubled quote neither opens nor closes a quoted part. It stays doubled in the token,
      // since a view cannot drop a character.
      if (i + 1 < size && text[i + 1] == '"') {
        ++i;
      } else if (quoted) {
        tokens.emplace_back(text + start + 1, i - start - 1);
        start = i + 1;
        quoted = false;
      } else {
        quoted = true;
      }
    } else if (c == '(' && !quoted) {
      ++depth;
    } else if (c == ')' && !quoted && depth > 0) {
      // The depth test above keeps a stray closing parenthesis from driving the depth below zero.
      --depth;
    }
  }
  // The last token also takes in whatever an unclosed quote or parenthesis has held together.
  if (start < size) tokens.emplace_back(text + start, size - start);
  return tokens;
}

// Accepts exactly one equals sign, so neither "C" nor "A=B=C" is a field. The key is put in upper
// case, while the value stays a view into the token.
std::optional<V3000Field> split_v3000_field(std::string_view token) {
  const std::size_t equals = token.find('=');
  if (equals == std::string_view::npos || token.find('=', equals + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return V3000Field{ascii_upper(token.substr(0, equals)), token.substr(equals + 1)};
}

ReadResult<std::int32_t> read_v3000_int_field(std::string_view value, std::string_view name,
                                              std::uint64_t line_number) {
  const LeadingInt read = parse_leading_int(value);
  if (read.bad_character) {
    return std::unexpected(
        errors::MolfileReadError::Field{name, line_number, std::string(value)});
  }
  return read.value;
}

// The whole text has to be one number: "+5" gives 5, while "5 " and 2147483648 give nothing.
std::optional<std::int32_t> read_signed_number(std::string_view text) {
  ValueCursor cursor{text};
  auto value = signed_digits(cursor);
  if (!value || !cursor.at_end()) return std::nullopt;
  if (*value > std::numeric_limits<std::int32_t>::max() ||
      *value < std::numeric_limits<std::int32_t>::min()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int32_t> read_v3000_int(ValueCursor& cursor) {
  // A failed cursor refuses further reads, which lets callers make several reads and test the
  // results afterwards.
  if (cursor.failed) return std::nullopt;
  skip_space(cursor);
  const std::size_t start = cursor.pos;
  auto value = signed_digits(cursor);
  if (!value) {
    cursor.pos = start;
    cursor.failed = true;
    return std::nullopt;
  }
  // Numbers above the signed range wrap, so 4294967295 comes back as -1. Callers that need the
  // original index cast it back to unsigned.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<double> read_v3000_float(ValueCursor& cursor) {
  if (cursor.failed) return std::nullopt;
  skip_space(cursor);
  const std::size_t start = cursor.pos;
  std::size_t i = start;
  const std::string_view text = cursor.text;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && v3000_token_is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && v3000_token_is_digit(text[i])) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "1." and ".5" pass, "." does not.
  bool ok = digits > 0;
  if (ok && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is scanned with its own index, and i moves on once a digit has been found. "1e"
    // or "1e+" makes the whole number fail.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exponent_digits = 0;
    while (j < text.size() && v3000_token_is_digit(text[j])) ++j, ++exponent_digits;
    if (exponent_digits == 0) {
      ok = false;
    } else {
      i = j;
    }
  }
  if (!ok) {
    cursor.failed = true;
    return std::nullopt;
  }
  const double value = core::parse_float_text(text.substr(start, i - start)).value;
  if (std::isinf(value)) {
    cursor.failed = true;
    return std::nullopt;
  }
  cursor.pos = i;
  return value;
}

// Stops at whitespace alone, so a closing parenthesis stays part of the word. The SAP reader
// relies on this.
std::optional<std::string_view> read_v3000_word(ValueCursor& cursor) {
  if (cursor.failed) return std::nullopt;
  skip_space(cursor);
  const std::size_t start = cursor.pos;
  while (!cursor.at_end() && !v3000_token_is_space(cursor.text[cursor.pos])) ++cursor.pos;
  if (cursor.pos == start) {
    cursor.failed = true;
    return std::nullopt;
  }
  return cursor.text.substr(start, cursor.pos - start);
}

std::string read_v3000_text(ValueCursor& cursor) {
  if (cursor.failed || cursor.at_end()) return {};
  const std::string_view text = cursor.text;
  const char first = text[cursor.pos];
  // An empty value. The space is left in place because the field walker needs it as the separator
  // before the next key.
  if (first == ' ') return {};
  if (first == '\'') {
    ++cursor.pos;
    return {};
  }
  // A doubled quote inside stands for one quote, so "a""b" is read as a"b. Without a closing quote
  // the rest of the text is taken.
  if (first == '"') {
    std::string out;
    std::size_t i = cursor.pos + 1;
    while (i < text.size()) {
      if (text[i] == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          out += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out += text[i++];
    }
    cursor.pos = i;
    return out;
  }
  skip_space(cursor);
  const std::size_t start = cursor.pos;
  while (!cursor.at_end() && !v3000_token_is_space(text[cursor.pos])) ++cursor.pos;
  return std::string(trim_ascii_end(text.substr(start, cursor.pos - start)));
}

namespace {

// Reads a count and that many values in parentheses: (3 4 5 6) gives 4, 5, 6. Missing parentheses
// produce warnings, whereas a bad count or value is an error.
template <class Value, class ReadValue>
ReadResult<std::vector<Value>> read_array(ValueCursor& cursor, std::int64_t largest_count,
                                          ReadValue read_value) {
  const bool already_failed = cursor.failed;
  bool opened = false;
  if (!cursor.failed && !cursor.at_end()) {
    opened = cursor.text[cursor.pos] == '(';
    ++cursor.pos;
  }
  if (!opened) {
    write_diagnostic("WARNING: first character of V3000 array is not '('");
    if (already_failed) {
      return std::unexpected(errors::molfile_parse_error("invalid count value in V3000 array"));
    }
  }
  skip_space(cursor);
  auto count = signed_digits(cursor);
  if (!count) {
    cursor.failed = true;
    return std::unexpected(errors::molfile_parse_error("invalid count value in V3000 array"));
  }
  if (*count > largest_count || *count < 0) {
    return std::unexpected(errors::molfile_parse_error("invalid count value"));
  }
  std::vector<Value> values;
  // The count comes from the file, so the reservation is capped at 64 and a huge count cannot
  // claim memory before its values are read.
  values.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*count, 64)));
  for (std::int64_t k = 0; k < *count; ++k) {
    std::optional<Value> value = read_value(cursor);
    if (!value) {
      cursor.failed = true;
      return std::unexpected(errors::molfile_parse_error("invalid value in V3000 array"));
    }
    values.push_back(*value);
  }
  bool closed = false;
  if (cursor.at_end()) {
    // The values are still returned, but the mark tells the field walker that the text is used up.
    cursor.failed = true;
  } else {
    closed = cursor.text[cursor.pos] == ')';
    // One character is consumed whatever it is. In (2 4 5 6) this is the space after 5, so the
    // field walker next meets the 6 where it expects a separator and refuses the line.
    ++cursor.pos;
  }
  if (!closed) write_diagnostic("WARNING: final character of V3000 array is not ')'");
  return values;
}

}  // namespace

ReadResult<std::vector<std::int32_t>> read_v3000_array(ValueCursor& cursor,
                                                       std::int64_t largest_count) {
  return read_array<std::int32_t>(cursor, largest_count,
                                  [](ValueCursor& c) -> std::optional<std::int32_t> {
                                    skip_space(c);
                                    auto value = signed_digits(c);
                                    if (!value) return std::nullopt;
                                    // Wraps large values in the same way as read_v3000_int, so
                                    // lookups by index cast them back to unsigned.
                                    return static_cast<std::int32_t>(
                                        static_cast<std::uint32_t>(*value));
                                  });
}

ReadResult<std::vector<double>> read_v3000_float_array(ValueCursor& cursor) {
  // Nine is the number of coordinates in BRKXYZ, whose reader rejects shorter arrays itself.
  return read_array<double>(cursor, 9, [](ValueCursor& c) { return read_v3000_float(c); });
}

}  // namespace tarvex::molfile

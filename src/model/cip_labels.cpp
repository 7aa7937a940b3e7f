/*
 * Turns stored property values into a CIP descriptor or a neighbour order, with failures returned
 * as CipPropertyError values. A neighbour order given as an integer vector is converted entry by
 * entry, while one given as text goes through a small one-pass JSON reader. That reader moves a
 * single cursor forward and keeps line and column in step with it, so each failure message takes
 * its position from wherever the cursor stands. How much is consumed before a failure is raised
 * therefore decides the position reported.
 */
#include "model/cip_labels.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex::model {
namespace {

// A reader of one JSON array of unsigned 32-bit integers. Positions in
// messages are 1-based lines and columns of the character where reading
// stopped, as JSON readers report them.
class NeighborOrderReader {
 public:
  explicit NeighborOrderReader(std::string_view text) : text_(text) {}

  // Good for one call per reader, since the cursor is not reset. The first failure ends the read
  // and the values gathered so far are dropped.
  std::expected<std::vector<std::uint32_t>, std::string> read() {
    skip_blanks();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() != '[') {
      auto kind = value_kind();
      if (!kind) return std::unexpected(std::move(kind.error()));
      return fail("invalid type: " + *kind + ", expected a sequence");
    }
    advance();
    std::vector<std::uint32_t> values;
    skip_blanks();
    // The empty array is accepted here, before the loop. Inside the loop a closing bracket where
    // an element should start can then only follow a comma.
    if (!at_end() && peek() == ']') {
      advance();
      return finish(std::move(values));
    }
    while (true) {
      skip_blanks();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ']') return fail("trailing comma");
      auto value = element();
      if (!value) return std::unexpected(std::move(value.error()));
      values.push_back(*value);
      skip_blanks();
      if (at_end()) return fail("EOF while parsing a list");
      const char next = peek();
      // The separator is consumed before it is judged, so the column counts it: "[1 2]" fails at
      // column 4, on the 2.
      advance();
      if (next == ']') return finish(std::move(values));
      if (next != ',') return fail("expected `,` or `]`");
    }
  }

 private:
  [[nodiscard]] bool at_end() const { return position_ >= text_.size(); }
  // Needs a character left: callers test at_end() first, as the view's index is not checked.
  [[nodiscard]] char peek() const { return text_[position_]; }
  // The one place that moves the cursor, which keeps line and column true. A newline sets the
  // column to 0, so the first character of the next line becomes column 1 once consumed.
  void advance() {
    if (text_[position_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++position_;
  }
  void skip_blanks() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      advance();
    }
  }
  std::unexpected<std::string> fail(std::string message) const {
    return std::unexpected(message + " at line " + std::to_string(line_) + " column " +
                           std::to_string(column_));
  }

  std::expected<std::vector<std::uint32_t>, std::string> finish(std::vector<std::uint32_t> values) {
    skip_blanks();
    if (!at_end()) {
      // Steps onto the first extra character so that the message points at it: "[1] x" fails at
      // column 5.
      advance();
      return fail("trailing characters");
    }
    return values;
  }

  // Reads a number token: its text and whether it is an integer.
  std::string number_token(bool& integral) {
    std::string token;
    integral = true;
    if (!at_end() && peek() == '-') {
      token += peek();
      advance();
    }
    while (!at_end()) {
      const char c = peek();
      if (c >= '0' && c <= '9') {
        // A sign inside the token is taken just after an exponent letter: "1e+5" is one token,
        // while "1+5" stops at the plus.
        token += c;
      } else if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && !token.empty() &&
                                                      (token.back() == 'e' || token.back() == 'E'))) {
        integral = false;
        token += c;
      } else {
        break;
      }
      advance();
    }
    return token;
  }

  // The kind of the value at the current position, consumed, as a JSON
  // reader names it in a type error.
  std::expected<std::string, std::string> value_kind() {
    const char c = peek();
    if (c == '"') {
      std::string text;
      advance();
      while (!at_end() && peek() != '"') {
        if (peek() == '\\') {
          // The character after a backslash is taken without being tested as a closing quote, so
          // an escaped quote does not end the string.
          advance();
          if (at_end()) break;
        }
        text += peek();
        advance();
      }
      if (at_end()) return fail("EOF while parsing a string");
      advance();
      return "string \"" + text + "\"";
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(position_, word.size()) == word) {
        for (std::size_t i = 0; i < word.size(); ++i) advance();
        if (word == "null") return std::string("null");
        return "boolean `" + std::string(word) + "`";
      }
    }
    if (c == '{') {
      // The opening bracket alone is consumed, here and for a sequence, so "[[1]]" is reported at
      // column 2 without looking inside the nested value.
      advance();
      return std::string("map");
    }
    if (c == '[') {
      advance();
      return std::string("sequence");
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      bool integral = true;
      std::string token = number_token(integral);
      if (token == "-") return fail("invalid number");
      return integral ? "integer `" + token + "`" : "floating point `" + token + "`";
    }
    advance();
    return fail("expected value");
  }

  // Expects the cursor on a non-blank character, which read() ensures.
  std::expected<std::uint32_t, std::string> element() {
    const char c = peek();
    if (c >= '0' && c <= '9') {
      bool integral = true;
      std::string token = number_token(integral);
      if (integral) {
        // Leading zeros are not JSON.
        if (token.size() > 1 && token[0] == '0') return fail("invalid number");
        // Ten digits are enough for 4294967295, and any ten-digit number fits 64 bits, so stoull
        // cannot overflow. 4294967296 passes this length test and is refused by the next one.
        if (token.size() <= 10) {
          const std::uint64_t number = std::stoull(token);
          if (number <= 0xffffffffULL) return static_cast<std::uint32_t>(number);
        }
        return fail("invalid value: integer `" + token + "`, expected u32");
      }
      return fail("invalid type: floating point `" + token + "`, expected u32");
    }
    // No token with a minus sign is accepted; the branches choose the message, a value error for
    // -3 and a type error for -1.5.
    if (c == '-') {
      bool integral = true;
      std::string token = number_token(integral);
      if (token == "-") return fail("invalid number");
      if (integral) return fail("invalid value: integer `" + token + "`, expected u32");
      return fail("invalid type: floating point `" + token + "`, expected u32");
    }
    auto kind = value_kind();
    // This error already ends with its position, so it is passed on without going through fail()
    // again.
    if (!kind) return std::unexpected(std::move(kind.error()));
    return fail("invalid type: " + *kind + ", expected u32");
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view text_;
  std::size_t position_ = 0;
  std::uint64_t line_ = 1;
  // Counts the chars consumed on the current line, so a multi-byte UTF-8 character adds one per
  // byte.
  std::uint64_t column_ = 0;
};

}  // namespace

std::expected<CipDescriptor, CipPropertyError> parse_stored_cip_descriptor(
    const PropertyValue& value) {
  const PropertyText* text = value.if_string();
  if (text == nullptr) {
    return std::unexpected(CipPropertyError::Property{
        PropertyValueError(PropertyValueKind::String, value.kind())});
  }
  auto code = parse_cip_code(text->view());
  // The error carries the stored text itself, not the parser's own failure.
  if (!code) return std::unexpected(CipPropertyError::InvalidStoredDescriptor{*text});
  return *code;
}

std::expected<std::vector<std::uint32_t>, CipPropertyError> parse_cip_neighbor_order(
    const PropertyValue& value) {
  if (const auto* entries = value.if_int_vector()) {
    std::vector<std::uint32_t> order;
    order.reserve(entries->size());
    for (const std::int32_t entry : *entries) {
      // The first negative entry ends the conversion: 2, -1, -3 reports "-1". An empty vector
      // gives an empty order, as the text "[]" does.
      if (entry < 0) {
        return std::unexpected(CipPropertyError::InvalidNeighborOrder{
            PropertyText(std::to_string(entry)), "out of range integral type conversion attempted"});
      }
      order.push_back(static_cast<std::uint32_t>(entry));
    }
    return order;
  }
  if (const auto* text = value.if_string()) {
    NeighborOrderReader reader(text->view());
    auto order = reader.read();
    if (!order) return std::unexpected(CipPropertyError::InvalidNeighborOrder{*text, order.error()});
    return std::vector<std::uint32_t>(order->begin(), order->end());
  }
  return std::unexpected(CipPropertyError::Property{
      PropertyValueError(PropertyValueKind::IntVector, value.kind())});
}

}  // namespace tarvex::model

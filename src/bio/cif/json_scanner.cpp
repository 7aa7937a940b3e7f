/*
 * Turns a buffer of JSON text into a flat arena of values, members and elements, or into an error
 * with its offset, line and column. One forward pass drives a cursor over the bytes, with an
 * explicit stack for open containers and a shared pending list for their unfinished entries, so
 * deep nesting costs heap and not call stack. Strings are decoded in place, so a successful scan
 * leaves the buffer changed wherever escapes were shortened. String, key and number spans in the
 * arena are half-open offsets into that buffer, which must therefore stay alive and untouched
 * while they are read.
 */
#include "bio/cif/json_scanner.hpp"

#include <cstring>
#include <new>
#include <utility>

namespace tarvex::bio {
namespace {

bool json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pending list holds a key as two slots (its span) and a value as one
// (its index): an object's entries are triples, an array's singles.
struct OpenContainer {
  // Size of the pending list at opening: slots from here on belong to this container, slots below
  // it to the enclosing ones.
  std::size_t pending_start = 0;
  bool object = false;
};

// Good for one run: the cursor, the lists and the arena are not reset, and a successful run moves
// the arena out.
class JsonScanner {
 public:
  explicit JsonScanner(std::span<char> buffer) : bytes_(buffer.data()), n_(buffer.size()) {}

  std::expected<JsonArena, JsonError> run() {
    try {
      // The line and column are worked out only here, after a fault, so a successful scan pays
      // nothing for counting lines.
      if (!scan()) return std::unexpected(located(fault_kind_, fault_at_));
    } catch (const std::bad_alloc&) {
      // An allocation failure passes through no `fail` call, so the cursor stands in for the fault
      // position.
      return std::unexpected(located(JsonErrorKind::OutOfMemory, at_));
    }
    return std::move(arena_);
  }

 private:
  // Records the fault and returns false, so a caller can report and leave in one statement.
  bool fail(JsonErrorKind kind, std::size_t at, std::optional<std::int32_t> argument = std::nullopt) {
    fault_kind_ = kind;
    fault_at_ = at;
    argument_ = argument;
    return false;
  }

  void skip_blanks() {
    while (at_ < n_ && json_blank(bytes_[at_])) ++at_;
  }

  // Each round of the loop handles either a closing bracket or one entry. `just_opened` tells
  // whether a separator is due: it is true right after an opening bracket, where an empty
  // container may close at once or a first entry may follow without a comma.
  bool scan() {
    skip_blanks();
    if (at_ >= n_) return fail(JsonErrorKind::MissingRootElement, at_);
    if (bytes_[at_] != '[' && bytes_[at_] != '{') return fail(JsonErrorKind::BadRoot, at_);
    open(bytes_[at_++] == '{');
    bool just_opened = true;
    while (true) {
      // The separator check after an opening bracket or a complete value.
      skip_blanks();
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
      const char c = bytes_[at_];
      const bool object = stack_.back().object;
      if (c == (object ? '}' : ']')) {
        ++at_;
        close();
        // The root closes last and gets no pending slot, so it is the last entry of
        // `arena_.values`. A nested container passes its index to its parent below, filling the
        // slot that a scalar would fill.
        if (stack_.empty()) break;
        pending_.push_back(arena_.values.size() - 1);
        just_opened = false;
        continue;
      }
      if (!just_opened) {
        if (c != ',') return fail(JsonErrorKind::ExpectedComma, at_);
        ++at_;
        // After a comma in an object, `read_key` makes the check instead: `{"a":1,}` ends in
        // MissingObjectKey at the brace, while `[1,]` ends in ExpectedValue at the bracket.
        if (!object) {
          skip_blanks();
          if (at_ >= n_ || bytes_[at_] == '\0') return fail(JsonErrorKind::UnexpectedEnd, at_);
          const char d = bytes_[at_];
          if (d == ']' || d == '}') return fail(JsonErrorKind::ExpectedValue, at_);
          if (d == ',') return fail(JsonErrorKind::UnexpectedComma, at_);
        }
      }
      if (object && !read_key()) return false;
      const auto opened = read_value();
      if (!opened) return false;
      just_opened = *opened;
    }
    skip_blanks();
    if (at_ < n_) return fail(JsonErrorKind::ExpectedEndOfInput, at_);
    return true;
  }

  void open(bool object) { stack_.push_back({pending_.size(), object}); }

  // Entries move to the arena only when their container is complete. Nested containers have closed
  // by then, so each container's entries form one unbroken range. For `{"a":[1,2]}` the pending
  // list grows to 2, 3, 0, 1: the key's span, then two value indexes. Closing the array moves 0
  // and 1 to the elements, cuts the list to 2, 3 and stores the array as value 2; `scan` then adds
  // 2, and the closing object takes the triple 2, 3, 2.
  void close() {
    const OpenContainer container = stack_.back();
    stack_.pop_back();
    JsonValue record;
    if (container.object) {
      record.kind = JsonValueKind::Object;
      record.first = arena_.members.size();
      for (std::size_t k = container.pending_start; k + 3 <= pending_.size(); k += 3) {
        // Members keep document order, and keys are not compared, so duplicates all stay.
        arena_.members.push_back({pending_[k], pending_[k + 1], pending_[k + 2]});
      }
      record.second = arena_.members.size();
    } else {
      record.kind = JsonValueKind::Array;
      record.first = arena_.elements.size();
      arena_.elements.insert(arena_.elements.end(), pending_.begin() + static_cast<std::ptrdiff_t>(container.pending_start),
                             pending_.end());
      record.second = arena_.elements.size();
    }
    // Drops just this container's slots; a parent object's key span stays on top, waiting for the
    // index.
    pending_.resize(container.pending_start);
    arena_.values.push_back(record);
  }

  bool read_key() {
    skip_blanks();
    if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
    if (bytes_[at_] != '"') return fail(JsonErrorKind::MissingObjectKey, at_);
    ++at_;
    std::size_t start = 0, end = 0;
    if (!read_string(start, end)) return false;
    skip_blanks();
    if (at_ >= n_ || bytes_[at_] != ':') return fail(JsonErrorKind::ExpectedColon, at_);
    ++at_;
    // Both slots go in before the value is read, so the index that follows completes the triple,
    // even when a whole container lies between.
    pending_.push_back(start);
    pending_.push_back(end);
    return true;
  }

  // Reads one value; true when it opened a container, nothing on a fault.
  std::optional<bool> read_value() {
    skip_blanks();
    if (at_ >= n_) return fault_value(JsonErrorKind::UnexpectedEnd, at_);
    const char b = bytes_[at_];
    JsonValue record;
    switch (b) {
      case '\0':
        // A NUL byte where a value should start counts as the end of the input.
        return fault_value(JsonErrorKind::UnexpectedEnd, at_);
      case '"': {
        ++at_;
        record.kind = JsonValueKind::String;
        if (!read_string(record.first, record.second)) return std::nullopt;
        break;
      }
      case ',':
        return fault_value(JsonErrorKind::UnexpectedComma, at_);
      case '[':
      case '{':
        ++at_;
        open(b == '{');
        // No value is stored yet: `close` does that once the contents are known, so children have
        // lower indexes than their container.
        return true;
      case 'n':
      case 't':
      case 'f': {
        const std::string_view word = b == 'n' ? "null" : b == 't' ? "true" : "false";
        // Length is tested before content, so the compare stays inside the buffer; a misspelled
        // word too near the end is thus reported as UnexpectedEnd.
        if (n_ - at_ < word.size()) return fault_value(JsonErrorKind::UnexpectedEnd, at_);
        if (std::memcmp(bytes_ + at_, word.data(), word.size()) != 0) {
          return fault_value(b == 'n'   ? JsonErrorKind::ExpectedNull
                             : b == 't' ? JsonErrorKind::ExpectedTrue
                                        : JsonErrorKind::ExpectedFalse,
                             at_);
        }
        at_ += word.size();
        record.kind = b == 'n' ? JsonValueKind::Null : JsonValueKind::Boolean;
        record.flag = b == 't' ? 1 : 0;
        break;
      }
      default:
        if (b == '-' || (b >= '0' && b <= '9')) {
          record.kind = JsonValueKind::Number;
          record.first = at_;
          // The number stays as text: only its grammar is checked and its span kept, with no
          // conversion and so no overflow here.
          if (!read_number()) return std::nullopt;
          record.second = at_;
          break;
        }
        return fault_value(JsonErrorKind::ExpectedValue, at_);
    }
    arena_.values.push_back(record);
    pending_.push_back(arena_.values.size() - 1);
    return false;
  }

  std::optional<bool> fault_value(JsonErrorKind kind, std::size_t at) {
    fail(kind, at);
    return std::nullopt;
  }

  [[nodiscard]] bool digit_at(std::size_t k) const { return k < n_ && bytes_[k] >= '0' && bytes_[k] <= '9'; }

  bool read_number() {
    if (bytes_[at_] == '-') {
      ++at_;
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
      if (!digit_at(at_)) return fail(JsonErrorKind::InvalidNumber, at_);
    }
    // A leading zero stands alone. In `[01]` the number ends after the 0, and `scan` then reports
    // ExpectedComma at the 1.
    if (bytes_[at_] == '0') {
      ++at_;
    } else {
      while (digit_at(at_)) ++at_;
    }
    // The root is a container, so a number that touches the end of the buffer means that a closing
    // bracket is still due.
    if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
    if (bytes_[at_] == '.') {
      ++at_;
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
      if (!digit_at(at_)) return fail(JsonErrorKind::InvalidNumber, at_);
      while (digit_at(at_)) ++at_;
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
    }
    if (bytes_[at_] == 'e' || bytes_[at_] == 'E') {
      ++at_;
      if (at_ < n_ && (bytes_[at_] == '+' || bytes_[at_] == '-')) ++at_;
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
      if (!digit_at(at_)) return fail(JsonErrorKind::MissingExponent, at_);
      while (digit_at(at_)) ++at_;
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
    }
    return true;
  }

  // The opening quote consumed; the decoded content's span into `start`, `end`.
  bool read_string(std::size_t& start, std::size_t& end) {
    start = at_;
    // Most strings hold neither escapes nor bytes above ASCII: they are
    // found four bytes at a time and left where they are.
    while (true) {
      while (n_ - at_ >= 4) {
        std::uint32_t word;
        // Copied because the cursor may stand at any alignment.
        std::memcpy(&word, bytes_ + at_, 4);
        const std::uint32_t quote = word ^ 0x22222222U, slash = word ^ 0x5C5C5C5CU;
        // The high bit of some byte is set exactly when one of the four is below 0x20, a quote, a
        // backslash or above 0x7F. XOR turns a sought character into a zero byte, which the
        // subtraction then exposes. A borrow can mark a neighbour too, but it starts only at a
        // real hit, and the result is only tested against zero, so byte order does not matter.
        const std::uint32_t hit = ((word - 0x20202020U) | ((quote - 0x01010101U) & ~quote) |
                                   ((slash - 0x01010101U) & ~slash) | word) &
                                  0x80808080U;
        // The single-byte steps below find which byte it was, and also handle the last one to
        // three bytes of the buffer.
        if (hit != 0) break;
        at_ += 4;
      }
      if (at_ >= n_) return fail(JsonErrorKind::UnexpectedEnd, at_);
      const auto c = static_cast<unsigned char>(bytes_[at_]);
      if (c == '"') {
        end = at_++;
        return true;
      }
      if (c < 0x20) return fail(JsonErrorKind::IllegalCodepoint, at_, static_cast<std::int32_t>(c));
      if (c == '\\' || c >= 0x80) break;
      ++at_;
    }
    return read_string_slowly(start, end);
  }

  bool read_string_slowly(std::size_t start, std::size_t& end) {
    std::size_t write = at_;
    bool wrote_break = false;
    const auto put = [&](char c) {
      wrote_break |= c == '\n' || c == '\r';
      bytes_[write++] = c;
    };
    // Wraps every exit, faults included, so that `located` knows about line breaks decoded earlier
    // in the very string that failed.
    const auto done = [&](bool ok) {
      // Decoded line breaks are no line breaks of the document.
      if (wrote_break) rewritten_.push_back({start, write});
      return ok;
    };
    while (true) {
      if (at_ >= n_) return done(fail(JsonErrorKind::UnexpectedEnd, at_));
      const auto c = static_cast<unsigned char>(bytes_[at_]);
      if (c == '"') {
        end = write;
        ++at_;
        return done(true);
      }
      if (c < 0x20) return done(fail(JsonErrorKind::IllegalCodepoint, at_, static_cast<std::int32_t>(c)));
      if (c >= 0x80) {
        // The lead byte sets the length: 0xE2 gives 3, and 0xF8 or above gives 0 and is refused.
        const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
        if (length == 0) return done(fail(JsonErrorKind::InvalidUtf8, at_));
        if (n_ - at_ < length) return done(fail(JsonErrorKind::UnexpectedEnd, at_));
        for (std::size_t k = 1; k < length; ++k) {
          if ((static_cast<unsigned char>(bytes_[at_ + k]) & 0xC0) != 0x80) {
            return done(fail(JsonErrorKind::InvalidUtf8, at_ + k));
          }
        }
        for (std::size_t k = 0; k < length; ++k) put(bytes_[at_ + k]);
        at_ += length;
        continue;
      }
      if (c != '\\') {
        put(static_cast<char>(c));
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= n_) return done(fail(JsonErrorKind::UnexpectedEnd, at_));
      const char e = bytes_[at_];
      switch (e) {
        case '"': case '/': case '\\': put(e); ++at_; continue;
        case 'b': put('\b'); ++at_; continue;
        case 'f': put('\f'); ++at_; continue;
        case 'n': put('\n'); ++at_; continue;
        case 'r': put('\r'); ++at_; continue;
        case 't': put('\t'); ++at_; continue;
        // Leaves only the switch; the `continue` of the other cases goes on with the next byte of
        // the string.
        case 'u': break;
        default: return done(fail(JsonErrorKind::UnknownEscape, at_));
      }
      ++at_;
      std::uint32_t code = 0;
      if (!read_hex4(code)) return done(false);
      if (code >= 0xD800 && code <= 0xDBFF) {
        // A lead surrogate needs a complete second escape, six bytes. Too few bytes left is
        // reported before looking at what they are.
        if (n_ - at_ < 6) return done(fail(JsonErrorKind::UnexpectedEndOfUtf16, at_));
        if (bytes_[at_] != '\\' || bytes_[at_ + 1] != 'u') return done(fail(JsonErrorKind::ExpectedU, at_));
        at_ += 2;
        std::uint32_t trail = 0;
        if (!read_hex4(trail)) return done(false);
        if (trail < 0xDC00 || trail > 0xDFFF) return done(fail(JsonErrorKind::InvalidUtf16TrailSurrogate, at_));
        code = 0x10000 + (code - 0xD800) * 0x400 + (trail - 0xDC00);
      }
      if (code <= 0x7F) {
        put(static_cast<char>(code));
      } else if (code <= 0x7FF) {
        put(static_cast<char>(0xC0 | (code >> 6)));
        put(static_cast<char>(0x80 | (code & 0x3F)));
      } else if (code <= 0xFFFF) {
        put(static_cast<char>(0xE0 | (code >> 12)));
        put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (code & 0x3F)));
      } else {
        put(static_cast<char>(0xF0 | (code >> 18)));
        put(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (code & 0x3F)));
      }
    }
  }

  // Four hexadecimal digits at the cursor; a bad digit is reported one byte past it.
  bool read_hex4(std::uint32_t& code) {
    if (n_ - at_ < 4) return fail(JsonErrorKind::UnexpectedEnd, at_);
    for (std::size_t k = 0; k < 4; ++k) {
      const int digit = hex_digit(bytes_[at_]);
      ++at_;
      if (digit < 0) return fail(JsonErrorKind::InvalidUnicodeEscape, at_);
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // The line and column of `offset` in the document as written: the line
  // breaks that decoding wrote into strings are skipped.
  [[nodiscard]] JsonError located(JsonErrorKind kind, std::size_t offset) const {
    JsonError error{kind, offset, 1, 1, kind == JsonErrorKind::IllegalCodepoint ? argument_ : std::nullopt};
    std::size_t line_start = 0;
    std::size_t next_rewritten = 0;
    const std::size_t end = offset < n_ ? offset : n_;
    for (std::size_t k = 0; k < end; ++k) {
      if (next_rewritten < rewritten_.size() && k == rewritten_[next_rewritten].first) {
        // Lands on the last byte of the span, and the loop's increment then steps past it. Bytes
        // between the decoded end and the closing quote are leftovers of the source, which cannot
        // hold raw line breaks, since those fail as IllegalCodepoint.
        k = rewritten_[next_rewritten++].second - 1;
        continue;
      }
      // CR LF counts once, at the LF; a lone CR counts as a break of its own.
      if (bytes_[k] == '\n' || (bytes_[k] == '\r' && (k + 1 >= end || bytes_[k + 1] != '\n'))) {
        ++error.line;
        line_start = k + 1;
      }
    }
    // Counted in bytes from 1, so a character of several bytes takes several columns.
    error.column = offset - line_start + 1;
    return error;
  }

  char* bytes_;
  std::size_t n_;
  std::size_t at_ = 0;
  JsonArena arena_;
  std::vector<std::size_t> pending_;
  std::vector<OpenContainer> stack_;
  // Spans of strings with decoded line breaks, in ascending order and without overlap, as
  // `located` needs to walk them in step with the bytes.
  std::vector<std::pair<std::size_t, std::size_t>> rewritten_;
  JsonErrorKind fault_kind_ = JsonErrorKind::NoError;
  std::size_t fault_at_ = 0;
  std::optional<std::int32_t> argument_;
};

}  // namespace

std::string JsonError::message() const {
  switch (kind) {
    case JsonErrorKind::NoError: return "no error";
    case JsonErrorKind::OutOfMemory: return "out of memory";
    case JsonErrorKind::UnexpectedEnd: return "unexpected end of input";
    case JsonErrorKind::MissingRootElement: return "missing root element";
    case JsonErrorKind::BadRoot: return "document root must be object or array";
    case JsonErrorKind::ExpectedComma: return "expected ,";
    case JsonErrorKind::MissingObjectKey: return "missing object key";
    case JsonErrorKind::ExpectedColon: return "expected :";
    case JsonErrorKind::ExpectedEndOfInput: return "expected end of input";
    case JsonErrorKind::UnexpectedComma: return "unexpected comma";
    case JsonErrorKind::ExpectedValue: return "expected value";
    case JsonErrorKind::ExpectedNull: return "expected 'null'";
    case JsonErrorKind::ExpectedFalse: return "expected 'false'";
    case JsonErrorKind::ExpectedTrue: return "expected 'true'";
    case JsonErrorKind::InvalidNumber: return "invalid number";
    case JsonErrorKind::MissingExponent: return "missing exponent";
    case JsonErrorKind::IllegalCodepoint:
      // The code is printed in decimal: a raw tab inside a string ends the message with 9.
      return "illegal unprintable codepoint in string: " + std::to_string(argument.value_or(0));
    case JsonErrorKind::InvalidUnicodeEscape: return "invalid character in unicode escape";
    case JsonErrorKind::UnexpectedEndOfUtf16: return "unexpected end of input during UTF-16 surrogate pair";
    case JsonErrorKind::ExpectedU: return "expected \\u";
    case JsonErrorKind::InvalidUtf16TrailSurrogate: return "invalid UTF-16 trail surrogate";
    case JsonErrorKind::UnknownEscape: return "unknown escape";
    case JsonErrorKind::InvalidUtf8: return "invalid UTF-8";
  }
  // Reached only by a kind that matches none of the cases.
  return "no error";
}

std::expected<JsonArena, JsonError> scan_json_arena(std::span<char> buffer) { return JsonScanner(buffer).run(); }

}  // namespace tarvex::bio

/*
 * Turns the fixed columns of PDB records into numbers, trimmed text, residue identities, elements,
 * matrix rows and ISO dates. Nothing is remembered between calls; a matrix is built up row by row
 * in a transform the caller owns. The number readers differ in how they treat bad input:
 * parse_source_number reports how far it read and a status, pdb_integer_field clamps, and
 * read_checked_int gives no value when the number does not fit. Serial and sequence numbers share
 * a second notation, base 36 with a leading letter, which carries on where the decimal columns run
 * out. Residue identities combine the sequence reader with the text trimmer, and atom-name
 * inference falls back on the symbol lookup.
 */
#include "bio/pdb/pdb_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/element.hpp"

namespace tarvex::bio {
namespace {

bool field_space(std::uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
bool field_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool field_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool field_terminator(std::uint8_t c) { return c == 0 || c == '\n' || c == '\r'; }
// Past the end this yields 0, which is no digit, letter or blank, so scanning loops stop there
// without a bounds check of their own.
std::uint8_t field_byte(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Base 36 from the start of `field`, stopping at the first byte that is no
// digit or letter.
std::int64_t base36_prefix(std::string_view field, std::size_t width) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t c = field_byte(field, i);
    int digit = 0;
    if (field_digit(c)) digit = c - '0';
    else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
    else break;
    value = value * 36 + digit;
  }
  return value;
}

// Matches capitals only, so element_from_symbol_field clears the case bit before calling. D maps
// to atomic number 1 with the flag set, which keeps it distinct from H.
PdbElement one_letter_element(std::uint8_t c) {
  switch (c) {
    case 'B': return {5, false};
    case 'C': return {6, false};
    case 'D': return {1, true};
    case 'F': return {9, false};
    case 'H': return {1, false};
    case 'I': return {53, false};
    case 'K': return {19, false};
    case 'N': return {7, false};
    case 'O': return {8, false};
    case 'P': return {15, false};
    case 'S': return {16, false};
    case 'U': return {92, false};
    case 'V': return {23, false};
    case 'W': return {74, false};
    case 'Y': return {39, false};
    default: return {};
  }
}

}  // namespace

namespace {

// The common shape of a fixed-column number, "  -12.345": blanks, an
// optional minus, at most 15 digits with at most one point, filling the
// field. Writes the same value as the general path below (an exact integer
// over an exact power of ten) into `result`, or gives false when the field
// has any other shape.
bool plain_decimal(std::string_view field, SourceNumber& result) {
  const char* p = field.data();
  const char* const end = p + field.size();
  while (p != end && *p == ' ') ++p;
  const bool negative = p != end && *p == '-';
  // Adds one exactly when a minus was seen, stepping over it.
  p += negative;
  const char* const digits_start = p;
  const char* point = nullptr;
  std::uint64_t mantissa = 0;
  for (; p != end; ++p) {
    // The unsigned subtraction wraps for characters below '0', so the single test against 10
    // rejects bytes on both sides of the digit range.
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
    } else if (*p == '.' && !point) {
      point = p;
    } else {
      return false;
    }
  }
  // Counts digits without the point. A lone "-" or "." has none and goes to the general path.
  // Overlong input may have wrapped the mantissa by now, but the limit of 15 discards it.
  const std::ptrdiff_t digits = (end - digits_start) - (point != nullptr);
  if (digits == 0 || digits > 15) return false;
  static constexpr double kExactPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // For "  -12.345" the mantissa is 12345 and three characters follow the point, so this is 12345
  // / 1000, negated below. Both operands are exact doubles, hence one correctly rounded division.
  const double value = static_cast<double>(mantissa) / kExactPowers[point ? end - point - 1 : 0];
  result.value = negative ? -value : value;
  result.consumed = field.size();
  result.parsed = true;
  result.status = 2;
  return true;
}

}  // namespace

// Tries the fixed-column shape first and then a general scan that also accepts a plus, an
// exponent, infinities, NaN and trailing text. `consumed` counts from the start of the field,
// leading blanks included.
SourceNumber parse_source_number(std::string_view field) {
  SourceNumber result;
  // The returned value is written in place: a copy made through an
  // optional stalls the caller's load of it.
  if (plain_decimal(field, result)) return result;
  // A NUL ends the text, so nothing behind it is parsed or counted as consumed.
  if (const std::size_t nul = field.find('\0'); nul != std::string_view::npos) {
    field = field.substr(0, nul);
  }
  std::size_t i = 0;
  while (i < field.size() && field_space(static_cast<std::uint8_t>(field[i]))) ++i;
  if (i == field.size()) {
    result.consumed = field.size();
    return result;
  }
  // The plus has to be stepped over here because from_chars accepts a leading minus but not a
  // plus. For the same reason `start` below still includes the minus.
  if (field[i] == '+') ++i;
  const std::size_t skipped = i;
  const std::size_t start = i;
  bool negative = false;
  if (i < field.size() && field[i] == '-') {
    negative = true;
    ++i;
  }
  const std::string_view rest = field.substr(i);
  const auto matches_word = [&](std::string_view word) {
    if (rest.size() < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (ascii_lower(rest[k]) != word[k]) return false;
    }
    return true;
  };
  if (rest.size() >= 3) {
    if (matches_word("inf")) {
      result.value = negative ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
      // The short word has matched already; the long one is tested so that "infinity" consumes 8
      // characters, while "infinit" consumes only 3.
      result.consumed = i + (matches_word("infinity") ? 8 : 3);
      result.status = 2;
      result.parsed = true;
      return result;
    }
    if (matches_word("nan")) {
      result.value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
      std::size_t used = 3;
      // A payload counts only when its parenthesis is closed: "nan(a1)" uses 7 characters,
      // "nan(a1" just 3.
      if (rest.size() >= 5 && rest[3] == '(') {
        std::size_t k = 4;
        while (k < rest.size() && (field_letter(static_cast<std::uint8_t>(rest[k])) ||
                                   field_digit(static_cast<std::uint8_t>(rest[k])) || rest[k] == '_')) {
          ++k;
        }
        if (k < rest.size() && rest[k] == ')') used = k + 1;
      }
      result.consumed = i + used;
      result.status = 2;
      result.parsed = true;
      return result;
    }
  }
  std::size_t k = i;
  bool any_digit = false, nonzero_digit = false;
  while (k < field.size() && field_digit(static_cast<std::uint8_t>(field[k]))) {
    any_digit = true;
    nonzero_digit |= field[k] != '0';
    ++k;
  }
  if (k < field.size() && field[k] == '.') {
    ++k;
    while (k < field.size() && field_digit(static_cast<std::uint8_t>(field[k]))) {
      any_digit = true;
      nonzero_digit |= field[k] != '0';
      ++k;
    }
  }
  // Without a digit on either side of the point there is no number. The consumed length then
  // covers blanks and a plus, but not a minus or point.
  if (!any_digit) {
    result.consumed = skipped;
    return result;
  }
  bool exponent_seen = false;
  if (k < field.size() && (field[k] == 'e' || field[k] == 'E')) {
    // An exponent is taken only if a digit follows it. In "1e+" the scan stays at the "e", giving
    // the value 1 with one character consumed.
    std::size_t e = k + 1;
    if (e < field.size() && (field[e] == '+' || field[e] == '-')) ++e;
    if (e < field.size() && field_digit(static_cast<std::uint8_t>(field[e]))) {
      while (e < field.size() && field_digit(static_cast<std::uint8_t>(field[e]))) ++e;
      k = e;
      exponent_seen = true;
    }
  }
  double value = 0.0;
  // Coordinates and most numbers of a record have at most 15 significant
  // digits and no exponent: an exact integer divided by an exact power of
  // ten is then already the correctly rounded value.
  if (k - start <= 17 && !exponent_seen) {
    std::uint64_t mantissa = 0;
    int digits = 0, fraction_digits = 0;
    bool after_point = false;
    // The 17 characters allowed are a minus, a point and 15 digits. Even 17 plain digits fit in 64
    // bits, so the mantissa cannot wrap before the digit count is checked.
    for (std::size_t d = negative ? start + 1 : start; d < k; ++d) {
      if (field[d] == '.') {
        after_point = true;
        continue;
      }
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(field[d] - '0');
      // Leading zeros are not significant: "0.001234" counts 4 digits but 6 fraction digits, and
      // becomes 1234 / 1000000.
      if (mantissa != 0) ++digits;
      fraction_digits += after_point;
    }
    static constexpr double kExactPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The first limit keeps the mantissa exact as a double; the second keeps the index inside the
    // table of powers.
    if (digits <= 15 && fraction_digits <= 15) {
      value = static_cast<double>(mantissa) / kExactPowers[fraction_digits];
      result.value = negative ? -value : value;
      result.consumed = k;
      result.parsed = true;
      result.status = 2;
      return result;
    }
  }
  const auto [ptr, ec] = std::from_chars(field.data() + start, field.data() + k, value);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unset on range errors.
    const std::string text(field.substr(start, k - start));
    value = std::strtod(text.c_str(), nullptr);
  }
  result.value = value;
  result.consumed = k;
  result.parsed = true;
  // Status 1 marks a value lost to range: "1e999" becomes infinity and "1e-999" becomes zero
  // despite a nonzero digit. A written zero such as "0e5" keeps status 2.
  result.status = (std::isinf(value) || (value == 0.0 && nonzero_digit)) ? 1 : 2;
  return result;
}

// Trims blanks at both ends and stops at the first NUL or line end after the text begins; inner
// blanks stay. The result is a view into `field`, so it must not outlive those bytes.
std::string_view pdb_text_field(std::string_view field) {
  std::size_t start = 0;
  while (start < field.size() && field_space(static_cast<std::uint8_t>(field[start]))) ++start;
  std::size_t end = start;
  while (end < field.size() && !field_terminator(static_cast<std::uint8_t>(field[end]))) ++end;
  while (end > start && field_space(static_cast<std::uint8_t>(field[end - 1]))) --end;
  return field.substr(start, end - start);
}

// Reads leading digits and ignores what follows; a field without digits gives 0. Numbers that are
// too large clamp to INT32_MAX, or to -INT32_MAX after a minus.
std::int32_t pdb_integer_field(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field_space(static_cast<std::uint8_t>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t value = 0;
  // The bound is tested before each multiplication, so the value passes INT32_MAX by at most one
  // digit and stays far inside 64 bits.
  while (i < field.size() && field_digit(static_cast<std::uint8_t>(field[i])) && value < INT32_MAX) {
    value = value * 10 + (field[i++] - '0');
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(negative ? -value : value);
}

// Reads the five columns at `offset`, in decimal or, when the first is a letter, in base 36. Blank
// columns give 0.
std::int32_t read_serial(const PdbLine& line, std::size_t offset) {
  const std::uint8_t first = line.at(offset);
  if (first >= 'A' && first < 128) {
    std::string field;
    for (std::size_t i = 0; i < 5; ++i) field.push_back(static_cast<char>(line.at(offset + i)));
    const std::int64_t value = field_letter(first) ? base36_prefix(field, 5) : 0;
    // The offset makes base 36 follow the largest five-digit decimal: "A0000" is 10 * 36^4 =
    // 16796160, which becomes 100000, one after 99999.
    return static_cast<std::int32_t>(value - 16696160);
  }
  std::size_t i = 0;
  while (i < 4 && field_space(line.at(offset + i))) ++i;
  bool negative = false;
  if (i < 5 && (line.at(offset + i) == '+' || line.at(offset + i) == '-')) {
    negative = line.at(offset + i) == '-';
    ++i;
  }
  std::int32_t value = 0;
  while (i < 5 && field_digit(line.at(offset + i))) value = value * 10 + (line.at(offset + i++) - '0');
  return negative ? -value : value;
}

// Reads four number columns at `offset` and the insertion code in the fifth. A blank or a line end
// there means no code.
std::optional<PdbSeqRead> read_seq_id(const PdbLine& line, std::size_t offset) {
  PdbSeqRead result;
  const std::uint8_t code = line.at(offset + 4);
  if (code != ' ' && code != '\n' && code != '\r') result.ins_code = code;
  const std::uint8_t first = line.at(offset);
  if (first >= 'A' && first < 128) {
    std::string field;
    for (std::size_t i = 0; i < 4; ++i) field.push_back(static_cast<char>(line.at(offset + i)));
    const std::int64_t value = field_letter(first) ? base36_prefix(field, 4) : 0;
    // The same continuation for four columns: "A000" is 10 * 36^3 = 466560, which becomes 10000,
    // one after 9999.
    result.number = static_cast<std::int32_t>(value - 456560);
    return result;
  }
  std::size_t i = 0;
  while (i < 3 && field_space(line.at(offset + i))) ++i;
  // With all four columns blank, `number` is left untouched instead of being assigned 0, though an
  // insertion code already read is still returned.
  if (i == 3 && field_space(line.at(offset + 3))) return result;
  bool negative = false;
  if (line.at(offset + i) == '+' || line.at(offset + i) == '-') {
    negative = line.at(offset + i) == '-';
    ++i;
  }
  std::int64_t value = 0;
  while (i < 4 && field_digit(line.at(offset + i))) value = value * 10 + (line.at(offset + i++) - '0');
  result.number = static_cast<std::int32_t>(negative ? -value : value);
  return result;
}

// Prints the variant's alternative and, where it has one, its payload. std::visit needs an
// overload for every alternative, so a new error kind fails to compile until it is added here.
std::string PdbResidueKeyError::debug() const {
  struct Printer {
    std::string operator()(const SequenceIdNotRepresentable&) const {
      return "SequenceIdNotRepresentable";
    }
    std::string operator()(const ResidueNameTooWide& e) const {
      return "ResidueNameTooWide { width: " + std::to_string(e.width) + " }";
    }
    std::string operator()(const ResidueNameNotAscii& e) const {
      return "ResidueNameNotAscii { byte: " + std::to_string(e.byte) + " }";
    }
    std::string operator()(const SegmentTooWide& e) const {
      return "SegmentTooWide { width: " + std::to_string(e.width) + " }";
    }
    std::string operator()(const SegmentNotAscii& e) const {
      return "SegmentNotAscii { byte: " + std::to_string(e.byte) + " }";
    }
    std::string operator()(const SegmentNotRepresentable&) const {
      return "SegmentNotRepresentable";
    }
  };
  return std::visit(Printer{}, kind);
}

std::variant<PdbResidueIdentity, PdbResidueKeyError> read_res_id(const PdbLine& line,
                                                                 std::size_t seq_offset,
                                                                 std::size_t name_offset) {
  const std::optional<PdbSeqRead> seq = read_seq_id(line, seq_offset);
  if (!seq) return PdbResidueKeyError{PdbResidueKeyError::SequenceIdNotRepresentable{}};
  char name[3] = {static_cast<char>(line.at(name_offset)), static_cast<char>(line.at(name_offset + 1)),
                  static_cast<char>(line.at(name_offset + 2))};
  // `text` points into the local `name`, so it has to be packed before this function returns.
  const std::string_view text = pdb_text_field(std::string_view(name, 3));
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) >= 0x80) {
      return PdbResidueKeyError{PdbResidueKeyError::ResidueNameNotAscii{static_cast<std::uint8_t>(c)}};
    }
  }
  PdbResidueIdentity identity;
  identity.number = seq->number;
  identity.ins_code = seq->ins_code;
  // At most three bytes, each checked to be ASCII, arrive here, which is why the packed result is
  // dereferenced without a test.
  identity.name = *pack_ascii4(text);
  return identity;
}

// Unlike pdb_integer_field, this refuses a number outside the 32-bit range instead of clamping it.
// A field without digits still gives 0.
std::optional<std::int32_t> read_checked_int(std::string_view field) {
  std::size_t i = 0;
  while (i + 1 < field.size() && field_space(static_cast<std::uint8_t>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t value = 0;
  while (i < field.size() && field_digit(static_cast<std::uint8_t>(field[i]))) {
    value = value * 10 + (field[i++] - '0');
    // One past INT32_MAX is let through because 2147483648 is valid after a minus; the check after
    // the sign is applied rejects it when positive. Stopping at once also keeps long digit runs
    // from overflowing 64 bits.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

PdbElement element_from_symbol_field(std::uint8_t c1, std::uint8_t c2) {
  if (c1 == 0) return {};
  // Clearing this bit upper-cases a letter and turns a blank into 0, which the tests below rely
  // on.
  const std::uint8_t u1 = c1 & ~0x20;
  const std::uint8_t u2 = c2 & ~0x20;
  if (c1 == ' ' || u1 == 0 || field_space(c1)) return one_letter_element(u2);
  // A second byte that is blank, NUL, a tab or a line end leaves a one-letter symbol: "C " is
  // carbon, while "CA" or "ca" goes on to the table search and finds calcium.
  if (u2 <= 13) return one_letter_element(u1);
  for (std::uint8_t z = 1; z <= model::Element::max_atomic_number; ++z) {
    const std::string_view symbol = model::Element::from_atomic_number(z)->symbol();
    if (symbol.size() == 2 && (static_cast<std::uint8_t>(symbol[0]) & ~0x20) == u1 &&
        (static_cast<std::uint8_t>(symbol[1]) & ~0x20) == u2) {
      return {z, false};
    }
  }
  return {};
}

// Uses the column alignment of atom names: " CA " has a blank first and is carbon, "CA  " is
// calcium, and "1HB " takes its letter from the second column.
PdbElement infer_element_from_atom_name(const std::array<std::uint8_t, 4>& name) {
  if (name[0] == ' ' || field_digit(name[0])) return one_letter_element(name[1]);
  if (field_digit(name[1])) return one_letter_element(name[0]);
  // This must come before the hydrogen tests. "HG  " with a blank last column is mercury, whereas
  // the full-width "HG11" reaches them and is hydrogen.
  if (name[3] == ' ') return element_from_symbol_field(name[0], name[1]);
  if (name[0] == 'D' || name[0] == 'd') return {1, true};
  if (name[0] == 'H' || name[0] == 'h') return {1, false};
  return element_from_symbol_field(name[0], name[1]);
}

// Fills one row of the transform and returns the row digit, so a caller can tell which row
// arrived. Lines under 46 characters return 0, and a digit outside 1 to 3 is returned with nothing
// written.
int read_matrix_row(const PdbLine& line, BioTransform& transform) {
  if (line.size() < 46) return 0;
  const int row = static_cast<int>(line.at(5)) - '0';
  if (row < 1 || row > 3) return row;
  for (int j = 0; j < 3; ++j) {
    transform.matrix[row - 1][j] = parse_source_number(line.field(10 + 10 * j, 10)).value;
  }
  // The translation may be cut short by the line end, so its width is what remains, up to 10. The
  // length check above guarantees at least one character.
  transform.translation[row - 1] =
      parse_source_number(line.field(45, std::min<std::size_t>(line.size() - 45, 10))).value;
  return row;
}

std::string pdb_date_to_iso(std::string_view text) {
  // Positions here count from 1, while the substr calls count from 0: at(8) is the same character
  // as text[7].
  const auto at = [&](std::size_t pos) { return field_byte(text, pos - 1); };
  if (text.size() <= 8 || !field_digit(at(1)) || !field_digit(at(2)) || !field_digit(at(8)) ||
      !field_digit(at(9))) {
    return {};
  }
  std::string year;
  if (text.size() > 10 && field_digit(at(10)) && field_digit(at(11))) {
    year = std::string(text.substr(7, 4));
  } else {
    // A two-digit year is split by its first digit: 00 to 69 become 2000 to 2069, and 70 to 99
    // become 1970 to 1999.
    year = (at(8) <= '6' ? "20" : "19") + std::string(text.substr(7, 2));
  }
  std::string token;
  for (std::size_t pos = 4; pos <= 6; ++pos) {
    const char c = static_cast<char>(at(pos) & ~0x20);
    if (c == 0) break;
    token.push_back(c);
  }
  static constexpr std::string_view months = "JAN01FEB02MAR03APR04MAY05JUN06JUL07AUG08SEP09OCT10NOV11DEC12";
  const std::size_t found = months.find(token);
  // The two digits stand right after each name: JUN is found at 25, so characters 28 and 29 give
  // "06", and "05-JUN-24" becomes "2024-06-05". A month that is not found becomes "xx", with the
  // year and day kept.
  const std::string month = found == std::string_view::npos ? "xx" : std::string(months.substr(found + 3, 2));
  return year + "-" + month + "-" + std::string(text.substr(0, 2));
}

}  // namespace tarvex::bio

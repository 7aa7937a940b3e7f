/*
 * Turns the raw text of a molfile into lines, numbers, elements and query predicates for the
 * readers of the other records. There are two families of integer readers: the lenient one reads
 * blank or out-of-range text as 0 and fails only on foreign bytes, while the unsigned one rejects
 * both. Fast paths for decimals and element symbols hand unusual input to the general core and
 * model functions. Split lines are views, so the record text must outlive them.
 */
#include "molfile/fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/values/float_text.hpp"
#include "model/element.hpp"

namespace tarvex::molfile {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fields are a few bytes: a plain loop beats a library search.
std::string_view cut_at_nul(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return text.substr(0, i);
  }
  return text;
}

// Steps shared by the lenient integer readers once the byte check passed:
// leading white space, a '+' reading 0, an optional '-', then digits up to
// the first other byte, out of range reading 0.
std::int32_t lenient_value(std::string_view text) {
  // Traced: " 12-3" reads 12, "-" reads 0 and "+5" reads 0. Callers run lenient_bytes_ok first.
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  if (i == text.size() || text[i] == '+') return 0;
  bool negative = false;
  if (text[i] == '-') {
    negative = true;
    ++i;
  }
  std::int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops early so that a long digit run cannot overflow. The bound is one above the largest
    // positive value because -2147483648 is valid; the positive case is sorted out after the sign
    // is applied.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

// Only looks at which bytes occur, not at their order, so "1-2" passes and then reads 1.
bool lenient_bytes_ok(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_digit(c) || c == ' ' || c == '+' || c == '-'; });
}

// Hydrogen must stay last: the "MH" symbol uses the first 22 entries to leave it out, and "M" uses
// all 23.
constexpr std::uint8_t kMetalExclusions[] = {0,  2,  5,  6,  7,  8,  9,  10, 14, 15, 16, 17,
                                             18, 33, 34, 35, 36, 52, 53, 54, 85, 86, 1};

model::AtomPredicate element_list(std::span<const std::uint8_t> numbers) {
  return model::AtomPredicate::of(
      model::AtomicNumberInLeaf{std::vector<std::uint8_t>(numbers.begin(), numbers.end())});
}

}  // namespace

std::vector<std::string_view> split_mol_block_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  split_mol_block_lines(text, lines);
  return lines;
}

// Clears and refills the caller's vector, so its storage can be reused between records. "a\r\n\nb"
// gives "a", "" and "b"; a final line feed adds no empty line.
void split_mol_block_lines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  // A guess from the length (molblock lines are mostly 30 to 70 bytes)
  // instead of a count: a record's lines are split once and counting them
  // would read the text twice. The cap keeps a huge one-line input small.
  lines.reserve(std::min<std::size_t>(text.size() / 32 + 8, 4096));
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  while (start < size) {
    // A result equal to `size` means there is no further line feed; the rest is then the last
    // line, taken unchanged.
    const std::size_t feed = find_line_feed(data, start, size);
    if (feed == size) {
      lines.emplace_back(data + start, size - start);
      break;
    }
    // Drops one '\r' before the feed. The test against `start` keeps an empty line from looking at
    // the byte of the line before.
    const std::size_t end = feed > start && data[feed - 1] == '\r' ? feed - 1 : feed;
    lines.emplace_back(data + start, end - start);
    start = feed + 1;
  }
}

// A blank or missing field reads 0. Bytes after a NUL are ignored for the value, but the error
// message quotes the whole field.
ReadResult<std::int32_t> read_int_field(std::string_view line, std::size_t pos, std::size_t width,
                                        std::uint64_t line_number) {
  const std::string_view field = field_at(line, pos, width);
  const std::string_view text = cut_at_nul(field);
  if (text.empty()) return 0;
  if (!lenient_bytes_ok(text)) {
    return std::unexpected(errors::molfile_parse_error("Cannot convert '" + std::string(field) +
                                                       "' to int on line " +
                                                       decimal(static_cast<std::int64_t>(line_number))));
  }
  return lenient_value(text);
}

MolfileReadError unsigned_field_error(std::string_view field, std::uint64_t line_number) {
  return errors::molfile_parse_error("Cannot convert '" + std::string(field) +
                                     "' to unsigned int on line " +
                                     decimal(static_cast<std::int64_t>(line_number)));
}

// Stricter than read_int_field: a blank field, an inner blank or a value above 32 bits is an
// error. Only outer blanks and one sign are allowed.
ReadResult<std::uint32_t> read_unsigned_field(std::string_view line, std::size_t pos,
                                              std::size_t width, std::uint64_t line_number) {
  const std::string_view field = field_at(line, pos, width);
  std::string_view text = field;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::unexpected(unsigned_field_error(field, line_number));
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::unexpected(unsigned_field_error(field, line_number));
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value never gets near its own limit.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(unsigned_field_error(field, line_number));
    }
  }
  auto result = static_cast<std::uint32_t>(value);
  // A minus sign wraps modulo 2^32, so "-1" gives 4294967295.
  if (negative) result = static_cast<std::uint32_t>(0u - result);
  return result;
}

// Reads the usual coordinate text without the general parser. "  -1.2345" gives mantissa 12345 and
// fraction 4, so 12345 / 10^4 with the sign put back.
double read_decimal(std::string_view text) {
  // Exact powers of ten: a mantissa below 2^53 divided by one of them is a
  // single correctly rounded operation, as the general reader's result is.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end && *at == ' ') ++at;
  bool negative = false;
  if (at < end && (*at == '-' || *at == '+')) negative = *at++ == '-';
  std::uint64_t mantissa = 0;
  const char* const first = at;
  // The cast to unsigned turns bytes below '0' into large numbers, so one comparison covers both
  // ends of the range.
  while (at < end && static_cast<unsigned>(*at - '0') < 10) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
    ++at;
  }
  std::size_t digits = static_cast<std::size_t>(at - first);
  std::size_t fraction = 0;
  if (at < end && *at == '.') {
    const char* const decimals = ++at;
    while (at < end && static_cast<unsigned>(*at - '0') < 10) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
      ++at;
    }
    fraction = static_cast<std::size_t>(at - decimals);
    digits += fraction;
  }
  bool rest_blank = true;
  for (; at < end; ++at) rest_blank = rest_blank && *at == ' ';
  // Up to 15 digits keep the mantissa below 10^15, hence below 2^53, and `fraction` within the
  // table. Longer numbers may have wrapped the mantissa, which is then discarded; exponents, other
  // text and empty fields also go to the general parser.
  if (digits == 0 || digits > 15 || !rest_blank) return core::parse_float_text(text).value;
  const double value = static_cast<double>(mantissa) / kPowers[fraction];
  return negative ? -value : value;
}

// Same reading as read_int_field, but reports a foreign byte as a flag so that the caller can word
// its own error. Empty text is 0 and not bad.
LeadingInt parse_leading_int(std::string_view text) {
  text = cut_at_nul(text);
  if (text.empty()) return {false, 0};
  if (!lenient_bytes_ok(text)) return {true, 0};
  return {false, lenient_value(text)};
}

// Converts a 1-based atom number to an index: with three atoms, 3 gives 2, while 0 and 4 are
// errors.
ReadResult<std::size_t> atom_by_number(std::uint64_t atom_count, std::int32_t number,
                                       std::uint64_t line_number) {
  if (number < 1 || static_cast<std::uint64_t>(number) > atom_count) {
    return std::unexpected(errors::molfile_parse_error(
        "Atom index " + decimal(number) + " out of range on line " +
        decimal(static_cast<std::int64_t>(line_number))));
  }
  return static_cast<std::size_t>(number - 1);
}

// A z coordinate beyond 0.001 in either direction makes the conformer 3D whatever the header says.
// `suppress` only switches off the dimension code in columns 21-22.
bool conformer_is_3d(std::string_view program_line,
                     std::span<const std::array<double, 3>> points, bool suppress) {
  for (const auto& point : points) {
    if (std::fabs(point[2]) > 0.001) return true;
  }
  if (program_line.size() >= 22) {
    const std::string_view code = program_line.substr(20, 2);
    if ((code == "3D" || code == "3d") && !suppress) return true;
  }
  return false;
}

// The hydrogen-bearing symbols differ from their partners only in whether they match atomic number
// 1: "A" excludes it and "AH" does not. No value means the symbol is not one of these queries, so
// the caller can treat it as something else.
std::optional<model::AtomPredicate> query_symbol_predicate(std::string_view symbol) {
  using model::AtomPredicate;
  if (symbol == "A") return AtomPredicate::negate(AtomPredicate::of(model::AtomicNumberLeaf{1}));
  if (symbol == "AH") return AtomPredicate::of(model::AtomAnyLeaf{});
  if (symbol == "Q") {
    static constexpr std::uint8_t kCarbonHydrogen[] = {6, 1};
    return AtomPredicate::negate(element_list(kCarbonHydrogen));
  }
  if (symbol == "QH") return AtomPredicate::negate(AtomPredicate::of(model::AtomicNumberLeaf{6}));
  // Hydrogen is last here as well, so the first five entries are the list for "X" and all six are
  // the list for "XH".
  static constexpr std::uint8_t kHalogens[] = {9, 17, 35, 53, 85, 1};
  if (symbol == "X") return element_list(std::span(kHalogens).first(5));
  if (symbol == "XH") return element_list(kHalogens);
  if (symbol == "M") return AtomPredicate::negate(element_list(kMetalExclusions));
  if (symbol == "MH") {
    return AtomPredicate::negate(element_list(std::span(kMetalExclusions).first(22)));
  }
  return std::nullopt;
}

// Looks the symbol up in a table built once, on the first call. "Cl" goes to row 67 * 128 + 108 =
// 8684, which holds 17. Symbols that do not fit the table go to the general lookup.
std::optional<std::uint8_t> element_from_symbol(std::string_view symbol) {
  // One byte per pair of ASCII letters (the second 0 for a one-letter
  // symbol); kNone where no element has the symbol.
  static constexpr std::uint8_t kNone = 0xFF;
  static const auto table = [] {
    std::vector<std::uint8_t> rows(128 * 128, kNone);
    for (unsigned z = 0; z <= model::Element::max_atomic_number; ++z) {
      const std::string_view text =
          model::Element::from_atomic_number(static_cast<std::uint8_t>(z))->symbol();
      const auto first = static_cast<unsigned char>(text[0]);
      const auto second = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0u;
      if (text.size() <= 2 && first < 128 && second < 128) {
        rows[first * 128 + second] = static_cast<std::uint8_t>(z);
      }
    }
    return rows;
  }();
  if (symbol.empty() || symbol.size() > 2) return model::Element::from_symbol(symbol);
  const auto first = static_cast<unsigned char>(symbol[0]);
  const auto second = symbol.size() > 1 ? static_cast<unsigned char>(symbol[1]) : 0u;
  // A NUL second byte is no one-letter symbol.
  if (first >= 128 || second >= 128 || (symbol.size() > 1 && second == 0)) {
    return model::Element::from_symbol(symbol);
  }
  const std::uint8_t number = table[first * 128 + second];
  if (number == kNone) return std::nullopt;
  return number;
}

// The match is exact, including case: "ALK" and "Alkyl" are labels, "alk" is not.
bool is_generic_group_label(std::string_view text) {
  static constexpr std::string_view kLabels[] = {
      "G",          "GH",           "G*",           "GH*",        "ALK",          "ALH",
      "AEL",        "AEH",          "AYL",          "AYH",        "CBC",          "CBH",
      "CAL",        "CAH",          "CEL",          "CEH",        "ARY",          "ARH",
      "CYC",        "CYH",          "ACY",          "ACH",        "ABC",          "ABH",
      "AHC",        "AHH",          "AOX",          "AOH",        "CHC",          "CHH",
      "HAR",        "HAH",          "CXX",          "CXH",        "Group",        "GroupH",
      "Group*",     "GroupH*",      "Alkyl",        "AlkylH",     "Alkenyl",      "AlkenylH",
      "Alkynyl",    "AlkynylH",     "Alkoxy",       "AlkoxyH",    "Cyclic",       "CyclicH",
      "Acyclic",    "AcyclicH",     "Carboaryl",    "CarboarylH", "Carbocyclic",  "CarbocyclicH",
      "Carboacyclic", "CarboacyclicH", "Carbocycloalkyl", "CarbocycloalkylH", "Carbocycloalkenyl",
      "CarbocycloalkenylH", "Heteroaryl", "HeteroarylH", "Heterocyclic", "HeterocyclicH",
      "Heteroacyclic", "HeteroacyclicH", "NoCarbonRing", "NoCarbonRingH"};
  return std::find(std::begin(kLabels), std::end(kLabels), text) != std::end(kLabels);
}

// Accepts the property as text or as a number, since it can be stored either way. Missing,
// unreadable and zero values all read false.
bool stereo_care_of(const model::PropertyStore& store) {
  const model::PropertyValue* value = store.get("molStereoCare");
  if (value == nullptr) return false;
  if (const auto* text = value->if_string()) {
    const LeadingInt read = parse_leading_int(text->view());
    return !read.bad_character && read.value != 0;
  }
  if (const auto* number = value->if_int()) return *number != 0;
  // Unsigned values with the top bit set, which would be negative as 32-bit signed numbers, read
  // false.
  if (const auto* number = value->if_uint()) return *number != 0 && *number < 0x80000000u;
  return false;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }


// Changes only a to z, so the result does not depend on the locale and bytes outside ASCII are
// kept.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Text and newline go out in a single write, which keeps them together when several threads report
// at once.
void write_diagnostic(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tarvex::molfile

/*
 * Finds tags in a parsed block and turns raw token text into unquoted text, numbers, characters
 * and sequence ids, or a plain string back into a token. A lookup gives a CifColumn or CifTable
 * that holds a reference to the block and indices into its items, and the cell functions follow
 * those indices to a CifValue and cut its text out of the block's source. The block and its source
 * text must therefore outlive the tables, columns and views made from them. An absent tag is
 * mostly an ordinary result, an empty optional or a table of no rows, while text that cannot be
 * converted gives a fallback or an error.
 */
#include "bio/cif/cif_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvex::bio {
namespace {

using errors::CifErrorKind;
using errors::CifReadError;


// Located at the line of the block, since a failed lookup has no token of its own to point at.
CifReadError lookup_error(const CifBlock& block, std::string message) {
  return CifReadError(CifErrorKind::InvalidValue, "cif", block.line, 1, std::move(message));
}

// The position is fixed at 1:1 because the converters get only the text of a value, not its place
// in the file. The text is appended to the words, as in "not an integer: 12x".
CifReadError value_error(CifErrorKind kind, std::string_view words, std::string_view text) {
  std::string message(words);
  message += ": ";
  message += text;
  return CifReadError(kind, "cif-value", 1, 1, std::move(message));
}

// The index among `tags` of the first that matches `tag`.
std::optional<std::size_t> find_tag_in(const std::vector<std::string>& tags, std::string_view tag) {
  for (std::size_t k = 0; k < tags.size(); ++k) {
    if (cif_tags_equal(tags[k], tag)) return k;
  }
  return std::nullopt;
}

// The one place that turns a table's row and position into a value; a null return covers a
// position outside the table, an optional tag that was not found, and a row past the end of a
// loop. What the index means depends on the table: a column of the loop, or the item number of a
// pair in the block.
const CifValue* cell_value(const CifTable& table, std::size_t row, std::size_t position) {
  if (position >= table.positions.size() || !table.positions[position].found) return nullptr;
  const std::size_t index = table.positions[position].index;
  const std::vector<CifItem>& items = table.block.get().items;
  if (const CifLoop* loop = table.loop()) {
    if (row >= loop->row_count()) return nullptr;
    // Values are row-major: with 3 tags, column 1 of row 2 is at 1 + 2 * 3 = 7.
    const std::size_t flat = index + row * loop->tags.size();
    return flat < loop->values.size() ? &loop->values[flat] : nullptr;
  }
  // No loop, so the values are single pairs and the row plays no part in the choice.
  if (index >= items.size()) return nullptr;
  const auto* pair = std::get_if<CifPair>(&items[index].value);
  return pair && pair->value ? &*pair->value : nullptr;
}

}  // namespace

// CIF tags ignore case. Only A to Z are folded, by hand, so the result does not depend on the
// locale and other bytes must match exactly.
bool cif_tags_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Empty positions mean that the lookup failed or asked for nothing, so this test has to come
// first: a table whose loop lacked a required tag still has its loop_item set. A table made of
// pairs counts as one row.
std::size_t CifTable::row_count() const {
  if (positions.empty()) return 0;
  if (const CifLoop* table_loop = loop()) return table_loop->row_count();
  return 1;
}

// Null for a table made of pairs. The loop is looked up anew at each call from its item index, so
// the pointer is good only while the block's items stay in place.
const CifLoop* CifTable::loop() const {
  if (!loop_item || *loop_item >= block.get().items.size()) return nullptr;
  return std::get_if<CifLoop>(&block.get().items[*loop_item].value);
}

// Returns a view into `raw` with one layer of delimiters removed; the null markers become empty
// text, so a caller that must tell null from an empty string has to test the raw text first.
std::string_view unquote_cif_value(std::string_view raw) {
  if (raw.empty()) return {};
  if (raw.size() == 1) {
    // A lone quote character never comes from the parser; it unquotes to
    // nothing like the pair of quotes it begins.
    if (is_cif_null_marker(raw) || raw[0] == '\'' || raw[0] == '"') return {};
    return raw;
  }
  // At least two characters are left here, so the subtraction cannot wrap. The last character is
  // dropped unread, which relies on the token ending in its closing quote.
  if (raw[0] == '\'' || raw[0] == '"') return raw.substr(1, raw.size() - 2);
  // A text field ends in a line feed and a semicolon, and that line break belongs to the
  // delimiter. For the six characters of ;abc\n; the end is 4 and three characters from index 1
  // remain; with \r\n before the last semicolon the carriage return goes too.
  if (raw.size() > 2 && raw[0] == ';' && raw[raw.size() - 2] == '\n') {
    std::size_t end = raw.size() - 2;
    if (end > 1 && raw[end - 1] == '\r') --end;
    return raw.substr(1, end - 1);
  }
  return raw;
}

// Pairs take precedence over loops wherever they stand in the file, hence two passes instead of
// one.
std::optional<std::reference_wrapper<const CifValue>> find_cif_pair_value(const std::vector<CifItem>& items,
                                                                          std::string_view tag) {
  for (const CifItem& item : items) {
    const auto* pair = std::get_if<CifPair>(&item.value);
    if (pair == nullptr || !cif_tags_equal(pair->tag, tag)) continue;
    // The first pair with this tag settles the search even without a value; loops are not tried
    // after it.
    if (!pair->value) return std::nullopt;
    return std::cref(*pair->value);
  }
  for (const CifItem& item : items) {
    const auto* loop = std::get_if<CifLoop>(&item.value);
    if (loop == nullptr) continue;
    const auto column = find_tag_in(loop->tags, tag);
    // A loop can stand in for a pair only when it has exactly one row, that is, as many values as
    // tags. Longer loops are passed over and the search goes on.
    if (column && loop->values.size() == loop->tags.size()) return std::cref(loop->values[*column]);
  }
  return std::nullopt;
}

// Unlike find_cif_pair_value, this takes the first match in file order, pair or loop, whatever the
// number of rows. For a pair the column is 0 and has no meaning. Save frames are not searched.
std::optional<CifColumn> find_cif_tag(const CifBlock& block, std::string_view tag) {
  for (std::size_t k = 0; k < block.items.size(); ++k) {
    const auto& value = block.items[k].value;
    if (const auto* pair = std::get_if<CifPair>(&value)) {
      if (cif_tags_equal(pair->tag, tag)) return CifColumn{std::cref(block), k, 0};
    } else if (const auto* loop = std::get_if<CifLoop>(&value)) {
      if (const auto column = find_tag_in(loop->tags, tag)) return CifColumn{std::cref(block), k, *column};
    }
  }
  return std::nullopt;
}

// Negative rows count from the end: with 3 rows, -1 becomes 2, while -4 becomes -1 and gives
// nothing.
std::optional<std::reference_wrapper<const CifValue>> cif_column_value(const CifColumn& column, std::int64_t row) {
  const std::vector<CifItem>& items = column.block.get().items;
  if (column.item >= items.size()) return std::nullopt;
  const auto& value = items[column.item].value;
  const auto* pair = std::get_if<CifPair>(&value);
  const auto* loop = std::get_if<CifLoop>(&value);
  std::int64_t rows = 0;
  // A pair without a value has no rows, so the range check below also guards the dereference of
  // its value.
  if (pair != nullptr) rows = pair->value ? 1 : 0;
  if (loop != nullptr) rows = static_cast<std::int64_t>(loop->row_count());
  if (row < 0) row += rows;
  if (row < 0 || row >= rows) return std::nullopt;
  if (pair != nullptr) return std::cref(*pair->value);
  if (loop == nullptr || column.column >= loop->tags.size()) return std::nullopt;
  return std::cref(loop->values[column.column + static_cast<std::size_t>(row) * loop->tags.size()]);
}

// Builds a table from one loop or, when no loop has the first tag, from single pairs. Each tag is
// the prefix plus a suffix, and a leading '?' marks the suffix as optional. A missing required tag
// is not an error: the table comes back without positions and so has no rows.
std::expected<CifTable, CifReadError> find_cif_table(const CifBlock& block, std::string_view prefix,
                                                     const std::vector<std::string_view>& tags) {
  CifTable table{std::nullopt, {}, std::cref(block), prefix.size()};
  if (tags.empty()) return table;
  // The first tag selects the loop and is the column that find_cif_table_row searches, so it has
  // to be a required one.
  if (tags.front().starts_with('?')) return std::unexpected(lookup_error(block, "The first tag in find() cannot be ?optional."));
  std::vector<std::string> names;
  std::vector<bool> optional;
  names.reserve(tags.size());
  for (const std::string_view suffix : tags) {
    const bool is_optional = suffix.starts_with('?');
    optional.push_back(is_optional);
    names.push_back(std::string(prefix) + std::string(is_optional ? suffix.substr(1) : suffix));
  }
  for (std::size_t k = 0; k < block.items.size(); ++k) {
    const auto* loop = std::get_if<CifLoop>(&block.items[k].value);
    // The first loop that holds the first tag is final. If it lacks another required tag, neither
    // later loops nor pairs are tried.
    if (loop == nullptr || !find_tag_in(loop->tags, names.front())) continue;
    table.loop_item = k;
    for (std::size_t t = 0; t < names.size(); ++t) {
      const auto column = find_tag_in(loop->tags, names[t]);
      if (!column && !optional[t]) {
        table.positions.clear();
        return table;
      }
      // An optional tag that is absent still takes a position, so that positions stay in step with
      // the requested tags.
      table.positions.push_back(column ? CifTablePosition{true, *column} : CifTablePosition{});
    }
    return table;
  }
  // The positions made here hold item numbers in the block, not loop columns; loop_item stays
  // empty, which is how cell_value tells the two apart.
  for (std::size_t t = 0; t < names.size(); ++t) {
    std::optional<std::size_t> found;
    for (std::size_t k = 0; k < block.items.size() && !found; ++k) {
      const auto* pair = std::get_if<CifPair>(&block.items[k].value);
      if (pair != nullptr && cif_tags_equal(pair->tag, names[t])) found = k;
    }
    if (!found && !optional[t]) {
      table.positions.clear();
      return table;
    }
    table.positions.push_back(found ? CifTablePosition{true, *found} : CifTablePosition{});
  }
  return table;
}

// Compares unquoted text in the first column and returns the first matching row. A null marker
// unquotes to nothing, so an empty `text` matches a null cell.
std::expected<std::size_t, CifReadError> find_cif_table_row(const CifTable& table, std::string_view text) {
  const std::size_t rows = table.row_count();
  for (std::size_t row = 0; row < rows; ++row) {
    const CifValue* value = cell_value(table, row, 0);
    if (value != nullptr && unquote_cif_value(value->text(table.block.get().source)) == text) return row;
  }
  // The error names the tag as the file writes it; the placeholder remains when the table has no
  // first column to name.
  std::string tag = "<missing>";
  if (!table.positions.empty() && table.positions.front().found) {
    const std::size_t index = table.positions.front().index;
    if (const CifLoop* loop = table.loop()) {
      if (index < loop->tags.size()) tag = loop->tags[index];
    } else if (index < table.block.get().items.size()) {
      if (const auto* pair = std::get_if<CifPair>(&table.block.get().items[index].value)) tag = pair->tag;
    }
  }
  return std::unexpected(lookup_error(table.block, "Not found in " + tag + ": " + std::string(text)));
}

// Gives the raw token, quotes and null markers included; cif_cell_text gives the same cell
// unquoted.
std::optional<std::string_view> cif_cell_value(const CifTable& table, std::size_t row, std::size_t position) {
  const CifValue* value = cell_value(table, row, position);
  if (value == nullptr) return std::nullopt;
  return value->text(table.block.get().source);
}

std::optional<std::string_view> cif_cell_text(const CifTable& table, std::size_t row, std::size_t position) {
  const CifValue* value = cell_value(table, row, position);
  if (value == nullptr) return std::nullopt;
  return unquote_cif_value(value->text(table.block.get().source));
}

// Gives raw text, not unquoted. The second column is used when the first is an absent optional tag
// or holds a null marker; if the second is absent too, the result is ".", so the caller sees a
// null value. A position outside the table is an error, whereas a row outside a loop gives empty
// text.
std::expected<std::string_view, CifReadError> cif_cell_text_or_fallback(const CifTable& table, std::size_t row,
                                                                 std::size_t first, std::size_t second) {
  const std::size_t width = table.positions.size();
  const auto outside = [&](std::size_t position) {
    return std::unexpected(CifReadError(CifErrorKind::OutOfRange, "cif", table.block.get().line, 1,
                                        "CIF row column index " + std::to_string(position) +
                                            " is outside width " + std::to_string(width)));
  };
  if (first >= width) return outside(first);
  if (table.positions[first].found) {
    const CifValue* value = cell_value(table, row, first);
    if (value == nullptr) return std::string_view();
    if (!is_cif_null_marker(value->text(table.block.get().source))) return value->text(table.block.get().source);
  }
  // The fallback is only asked (and so only checked) when the first column
  // has no text to give.
  if (second >= width) return outside(second);
  if (!table.positions[second].found) return std::string_view(".");
  const CifValue* value = cell_value(table, row, second);
  return value == nullptr ? std::string_view() : value->text(table.block.get().source);
}

namespace {

// A plain decimal ("-12.345", "7"): an optional minus, digits, and at most
// one point with digits on both sides. When its digits make an integer
// below 2^53 and at most 22 stand after the point, that integer and the
// power of ten are exact doubles and their quotient is the correctly
// rounded value: the double `from_chars` gives, without its general
// machinery. Anything else is left to `from_chars`.
std::optional<double> cif_plain_decimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  // One comparison tests both ends of the range: a character below '0' wraps to a large unsigned
  // value, as '.' does to 254.
  for (; at != end && static_cast<unsigned char>(*at - '0') < 10; ++at, ++digits) mantissa = mantissa * 10 + (*at - '0');
  if (digits == 0) return std::nullopt;
  std::size_t fraction = 0;
  if (at != end) {
    if (*at != '.') return std::nullopt;
    for (++at; at != end && static_cast<unsigned char>(*at - '0') < 10; ++at, ++fraction) {
      mantissa = mantissa * 10 + (*at - '0');
    }
    if (at != end || fraction == 0) return std::nullopt;
  }
  // Nineteen digits always fit in 64 bits, so a mantissa that wrapped in the loops above is
  // rejected here by its digit count. The limit also keeps `fraction` inside the table of powers.
  if (digits + fraction > 19 || mantissa > (std::uint64_t{1} << 53) || fraction > 22) return std::nullopt;
  // For "-12.345" the mantissa is 12345 and the fraction 3: 12345 / 1000, then negated.
  const double value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  return negative ? -value : value;
}

}  // namespace

// Never fails: anything that is not a finite number in full gives `fallback`. The text is taken
// raw, so a number in quotes gives `fallback` too.
double cif_value_as_number(std::string_view text, double fallback) {
  if (is_cif_null_marker(text)) return fallback;
  if (const auto plain = cif_plain_decimal(text)) return *plain;
  // from_chars does not accept a leading plus, so it is removed first.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+')) return fallback;
  }
  const std::string_view unsigned_part = text.starts_with('-') ? text.substr(1) : text;
  if (!unsigned_part.empty()) {
    const char lead = unsigned_part.front();
    // from_chars would read "inf" and "nan" as values; here they are not numbers.
    if (lead == 'i' || lead == 'I' || lead == 'n' || lead == 'N') return fallback;
  }
  // A standard uncertainty in parentheses is checked and dropped: "1.234(5)" is read as 1.234. The
  // parentheses must close the text and hold nothing but digits, so "1.2(3)e4" gives `fallback`.
  if (const std::size_t open = text.find('('); open != std::string_view::npos) {
    const std::string_view uncertainty = text.substr(open);
    if (uncertainty.size() < 2 || uncertainty.back() != ')') return fallback;
    for (const char c : uncertainty.substr(1, uncertainty.size() - 2)) {
      if (c < '0' || c > '9') return fallback;
    }
    text = text.substr(0, open);
  }
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (fault != std::errc() || stop != end || std::isinf(value) || std::isnan(value)) return fallback;
  if (value == 0) {
    // A zero from a mantissa with a nonzero digit is an underflow.
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    // "0e5" is a true zero and is returned.
    if (mantissa.find_first_of("123456789") != std::string_view::npos) return fallback;
  }
  return value;
}

// Takes an optional sign and digits with blanks around them, and nothing else; the null markers
// are errors here, not a default.
std::expected<std::int32_t, CifReadError> cif_value_as_int(std::string_view text) {
  const auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; };
  std::size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t digits = at;
  std::int64_t value = 0;
  bool overflow = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const int digit = text[at++] - '0';
    // Tests before multiplying, so the signed value never overflows. The scan still runs to the
    // last digit, so that a long number with a stray letter after it is reported as not an integer
    // and not as out of range.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  const bool has_digits = at > digits;
  while (at < text.size() && blank(text[at])) ++at;
  if (!has_digits || at != text.size()) return std::unexpected(value_error(CifErrorKind::InvalidValue, "not an integer", text));
  if (negative) value = -value;
  // The sum is kept in 64 bits, so -2147483648 passes while 2147483648 is out of range.
  if (overflow || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(value_error(CifErrorKind::OutOfRange, "integer outside supported i32 range", text));
  }
  return static_cast<std::int32_t>(value);
}

// Only a bare null marker gives `fallback`; a quoted '.' is the character itself. Empty text, bare
// or in quotes, gives the zero character.
std::expected<char, CifReadError> cif_value_as_char(std::string_view text, char fallback) {
  if (text.empty()) return '\0';
  if (text.size() == 1) return is_cif_null_marker(text) ? fallback : text[0];
  const std::string_view inner = unquote_cif_value(text);
  if (inner.empty()) return '\0';
  if (inner.size() == 1) return inner[0];
  return std::unexpected(value_error(CifErrorKind::InvalidValue, "Not a single character", text));
}

// The insertion code may come from its own value, from a letter at the end of the number, or from
// both if they agree: "12A" without a code gives 12 and 'A', while "12A" with code 'B' is an
// error. A space stands for no code throughout.
std::expected<CifSeqId, errors::SequenceIdError> make_cif_seq_id(std::string sequence,
                                                                 std::optional<std::string_view> insertion_code) {
  using errors::SequenceIdError;
  char code = ' ';
  if (insertion_code) {
    auto read = cif_value_as_char(*insertion_code, ' ');
    if (!read) return std::unexpected(SequenceIdError(SequenceIdError::InvalidInsertionCode{std::move(read.error())}));
    code = *read;
  }
  CifSeqId id;
  std::string_view number = sequence;
  if (!number.empty() && static_cast<unsigned char>(number.back()) >= 'A' &&
      static_cast<unsigned char>(number.back()) <= 0x7F) {
    const char suffix = number.back();
    if (code == ' ') code = suffix;
    if (code != suffix) {
      return std::unexpected(SequenceIdError(SequenceIdError::InconsistentInsertionCode{std::move(sequence)}));
    }
    number.remove_suffix(1);
  }
  // With no digits left, seq_num keeps the value that a new CifSeqId has.
  if (!number.empty()) {
    auto read = cif_value_as_int(number);
    if (!read) return std::unexpected(SequenceIdError(SequenceIdError::InvalidSequenceNumber{std::move(read.error())}));
    id.seq_num = *read;
  }
  id.has_insertion_code = code != ' ';
  id.insertion_code = code;
  return id;
}

namespace {

// Blanks and controls, the bytes that open quotes, comments, text fields,
// tags, save-frame references and brackets, DEL and everything above ASCII.
bool cif_unsafe_byte(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '#' || c == '$' || c == '\'' || c == ';' || c == '[' ||
         c == '_';
}

}  // namespace

// Chooses the lightest form that holds the value: bare, quoted, or a text field. An unsafe byte
// counts anywhere in the value, not just at its start, so the underscore also keeps words such as
// loop_ and data_x from being written bare.
std::string write_cif_value(std::string value) {
  if (value.empty()) return "''";
  // Quoted, these are text; bare, they would be read back as null.
  if (value == "." || value == "?") return "'" + value + "'";
  bool safe = true, line_feed = false, single = false, double_quote = false;
  for (const char c : value) {
    safe &= !cif_unsafe_byte(static_cast<unsigned char>(c));
    line_feed |= c == '\n';
    single |= c == '\'';
    double_quote |= c == '"';
  }
  if (safe) return value;
  // Quotes cannot span lines, and with both quote characters inside neither is free to enclose the
  // value. CIF opens a text field only at the start of a line and no line break is put in front
  // here, so the caller has to place it there.
  if (line_feed || (single && double_quote)) {
    value.insert(value.begin(), ';');
    value += "\n;";
    return value;
  }
  // At most one kind of quote occurs at this point, so the other is used: O5' is written as "O5'".
  const char quote = single ? '"' : '\'';
  value.insert(value.begin(), quote);
  value.push_back(quote);
  return value;
}

}  // namespace tarvex::bio

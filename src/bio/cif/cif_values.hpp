// Finding things in a CIF block and turning its raw values into typed ones.
//
// Category readers never walk a `CifDocument` by hand: they find one tag
// (`find_cif_tag`, `find_cif_pair_value`) or a table of tags
// (`find_cif_table`, once per category) and then address cells by row and
// position (`cif_cell_text`, `cif_cell_value`, `cif_cell_text_or_fallback`). Tags
// compare ASCII case-insensitively. An unquoted "." or "?" is null and
// unquotes to the empty text; a quoted one is an ordinary one-character
// text. Conversions (`cif_value_as_number`, `cif_value_as_int`,
// `cif_value_as_char`, `make_cif_seq_id`) read the unquoted text; lookup
// faults carry source "cif", conversion faults "cif-value". A table, tag
// or row that is absent is not an error: it gives the empty table, nothing,
// or the default. Every result that is a reference lives as long as the
// document; lookups are linear scans, nothing is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/cif_document.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

// A tag found in a block: the item that holds it and, in a loop, its column.
struct CifColumn {
  std::reference_wrapper<const CifBlock> block;
  std::size_t item = 0;
  std::size_t column = 0;  // 0 for a pair
};

struct CifTablePosition {
  bool found = false;
  std::size_t index = 0;  // a loop column, or in pairs mode the item of the pair
  friend bool operator==(const CifTablePosition&, const CifTablePosition&) = default;
};

// The columns of one category in a block: a loop, or (without `loop_item`)
// the block's pairs as a single row. Empty `positions` means not found.
struct CifTable {
  std::optional<std::size_t> loop_item;
  std::vector<CifTablePosition> positions;  // one per requested tag, in order
  std::reference_wrapper<const CifBlock> block;
  std::size_t prefix_length = 0;

  [[nodiscard]] bool found() const { return !positions.empty(); }
  [[nodiscard]] std::size_t row_count() const;
  // The loop of a loop table, else null.
  [[nodiscard]] const CifLoop* loop() const;
};

// A residue number with its insertion code; `kNoSeqNum` when the text held
// no number.
struct CifSeqId {
  static constexpr std::int32_t kNoSeqNum = INT32_MIN;
  std::int32_t seq_num = kNoSeqNum;
  bool has_insertion_code = false;
  char insertion_code = ' ';
  friend bool operator==(const CifSeqId&, const CifSeqId&) = default;
};

// The text of a raw value: quotes and text-field delimiters removed, the
// null markers "." and "?" empty.
// Whether two tags are the same: ASCII letters compare without case, other
// bytes exactly.
bool cif_tags_equal(std::string_view a, std::string_view b);

// Whether a raw (unquoted) value is one of CIF's two null markers, "." and "?".
inline bool is_cif_null_marker(std::string_view raw) { return raw.size() == 1 && (raw[0] == '.' || raw[0] == '?'); }

std::string_view unquote_cif_value(std::string_view raw);

// The value of `tag` among `items` (of a block or frame): a pair first, else
// the column of a one-row loop. Frames are not entered.
std::optional<std::reference_wrapper<const CifValue>> find_cif_pair_value(const std::vector<CifItem>& items,
                                                                          std::string_view tag);

std::optional<CifColumn> find_cif_tag(const CifBlock& block, std::string_view tag);

// The value in `row` of a found column; a negative row counts from the end.
std::optional<std::reference_wrapper<const CifValue>> cif_column_value(const CifColumn& column, std::int64_t row);

// The table of `prefix` + each suffix; a suffix starting with '?' is
// optional and the first one must not be.
std::expected<CifTable, errors::CifReadError> find_cif_table(const CifBlock& block, std::string_view prefix,
                                                             const std::vector<std::string_view>& tags);

// The first row whose first column unquotes to exactly `text`.
std::expected<std::size_t, errors::CifReadError> find_cif_table_row(const CifTable& table, std::string_view text);

// The raw value of a cell; nothing outside the table.
std::optional<std::string_view> cif_cell_value(const CifTable& table, std::size_t row, std::size_t position);
// The unquoted text of a cell; nothing outside the table.
std::optional<std::string_view> cif_cell_text(const CifTable& table, std::size_t row, std::size_t position);
// The raw text of `first`'s cell when it is set (not "." or "?"), else that
// of `second` ("." when `second` is absent, empty when the row has no cell).
// A column outside the table fails when it is asked: `first` always,
// `second` only when `first` has no text to give.
std::expected<std::string_view, errors::CifReadError> cif_cell_text_or_fallback(const CifTable& table, std::size_t row,
                                                                         std::size_t first, std::size_t second);

// A decimal number, "1.234(5)" read as 1.234; `fallback` for null, infinity,
// NaN, overflow, underflow and anything unreadable.
double cif_value_as_number(std::string_view text, double fallback);
std::expected<std::int32_t, errors::CifReadError> cif_value_as_int(std::string_view text);
// One byte: 0 for an empty value, `fallback` for an unquoted null.
std::expected<char, errors::CifReadError> cif_value_as_char(std::string_view text, char fallback);
// A residue number whose trailing letter, if any, is its insertion code.
std::expected<CifSeqId, errors::SequenceIdError> make_cif_seq_id(std::string sequence,
                                                                 std::optional<std::string_view> insertion_code);

// `value` as a CIF value that reads back as the same text: unchanged when
// every byte is safe, else in single quotes, in double quotes when it holds
// a single quote, or as a text field (";" value LF ";", to be placed at the
// start of a line) when it holds a line feed or both quotes. The empty text
// and the lone null markers "." and "?" are quoted. Quotes are never
// doubled or escaped, so a multi-line value with a line starting with ";"
// or ending in CR does not read back the same.
std::string write_cif_value(std::string value);

}  // namespace tarvex::bio

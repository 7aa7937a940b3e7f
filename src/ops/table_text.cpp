/*
 * Turns embedded tab-separated text into rows of string views and converts single cells to typed
 * values. parse_rows comes first and fixes the cell count of each row, which is why the cell
 * readers index columns without a bounds check. Malformed content ends in fault, which does not
 * return, so callers have no error to handle.
 */
#include "ops/table_text.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvex::ops::table_text {

// String views carry no terminating zero, so each is printed with an explicit length, which printf
// takes as an int.
void fault(std::string_view table, std::size_t line, std::string_view what) {
  std::fprintf(stderr, "embedded table %.*s, line %zu: %.*s\n", static_cast<int>(table.size()),
               table.data(), line, static_cast<int>(what.size()), what.data());
  std::abort();
}

std::vector<Row> parse_rows(std::string_view table, std::string_view text, std::size_t columns) {
  std::vector<Row> rows;
  bool header_seen = false;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Drops the carriage return of a CRLF line ending; otherwise it would stick to the last cell,
    // and a blank CRLF line would not count as empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    Row row{line_number, {}};
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      // At the last cell `tab` is npos and the length is huge, but substr clips it to the end of
      // the line. Adjacent tabs give an empty cell, and a trailing tab adds one at the end.
      row.cells.push_back(line.substr(start, tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (row.cells.size() != columns) {
      fault(table, line_number,
            "expected " + std::to_string(columns) + " cells, found " +
                std::to_string(row.cells.size()));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint32_t hex_cell(std::string_view table, const Row& row, std::size_t column,
                       std::uint32_t max) {
  const std::string_view cell = row.cells[column];
  std::uint32_t value = 0;
  // The prefix is required and needs at least one digit after it. With max 0xff, "0x1f" gives 31,
  // while "1f", "0x", "0x1g" and "0x100" all stop the process.
  if (cell.size() > 2 && cell.starts_with("0x")) {
    const char* first = cell.data() + 2;
    const char* last = cell.data() + cell.size();
    const auto [end, error] = std::from_chars(first, last, value, 16);
    if (error == std::errc{} && end == last && value <= max) return value;
  }
  fault(table, row.line, "bad mask \"" + std::string(cell) + "\"");
}

bool bool_cell(std::string_view table, const Row& row, std::size_t column) {
  const std::string_view cell = row.cells[column];
  if (cell == "true") return true;
  if (cell == "false") return false;
  fault(table, row.line, "bad flag \"" + std::string(cell) + "\"");
}

std::optional<std::string_view> optional_cell(const Row& row, std::size_t column) {
  const std::string_view cell = row.cells[column];
  if (cell == "-") return std::nullopt;
  return cell;
}

std::vector<std::string_view> split_cell(std::string_view cell, char separator) {
  std::vector<std::string_view> parts;
  if (cell.empty() || cell == "-") return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = cell.find(separator, start);
    // Empty parts are kept: "a,,b" split at ',' gives "a", "" and "b".
    parts.push_back(cell.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace tarvex::ops::table_text

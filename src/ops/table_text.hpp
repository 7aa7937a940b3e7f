// Reading the tab-separated tables that are compiled into the library.
//
// The tables are constants of the module, so a malformed row is a broken
// build, not bad input: it stops the process with a message naming the
// table and the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvex::ops::table_text {

// One data row: its 1-based line number and its cells, which point into the
// embedded text and so live as long as the process.
struct Row {
  std::size_t line = 0;
  std::vector<std::string_view> cells;
};

// Splits `text` into rows of tab-separated cells. Empty lines and lines
// starting with '#' are skipped; the first remaining line is the header and
// is dropped. Every row must have exactly `columns` cells.
std::vector<Row> parse_rows(std::string_view table, std::string_view text, std::size_t columns);

[[noreturn]] void fault(std::string_view table, std::size_t line, std::string_view what);

// Cell readers; each stops the process on a malformed cell.
std::uint32_t hex_cell(std::string_view table, const Row& row, std::size_t column,
                       std::uint32_t max);
bool bool_cell(std::string_view table, const Row& row, std::size_t column);
// "-" stands for an absent text.
std::optional<std::string_view> optional_cell(const Row& row, std::size_t column);

// Splits a cell at `separator`; an empty cell or "-" gives no parts.
std::vector<std::string_view> split_cell(std::string_view cell, char separator);

}  // namespace tarvex::ops::table_text

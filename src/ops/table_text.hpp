// Reading the tab-separated tables that are compiled into the library.
//
// The tables are constants of the module, so a malformed row is a broken
// build, not bad input: it stops the process with a message naming the
// table and the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The member of Enum named by the cell, `names` listing the member names in
// code order; where `optional`, "-" gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> enum_cell(std::string_view table, const Row& row, std::size_t column,
                              const std::array<std::string_view, N>& names, bool optional) {
  const std::string_view cell = row.cells[column];
  if (optional && cell == "-") return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (cell == names[i]) return static_cast<Enum>(i);
  }
  fault(table, row.line, "unknown value \"" + std::string(cell) + "\"");
}

// The name of a member in the same kind of list.
template <std::size_t N, class Enum>
std::string_view enum_name(const std::array<std::string_view, N>& names, Enum value) {
  return names[static_cast<std::size_t>(value)];
}

}  // namespace tarvex::ops::table_text

// Searches over the column-wise MMFF tables: each key column is a vector of
// 8-bit types, rows sorted by the table's key order, so a range of rows is
// narrowed column by column with binary searches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "forcefield/mmff/mmff_params.hpp"

namespace tarvex::forcefield {

// A half-open range of table rows.
struct MmffRowRange {
  std::size_t lo = 0;
  std::size_t hi = 0;
  [[nodiscard]] bool empty() const { return lo >= hi; }
};

// The rows of `range` whose `column` equals `value`; the column ascends
// within the range.
inline MmffRowRange mmff_narrow(const std::vector<std::uint8_t>& column, MmffRowRange range,
                                std::uint8_t value) {
  const auto begin = column.begin();
  const auto found = std::equal_range(begin + static_cast<std::ptrdiff_t>(range.lo),
                                      begin + static_cast<std::ptrdiff_t>(range.hi), value);
  return {static_cast<std::size_t>(found.first - begin), static_cast<std::size_t>(found.second - begin)};
}

inline MmffRowRange mmff_all_rows(const std::vector<std::uint8_t>& column) {
  return {0, column.size()};
}

// The bond charge increment of (i, j, bond type), i <= j, when tabulated.
inline std::optional<double> mmff_find_bci(const MmffChgTable& table, std::uint8_t i, std::uint8_t j,
                                           std::uint8_t bond_type) {
  MmffRowRange r = mmff_narrow(table.i, mmff_all_rows(table.i), i);
  r = mmff_narrow(table.j, r, j);
  r = mmff_narrow(table.type_index, r, bond_type);
  if (r.empty()) return std::nullopt;
  return table.bci[r.lo];
}

}  // namespace tarvex::forcefield

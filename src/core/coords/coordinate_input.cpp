/*
 * Checks caller rows in separate passes and copies them into fixed triples only once all have
 * passed.
 */
#include "core/coords/coordinate_input.hpp"

#include <cmath>
#include <string_view>

namespace tarvex::core {

std::expected<std::vector<std::array<double, 3>>, errors::CoordinateInputError>
coordinates_3d_from_rows(std::uint64_t atom_count, std::vector<std::vector<double>> rows) {
  using Error = errors::CoordinateInputError;
  constexpr std::string_view kDimension = "3D";
  if (rows.size() != atom_count)
    return std::unexpected(Error::RowCount{kDimension, atom_count, rows.size()});
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != 3)
      return std::unexpected(Error::Shape{kDimension, "3", r, rows[r].size()});
  }
  // A pass of its own, so a wrong width in row 1 is reported ahead of a NaN in row 0; the width
  // pass also makes the three column reads valid.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (!is_finite_coordinate(rows[r][c]))
        return std::unexpected(Error::NonFinite{kDimension, r, c, rows[r][c]});
    }
  }
  std::vector<std::array<double, 3>> points;
  points.reserve(rows.size());
  for (const std::vector<double>& row : rows) points.push_back({row[0], row[1], row[2]});
  return points;
}

}  // namespace tarvex::core

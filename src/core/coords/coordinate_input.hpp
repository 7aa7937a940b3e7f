// Caller-supplied 3D coordinates (from Python lists or NumPy arrays) checked
// against a molecule before they are stored, and the one rule for a
// coordinate value that every file reader and coordinate input applies.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/hydrogen_errors.hpp"

namespace tarvex::core {

// A coordinate is a finite number. NaN and both infinities are refused
// whatever their spelling ("nan", "inf", or a decimal too large for a
// double, such as 1e309): no geometry can use them, and a writer would put
// them back into files that other programs cannot read.
inline bool is_finite_coordinate(double value) { return std::isfinite(value); }

// The first axis of a point that breaks that rule, or nothing.
inline std::optional<std::size_t> first_non_finite_axis(std::span<const double> point) {
  for (std::size_t axis = 0; axis < point.size(); ++axis) {
    if (!is_finite_coordinate(point[axis])) return axis;
  }
  return std::nullopt;
}

// One (x, y, z) triple per atom, in atom order, from rows of values. The
// checks run in this order and the first failure wins: the row count equals
// `atom_count` (RowCount), every row has exactly three values (Shape, the
// first offending row), every value is finite (NonFinite, the first in row
// order). Errors carry the dimension "3D". The rows are consumed.
std::expected<std::vector<std::array<double, 3>>, errors::CoordinateInputError>
coordinates_3d_from_rows(std::uint64_t atom_count, std::vector<std::vector<double>> rows);

}  // namespace tarvex::core

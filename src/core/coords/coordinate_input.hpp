// Caller-supplied 3D coordinates (from Python lists or NumPy arrays) checked
// against a molecule before they are stored.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "errors/hydrogen_errors.hpp"

namespace tarvex::core {

// One (x, y, z) triple per atom, in atom order, from rows of values. The
// checks run in this order and the first failure wins: the row count equals
// `atom_count` (RowCount), every row has exactly three values (Shape, the
// first offending row), every value is finite (NonFinite, the first in row
// order). Errors carry the dimension "3D". The rows are consumed.
std::expected<std::vector<std::array<double, 3>>, errors::CoordinateInputError>
coordinates_3d_from_rows(std::uint64_t atom_count, std::vector<std::vector<double>> rows);

}  // namespace tarvex::core

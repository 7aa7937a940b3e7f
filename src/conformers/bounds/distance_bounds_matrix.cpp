/*
 * Creates, fills and edits the square table of distance bounds, where each pair of atoms keeps its
 * upper bound above the diagonal and its lower bound below it. A matrix is allocated as zeros,
 * then initialised so that each pair counts as unset, and after that contributions are merged in
 * one at a time. The merge must find the initial values in place: plain zeros would read as a set
 * upper bound of 0. Failures come back as error values, and a failed allocation is turned into one
 * as well.
 */
#include "conformers/bounds/distance_bounds_matrix.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

namespace tarvex::conformers {

namespace {

using errors::BoundsAxis;
using errors::BoundSide;

std::string bounds_text(std::string_view opening, std::uint64_t i, std::uint64_t j, double lower,
                        double upper, double current_lower, double current_upper) {
  char numbers[512];
  // The text is cut at 511 characters, so a very large bound shortens the message instead of
  // overrunning the buffer.
  std::snprintf(numbers, sizeof numbers,
                "; requested lower=%.6f, upper=%.6f, current lower=%.6f, current upper=%.6f",
                lower, upper, current_lower, current_upper);
  return std::string(opening) + " for atom pair (" + std::to_string(i) + ", " +
         std::to_string(j) + ")" + numbers;
}

}  // namespace

std::expected<DistanceBoundsMatrix, BoundsStorageError> new_bounds_matrix(std::uint64_t n) {
  // Dividing avoids the overflow being tested for: n = 4294967296 exceeds the quotient 4294967295,
  // so it is refused. Zero skips the division and gives an empty matrix.
  if (n != 0 && n > std::numeric_limits<std::uint64_t>::max() / n) {
    return std::unexpected(BoundsStorageError::DimensionOverflow{n});
  }
  const std::uint64_t elements = n * n;
  DistanceBoundsMatrix matrix;
  matrix.n = n;
  try {
    if (elements > matrix.values.max_size()) throw std::bad_alloc();
    matrix.values.assign(static_cast<std::size_t>(elements), 0.0);
  } catch (const std::bad_alloc&) {
    return std::unexpected(BoundsStorageError::AllocationFailed{elements});
  } catch (const std::length_error&) {
    return std::unexpected(BoundsStorageError::AllocationFailed{elements});
  }
  return matrix;
}

void init_bounds_matrix(DistanceBoundsMatrix& matrix) {
  const std::uint64_t n = matrix.n;
  for (std::uint64_t r = 0; r < n; ++r) {
    double* row = matrix.values.data() + r * n;
    for (std::uint64_t c = 0; c < r; ++c) row[c] = 0.0;
    for (std::uint64_t c = r + 1; c < n; ++c) row[c] = kUnsetUpperBound;
  }
}

std::expected<double, BoundsStorageError> lower_bound(const DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j) {
  // Testing the larger index covers both, because the column of a lower bound is the smaller one.
  const std::uint64_t row = std::max(i, j);
  if (row >= matrix.n) {
    return std::unexpected(BoundsStorageError::IndexOutOfBounds{row, matrix.n, BoundsAxis::Row});
  }
  return matrix.lower(i, j);
}

std::expected<double, BoundsStorageError> upper_bound(const DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j) {
  const std::uint64_t row = std::min(i, j);
  const std::uint64_t column = std::max(i, j);
  if (row >= matrix.n) {
    return std::unexpected(BoundsStorageError::IndexOutOfBounds{row, matrix.n, BoundsAxis::Row});
  }
  if (column >= matrix.n) {
    return std::unexpected(
        BoundsStorageError::IndexOutOfBounds{column, matrix.n, BoundsAxis::Column});
  }
  return matrix.upper(i, j);
}

std::expected<void, BoundsError> check_and_set_bounds(DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j,
                                                      double lower, double upper) {
  const std::uint64_t largest = std::max(i, j);
  if (largest >= matrix.n) {
    return std::unexpected(BoundsError::Storage{
        BoundsStorageError::IndexOutOfBounds{largest, matrix.n, BoundsAxis::Row}});
  }
  const double current_lower = matrix.lower(i, j);
  const double current_upper = matrix.upper(i, j);
  // Written as a negation so that a NaN on either side fails too; equal bounds fail as well.
  if (!(lower < upper)) {
    return std::unexpected(BoundsError::InvalidBounds{
        bounds_text("upper bound not greater than lower bound", i, j, lower, upper,
                    current_lower, current_upper)});
  }
  // From an unset pair, [2.0, 2.5] is taken whole; a following [1.8, 2.2] lowers the lower bound
  // to 1.8 and leaves 2.5 alone. An unset lower bound on a pair that already has one passes
  // through without effect.
  if (lower > kUnsetLowerBound) {
    if (current_lower <= kUnsetLowerBound || lower < current_lower) matrix.set_lower(i, j, lower);
  } else if (current_lower <= kUnsetLowerBound) {
    return std::unexpected(BoundsError::InvalidBounds{bounds_text(
        "bad lower bound", i, j, lower, upper, current_lower, current_upper)});
  }
  // An upper bound of 1000 does not widen a set one, so a contribution that knows just a lower
  // bound can pass 1000 here.
  if (current_upper >= kUnsetUpperBound || (upper < kUnsetUpperBound && upper > current_upper)) {
    if (std::isnan(upper) || upper < 0.0) {
      return std::unexpected(BoundsError::Storage{
          BoundsStorageError::InvalidBound{i, j, BoundSide::Upper}});
    }
    matrix.set_upper(i, j, upper);
  }
  return {};
}

std::vector<std::vector<double>> bounds_matrix_rows(const DistanceBoundsMatrix& matrix) {
  std::vector<std::vector<double>> rows;
  rows.reserve(matrix.n);
  for (std::uint64_t r = 0; r < matrix.n; ++r) {
    const auto first = matrix.values.begin() + static_cast<std::ptrdiff_t>(r * matrix.n);
    rows.emplace_back(first, first + static_cast<std::ptrdiff_t>(matrix.n));
  }
  return rows;
}

}  // namespace tarvex::conformers

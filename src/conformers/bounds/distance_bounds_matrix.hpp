// The distance bounds of conformer embedding: for every pair of atoms the
// shortest and the longest distance (in ångström) the pair may have.
//
// The n x n values lie in one row-major block. For a pair i < j the upper
// bound is element (i, j) and the lower bound element (j, i); access by pair
// is order-insensitive and the diagonal stays 0. Two values mean "not set
// yet": an upper bound of 1000 or more (`kUnsetUpperBound`) and a lower bound
// of 0.01 or less (`kUnsetLowerBound`, also the half-width of bond lengths).
//
// `check_and_set_bounds` merges a contribution into the widest interval seen
// so far: a first contribution replaces an unset bound, later ones only
// lower the lower bound and raise the upper bound. The builders of the 1-2
// to 1-5 and van der Waals bounds change pairs through it, or through the
// unchecked `set_lower`/`set_upper` where a step overwrites on purpose.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "conformers/conformer_errors.hpp"

namespace tarvex::conformers {

using BoundsStorageError = errors::BoundsArrayError;
using BoundsError = errors::DistanceBoundsError;

inline constexpr double kUnsetUpperBound = 1000.0;
inline constexpr double kUnsetLowerBound = 0.01;

struct DistanceBoundsMatrix {
  std::uint64_t n = 0;
  std::vector<double> values;  // n * n, element (r, c) at r * n + c

  // Unchecked pair access for the builders, which keep i, j < n themselves.
  double lower(std::uint64_t i, std::uint64_t j) const {
    return i > j ? values[i * n + j] : values[j * n + i];
  }
  double upper(std::uint64_t i, std::uint64_t j) const {
    return i < j ? values[i * n + j] : values[j * n + i];
  }
  void set_lower(std::uint64_t i, std::uint64_t j, double value) {
    (i > j ? values[i * n + j] : values[j * n + i]) = value;
  }
  void set_upper(std::uint64_t i, std::uint64_t j, double value) {
    (i < j ? values[i * n + j] : values[j * n + i]) = value;
  }

  friend bool operator==(const DistanceBoundsMatrix&, const DistanceBoundsMatrix&) = default;
};

// n x n zeros; `DimensionOverflow` when n * n does not fit in 64 bits,
// `AllocationFailed` when the block cannot be allocated.
std::expected<DistanceBoundsMatrix, BoundsStorageError> new_bounds_matrix(std::uint64_t n);

// Every upper bound 1000, every lower bound 0; the diagonal is kept.
void init_bounds_matrix(DistanceBoundsMatrix& matrix);

// Checked pair access: `IndexOutOfBounds` names the storage coordinate that
// was out of range (the row of the lower bound is the larger index, the row
// of the upper bound the smaller).
std::expected<double, BoundsStorageError> lower_bound(const DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j);
std::expected<double, BoundsStorageError> upper_bound(const DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j);

// Merges [lower, upper] into the pair's bounds:
//   1. an index not below n: `Storage` `IndexOutOfBounds` (axis Row);
//   2. not lower < upper (NaN included): `InvalidBounds` "upper bound not
//      greater than lower bound for atom pair (i, j); requested lower=...,
//      upper=..., current lower=..., current upper=..." (six decimals),
//      nothing changed;
//   3. a set lower (> 0.01) replaces an unset one or a larger one; an unset
//      lower onto an unset lower fails like step 2 but "bad lower bound",
//      nothing changed;
//   4. the upper replaces an unset upper, or a smaller one when it is itself
//      set; a negative or NaN upper fails with `Storage` `InvalidBound`
//      (Upper) and leaves the lower bound of step 3 written.
std::expected<void, BoundsError> check_and_set_bounds(DistanceBoundsMatrix& matrix,
                                                      std::uint64_t i, std::uint64_t j,
                                                      double lower, double upper);

// n rows of n values, row r being elements (r, 0) ... (r, n - 1).
std::vector<std::vector<double>> bounds_matrix_rows(const DistanceBoundsMatrix& matrix);

}  // namespace tarvex::conformers

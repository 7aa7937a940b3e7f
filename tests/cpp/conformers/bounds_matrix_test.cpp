/*
 * Checks the square matrix that keeps a lower and an upper distance bound for each pair of atoms.
 * A matrix is created, then initialised to 0 and 1000, and then changed through
 * check_and_set_bounds, which widens an interval but does not narrow it. Both bounds share one
 * storage, with upper bounds above the diagonal and lower bounds below. The tests also fix the
 * error texts and show that a refused request leaves the matrix as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "conformers/conformers.hpp"

namespace tarvex::conformers {
namespace {

// Creating and initialising are separate steps, and the defaults of 0 and 1000 come from the
// second. The check is not fatal because a fatal one cannot be used in a function that returns a
// value.
DistanceBoundsMatrix initialised_bounds(std::uint64_t n) {
  auto matrix = new_bounds_matrix(n);
  EXPECT_TRUE(matrix.has_value());
  init_bounds_matrix(*matrix);
  return *matrix;
}

TEST(DistanceBoundsMatrix, NewAndInitialised) {
  // Dimension 0 is valid, and initialising it or asking for its rows is harmless.
  auto empty = new_bounds_matrix(0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->values.empty());
  init_bounds_matrix(*empty);
  EXPECT_TRUE(bounds_matrix_rows(*empty).empty());

  const auto m = initialised_bounds(4);
  for (std::uint64_t i = 0; i < 4; ++i) {
    for (std::uint64_t j = 0; j < 4; ++j) {
      EXPECT_EQ(*lower_bound(m, i, j), 0.0);
      EXPECT_EQ(*upper_bound(m, i, j), i == j ? 0.0 : 1000.0);
    }
  }
  // Rows are the storage: the upper triangle holds the upper bounds.
  const auto rows = bounds_matrix_rows(m);
  ASSERT_EQ(rows.size(), 4u);
  // Row 0 lies wholly above the diagonal apart from its first cell; the last row has no cell above
  // it, so it is all zeros.
  EXPECT_EQ(rows[0], (std::vector<double>{0, 1000, 1000, 1000}));
  EXPECT_EQ(rows[3], (std::vector<double>{0, 0, 0, 0}));

  // 2^33 squared is 2^66, which a 64-bit element count cannot hold. 2^31 squared is 2^62, which
  // fits as a count but needs 2^65 bytes, so that request fails at allocation instead.
  const auto overflow = new_bounds_matrix(std::uint64_t{1} << 33);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message(), "DimensionOverflow { dimension: 8589934592 }");
  const auto huge = new_bounds_matrix(std::uint64_t{1} << 31);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().variant_name(), "AllocationFailed");
}

TEST(DistanceBoundsMatrix, IndexErrorsNameTheAxis) {
  const auto m = initialised_bounds(5);
  EXPECT_EQ(lower_bound(m, 7, 1).error().message(),
            "IndexOutOfBounds { index: 7, dimension: 5, axis: Row }");
  EXPECT_EQ(upper_bound(m, 1, 7).error().message(),
            "IndexOutOfBounds { index: 7, dimension: 5, axis: Column }");
  // Both indices are out of range, and the row is the one reported.
  EXPECT_EQ(upper_bound(m, 6, 9).error().message(),
            "IndexOutOfBounds { index: 6, dimension: 5, axis: Row }");
  auto copy = m;
  // Index 5 is the second argument, yet the error names the row: the lower bound of a pair is
  // stored in the row of the larger index. The copy must come out unchanged.
  EXPECT_EQ(check_and_set_bounds(copy, 2, 5, 1.0, 2.0).error().message(),
            "distance bounds storage: IndexOutOfBounds { index: 5, dimension: 5, axis: Row }");
  EXPECT_EQ(copy, m);
}

TEST(DistanceBoundsMatrix, SetRuleKeepsTheWidestInterval) {
  auto m = initialised_bounds(3);
  ASSERT_TRUE(check_and_set_bounds(m, 0, 2, 1.2, 1.5).has_value());
  // The order of the two indices does not matter, as reading (2, 0) after setting (0, 2) shows.
  EXPECT_EQ(m.lower(2, 0), 1.2);
  EXPECT_EQ(m.upper(0, 2), 1.5);
  EXPECT_EQ(m.values[2 * 3 + 0], 1.2);  // lower bound below the diagonal
  EXPECT_EQ(m.values[0 * 3 + 2], 1.5);
  // The interval 1.3 to 1.4 lies inside 1.2 to 1.5, so the call succeeds without changing
  // anything.
  ASSERT_TRUE(check_and_set_bounds(m, 2, 0, 1.3, 1.4).has_value());
  EXPECT_EQ(m.lower(0, 2), 1.2);
  EXPECT_EQ(m.upper(0, 2), 1.5);
  // The interval 1.0 to 2.0 reaches past both ends, so both bounds move.
  ASSERT_TRUE(check_and_set_bounds(m, 0, 2, 1.0, 2.0).has_value());
  EXPECT_EQ(m.lower(0, 2), 1.0);
  EXPECT_EQ(m.upper(0, 2), 2.0);
  // An unset upper (1000 or more) never replaces a set one.
  ASSERT_TRUE(check_and_set_bounds(m, 0, 2, 1.1, 1000.0).has_value());
  EXPECT_EQ(m.upper(0, 2), 2.0);
  // An unset lower leaves a set one and may still raise the upper bound.
  ASSERT_TRUE(check_and_set_bounds(m, 0, 2, 0.0, 3.0).has_value());
  EXPECT_EQ(m.lower(0, 2), 1.0);
  EXPECT_EQ(m.upper(0, 2), 3.0);
}

TEST(DistanceBoundsMatrix, ImpossibleRequestsChangeNothing) {
  // Every ordered comparison with NaN is false, so the rule has to be that upper is greater than
  // lower; a test for upper <= lower would let NaN through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double lower, upper;
    const char* message;
  };
  // The last case passes the order check, 1.0 > 0.0, but fails because the pair has no lower bound
  // yet. Once one is set, a requested 0.0 is accepted, as the test above shows.
  const Case cases[] = {
      {1.5, 1.5,
       "invalid distance bounds: upper bound not greater than lower bound for atom pair (0, 1); "
       "requested lower=1.500000, upper=1.500000, current lower=0.000000, current "
       "upper=1000.000000"},
      {2.0, 1.0,
       "invalid distance bounds: upper bound not greater than lower bound for atom pair (0, 1); "
       "requested lower=2.000000, upper=1.000000, current lower=0.000000, current "
       "upper=1000.000000"},
      {nan, 1.0,
       "invalid distance bounds: upper bound not greater than lower bound for atom pair (0, 1); "
       "requested lower=nan, upper=1.000000, current lower=0.000000, current upper=1000.000000"},
      {1.0, nan,
       "invalid distance bounds: upper bound not greater than lower bound for atom pair (0, 1); "
       "requested lower=1.000000, upper=nan, current lower=0.000000, current upper=1000.000000"},
      {0.0, 1.0,
       "invalid distance bounds: bad lower bound for atom pair (0, 1); requested lower=0.000000, "
       "upper=1.000000, current lower=0.000000, current upper=1000.000000"},
  };
  for (const auto& c : cases) {
    auto m = initialised_bounds(2);
    // Comparing whole matrices catches a request that wrote one bound before it failed.
    const auto before = m;
    const auto result = check_and_set_bounds(m, 0, 1, c.lower, c.upper);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().variant_name(), "InvalidBounds");
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(m, before);
  }
  // A negative upper onto a pair with a set lower bound: the storage refuses it.
  auto m = initialised_bounds(2);
  ASSERT_TRUE(check_and_set_bounds(m, 0, 1, 1.5, 2.0).has_value());
  // Writing 1000 directly makes the upper bound count as unset while the lower stays 1.5. The
  // request then passes the order check, since -1 > -3, and the lower bound is already set, so the
  // negative upper reaches the storage and is refused there.
  m.set_upper(0, 1, 1000.0);
  const auto negative = check_and_set_bounds(m, 0, 1, -3.0, -1.0);
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().message(),
            "distance bounds storage: InvalidBound { row: 0, column: 1, kind: Upper }");
  EXPECT_EQ(m.upper(0, 1), 1000.0);
  EXPECT_EQ(m.lower(0, 1), 1.5);
}

}  // namespace
}  // namespace tarvex::conformers

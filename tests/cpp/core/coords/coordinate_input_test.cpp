/*
 * Checks how coordinates_3d_from_rows turns nested rows of doubles into packed triples, or into an
 * error that names the first broken rule. Failing inputs often break several rules at once, so
 * they pin the order of the checks, while the other tests pin the packed result and the typed
 * fields behind an error message.
 */
#include "core/coords/coordinate_input.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarvex::core {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Coordinates3DFromRows, FirstFailureInCheckOrderWins) {
  struct Case {
    std::uint64_t atom_count;
    std::vector<std::vector<double>> rows;
    std::string_view variant;
    std::string message;
  };
  // The row count is checked before any width: in the last case the only row is empty, so its
  // width is wrong too, yet RowCount is reported.
  const Case cases[] = {
      {2,
       {{0, 0, 0}, {1, 2}},
       "Shape",
       "3D coordinates must have shape (num_atoms, 3); row 1 has 2 columns"},
      {2,
       {{0, 0, 0}, {1, kNaN, 2}},
       "NonFinite",
       "3D coordinates contains a non-finite value at row 1, column 1"},
      {2,
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       "RowCount",
       "3D coordinates row count mismatch: expected 2, got 3"},
      {2,
       {{kNaN}, {0, 0}},
       "Shape",
       "3D coordinates must have shape (num_atoms, 3); row 0 has 1 columns"},
      // Widths are checked on every row before any value.
      {2,
       {{kInf, 0, 0}, {0, 0, 0, 0}},
       "Shape",
       "3D coordinates must have shape (num_atoms, 3); row 1 has 4 columns"},
      {1,
       {{0, -kInf, kNaN}},
       "NonFinite",
       "3D coordinates contains a non-finite value at row 0, column 1"},
      {0, {{}}, "RowCount", "3D coordinates row count mismatch: expected 0, got 1"},
  };
  for (const Case& c : cases) {
    const auto points = coordinates_3d_from_rows(c.atom_count, c.rows);
    ASSERT_FALSE(points.has_value()) << c.message;
    EXPECT_EQ(points.error().variant_name(), c.variant);
    EXPECT_EQ(points.error().message(), c.message);
  }
}

TEST(Coordinates3DFromRows, PacksRowsIntoTriples) {
  const auto points = coordinates_3d_from_rows(2, {{1, 2, 3}, {-4, 5e300, 6}});
  ASSERT_TRUE(points.has_value());
  // 5e300 is finite but far above the range of float, so it would become infinity if a value
  // passed through single precision.
  EXPECT_EQ(*points, (std::vector<std::array<double, 3>>{{1, 2, 3}, {-4, 5e300, 6}}));
  // Zero atoms with no rows is valid input and gives an empty list, not an error.
  const auto none = coordinates_3d_from_rows(0, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(Coordinates3DFromRows, NonFiniteCarriesTheValueAndDimension) {
  const auto points = coordinates_3d_from_rows(1, {{0, 0, -kInf}});
  ASSERT_FALSE(points.has_value());
  const auto* non_finite = points.error().get_if<errors::CoordinateInputError::NonFinite>();
  ASSERT_NE(non_finite, nullptr);
  EXPECT_EQ(non_finite->dimension, "3D");
  EXPECT_EQ(non_finite->column, 2u);
  // The message leaves out the offending value, so the typed error must carry it. Infinity equals
  // itself, which NaN would not.
  EXPECT_EQ(non_finite->value, -kInf);
}

}  // namespace
}  // namespace tarvex::core

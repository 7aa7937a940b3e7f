/*
 * Exercises add_conformer_to_builder, which validates a set of 2D or 3D rows, picks an id and
 * appends the conformer to a BuilderConformerTable. The variant held by the rows selects the
 * dimension, and ids are counted separately for the two. The table also carries an optional source
 * order, where 0 marks a 2D and 1 a 3D conformer. The tests prepare tables with table_with() and
 * check the ids, the order and the untouched state after a refusal.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "molecules.hpp"
#include "ops/builder_conformers.hpp"

namespace tarvex::ops {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Order = std::optional<std::vector<std::uint8_t>>;

// Fills the table directly instead of going through add_conformer_to_builder, so tests can begin
// with gaps in the ids or with an order that is missing despite existing conformers.
BuilderConformerTable table_with(std::vector<std::uint64_t> ids_2d,
                                 std::vector<std::uint64_t> ids_3d, Order order,
                                 std::uint64_t atom_count = 5) {
  BuilderConformerTable table;
  table.atom_count = atom_count;
  for (auto id : ids_2d) {
    table.conformers_2d.push_back({id, BuilderPoints2D(atom_count), {}});
  }
  for (auto id : ids_3d) {
    table.conformers_3d.push_back({id, BuilderPoints3D(atom_count), {}, true});
  }
  table.source_conformer_order = std::move(order);
  return table;
}

TEST(BuilderConformerTable, IdsAreTheSmallestFreeInTheirDimension) {
  // Ids 0 and 2 leave a gap, so the first 3D addition gets 1 and the next gets 3. The 2D addition
  // between them starts at 0 because its dimension is still empty.
  BuilderConformerTable table = table_with({}, {0, 2}, std::nullopt);
  auto third = add_conformer_to_builder(table, BuilderPoints3D(5, {1, 2, 3}));
  ASSERT_TRUE(third.has_value()) << third.error().message();
  EXPECT_EQ(*third, 1u);
  auto flat = add_conformer_to_builder(table, BuilderPoints2D(5, {1, 2}));
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(*flat, 0u);
  EXPECT_EQ(*add_conformer_to_builder(table, BuilderPoints3D(5)), 3u);

  ASSERT_EQ(table.conformers_3d.size(), 4u);
  // New conformers go to the end of the list, so the one with id 1 sits at index 2: position
  // doesn't follow id.
  EXPECT_TRUE(table.conformers_3d[2].is_3d);
  EXPECT_EQ(table.conformers_3d[2].coordinates[4], (std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(table.conformers_3d[2].props.empty());
  // The order was started from the two 3D conformers already there.
  EXPECT_EQ(table.source_conformer_order, (Order{{1, 1, 1, 0, 1}}));
}

TEST(BuilderConformerTable, RefusedRowsLeaveTheTableAlone) {
  struct Case {
    BuilderConformerRows rows;
    std::string message;
  };
  BuilderPoints2D nan_y(5, {0, 0});
  nan_y[4][1] = kNaN;
  // Two bad values are planted; the message must name row 1, the earlier of them.
  BuilderPoints3D inf_z(5, {0, 0, 0});
  inf_z[1][2] = kInf;
  inf_z[3][0] = kNaN;
  const Case cases[] = {
      {nan_y, "2D conformer 1 atom row 4 has a non-finite y coordinate"},
      {BuilderPoints3D(4), "3D conformer 0 has 4 coordinate rows, expected 5"},
      {inf_z, "3D conformer 0 atom row 1 has a non-finite z coordinate"},
  };
  for (const Case& c : cases) {
    // The existing 2D conformer has id 0, so a refused 2D row set is reported under the id it
    // would have received, 1, and a refused 3D one under 0.
    BuilderConformerTable table = table_with({0}, {}, std::nullopt);
    auto added = add_conformer_to_builder(table, c.rows);
    ASSERT_FALSE(added.has_value()) << c.message;
    EXPECT_EQ(added.error().variant_name(), "InvalidCoordinates");
    EXPECT_EQ(added.error().message(), c.message);
    EXPECT_EQ(table.conformers_2d.size(), 1u);
    EXPECT_TRUE(table.conformers_3d.empty());
    EXPECT_FALSE(table.source_conformer_order.has_value());
  }
}

TEST(BuilderConformerTable, SourceOrder) {
  struct Case {
    BuilderConformerTable table;
    BuilderConformerRows rows;
    Order expected;
  };
  // A missing order can be rebuilt while the table holds at most one dimension: two 2D conformers
  // give {0, 0} before the new 1. With both dimensions present the interleaving is unknown, so it
  // stays unset. An existing order is just extended.
  Case cases[] = {
      {table_with({}, {}, std::nullopt), BuilderPoints2D(5), Order{{0}}},
      {table_with({0, 1}, {}, std::nullopt), BuilderPoints3D(5), Order{{0, 0, 1}}},
      {table_with({0}, {0}, std::nullopt), BuilderPoints3D(5), std::nullopt},
      {table_with({0}, {0}, Order{{1, 0}}), BuilderPoints2D(5), Order{{1, 0, 0}}},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(add_conformer_to_builder(c.table, c.rows).has_value());
    EXPECT_EQ(c.table.source_conformer_order, c.expected);
  }
}

}  // namespace
}  // namespace tarvex::ops

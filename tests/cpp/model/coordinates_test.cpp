/*
 * Exercises coordinate blocks, which keep 2D and 3D conformers in two lists and may carry a source
 * order that interleaves them, one tag per conformer: 0 for the next 2D one and 1 for the next 3D
 * one. Selecting, appending, clearing and remapping all have to agree with that order. It may be
 * absent while only one list is filled, but with both filled and no order, selection and remapping
 * fail. The helpers give each conformer a recognisable id and each row its own index, so the tests
 * can tell what survived.
 */
#include "model/coordinates.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tarvex::model::Conformer2D;
using tarvex::model::Conformer3D;
using tarvex::model::CoordinateBlock;
using tarvex::model::CoordinateBlockError;
using tarvex::model::CoordinateDimension;
using Order = std::optional<std::vector<std::uint8_t>>;

// A present source conformer order.
Order tags(std::vector<std::uint8_t> order) { return order; }

// A 2D conformer whose rows are (i, id) for i in 0..rows.
Conformer2D conf2d(std::uint64_t id, std::size_t rows) {
  Conformer2D c{id, {}, {}};
  for (std::size_t i = 0; i < rows; ++i) c.coordinates.push_back({double(i), double(id)});
  return c;
}

// Rows are (i, id, 0), so as in 2D the first coordinate tells which row this was before a remap.
Conformer3D conf3d(std::uint64_t id, std::size_t rows) {
  Conformer3D c{id, {}, {}, true};
  for (std::size_t i = 0; i < rows; ++i) c.coordinates.push_back({double(i), double(id), 0.0});
  return c;
}

// 2D ids count from 0 and 3D ids from 10, so block(2, 1, ...) holds 0, 1 and 10. The order is
// stored unchecked, which lets tests build blocks whose order contradicts their lists.
CoordinateBlock block(std::size_t n2d, std::size_t n3d, Order order, std::size_t rows = 2) {
  CoordinateBlock b;
  for (std::size_t i = 0; i < n2d; ++i) b.conformers_2d.push_back(conf2d(i, rows));
  for (std::size_t i = 0; i < n3d; ++i) b.conformers_3d.push_back(conf3d(10 + i, rows));
  b.source_conformer_order = std::move(order);
  return b;
}

bool is_missing_order(const CoordinateBlockError& e) {
  return e.get_if<CoordinateBlockError::MissingSourceConformerOrder>() != nullptr;
}

TEST(SelectPrimaryConformer, FollowsTheSourceOrder) {
  struct Case {
    const char* name;
    CoordinateBlock block;
    std::optional<CoordinateDimension> expected;  // nullopt: none
  };
  // A present order decides alone. An empty one selects nothing although a 2D conformer exists,
  // and a leading 0 with no 2D conformer does not fall back to the 3D one.
  const std::vector<Case> cases = {
      {"only 2D, no order", block(2, 0, std::nullopt), CoordinateDimension::TwoD},
      {"only 3D, no order", block(0, 1, std::nullopt), CoordinateDimension::ThreeD},
      {"nothing", block(0, 0, std::nullopt), std::nullopt},
      {"order 3D first", block(1, 1, tags({1, 0})), CoordinateDimension::ThreeD},
      {"order 2D first", block(1, 1, tags({0, 1})), CoordinateDimension::TwoD},
      {"empty order", block(1, 0, tags({})), std::nullopt},
      {"order names a missing 2D", block(0, 1, tags({0})), std::nullopt},
  };
  for (const auto& c : cases) {
    auto primary = select_primary_conformer(c.block);
    // Finding no conformer is a success with an empty dimension, so this must hold for the cases
    // that expect none as well.
    ASSERT_TRUE(primary) << c.name;
    EXPECT_EQ(primary->dimension, c.expected) << c.name;
  }
  // The leading 1 selects the 3D list although the 2D list is longer, and 10 is the id of the
  // first 3D conformer.
  const CoordinateBlock three_d_first = block(2, 1, tags({1, 0, 0}));
  auto primary = select_primary_conformer(three_d_first);
  ASSERT_EQ(primary->conformers_3d.size(), 1u);
  EXPECT_EQ(primary->conformers_3d.front().id, 10u);
}

TEST(SelectPrimaryConformer, MixedWithoutOrderIsAnError) {
  const CoordinateBlock mixed = block(1, 1, std::nullopt);
  auto primary = select_primary_conformer(mixed);
  ASSERT_FALSE(primary);
  EXPECT_TRUE(is_missing_order(primary.error()));
  EXPECT_EQ(primary.error().message(),
            "mixed coordinate collections lack their source conformer order");
}

TEST(PushConformerOrderEntry, BuildsOrderFromTheSingleCollection) {
  CoordinateBlock b = block(2, 0, std::nullopt);
  // With no order yet, the two 2D conformers already present are written out first as 0, 0, and
  // then the new 3D entry adds 1.
  push_conformer_order_entry(b, CoordinateDimension::ThreeD);
  EXPECT_EQ(b.source_conformer_order, tags({0, 0, 1}));

  CoordinateBlock empty = block(0, 0, std::nullopt);
  push_conformer_order_entry(empty, CoordinateDimension::TwoD);
  EXPECT_EQ(empty.source_conformer_order, tags({0}));

  // Once ambiguous, the block stays without order rather than inventing one.
  CoordinateBlock mixed = block(1, 1, std::nullopt);
  push_conformer_order_entry(mixed, CoordinateDimension::TwoD);
  EXPECT_EQ(mixed.source_conformer_order, std::nullopt);
}

TEST(StoreEmbeddedConformers, ClearsThenAppendsThreeD) {
  CoordinateBlock b = block(1, 2, tags({0, 1, 1}));
  // Clearing takes every 1 out of the order together with the 3D conformers, so {0, 1, 1} becomes
  // {0} even when nothing new is stored.
  store_embedded_conformers(b, true, {});
  EXPECT_EQ(b.source_conformer_order, tags({0}));
  EXPECT_TRUE(b.conformers_3d.empty());
  store_embedded_conformers(b, true, {conf3d(7, 2), conf3d(8, 2)});
  EXPECT_EQ(b.source_conformer_order, tags({0, 1, 1}));
  ASSERT_EQ(b.conformers_3d.size(), 2u);
  EXPECT_EQ(b.conformers_3d[1].id, 8u);

  // Without clearing, new conformers follow the old ones.
  store_embedded_conformers(b, false, {conf3d(9, 2)});
  EXPECT_EQ(b.source_conformer_order, tags({0, 1, 1, 1}));
  EXPECT_EQ(b.conformers_3d.size(), 3u);
}

TEST(Clear2DConformers, KeepsThreeDOrder) {
  // Dropping the 0 tags from {1, 0, 1, 0} leaves {1, 1}, one tag for each remaining 3D conformer.
  CoordinateBlock b = block(2, 2, tags({1, 0, 1, 0}));
  clear_2d_conformers(b);
  EXPECT_TRUE(b.conformers_2d.empty());
  EXPECT_EQ(b.source_conformer_order, tags({1, 1}));
  EXPECT_EQ(b.conformers_3d.size(), 2u);
}

TEST(Validate3DCoordinateRows, AppendsOnlyMatchingConformers) {
  CoordinateBlock storage;
  // A conformer with the expected number of rows is also stored, and its tag is added to the
  // order.
  ASSERT_TRUE(validate_3d_coordinate_rows(storage, 2, conf3d(1, 2)));
  EXPECT_EQ(storage.conformers_3d.size(), 1u);
  EXPECT_EQ(storage.source_conformer_order, tags({1}));
  // Snapshot for the failing call: a rejected conformer may change neither the lists nor the
  // order.
  const CoordinateBlock before = storage;
  auto failed = validate_3d_coordinate_rows(storage, 2, conf3d(4, 3));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "3D conformer 4 has 3 coordinate rows, expected 2");
  EXPECT_EQ(storage, before);
}

TEST(RemapConformers, KeepsRowsOfSurvivingAtomsInOldOrder) {
  CoordinateBlock b = block(1, 1, tags({1, 0}), 4);
  b.conformers_3d[0].props.emplace("name", "x");
  b.source_coordinate_dim = CoordinateDimension::ThreeD;
  // Old atom 2 is dropped and old atom 3 becomes atom 2. Rows 0, 1 and 3 stay, so the first
  // coordinates checked below read 0, 1, 3.
  const std::vector<std::optional<std::uint64_t>> map = {0, 1, std::nullopt, 2};
  auto result = remap_conformers_through_atom_map(b, map, 3);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->conformers_2d.size(), 1u);
  const auto& rows = result->conformers_2d[0].coordinates;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_EQ(rows[1][0], 1.0);
  EXPECT_EQ(rows[2][0], 3.0);
  EXPECT_EQ(result->conformers_3d[0].id, 10u);
  EXPECT_EQ(result->conformers_3d[0].props, b.conformers_3d[0].props);
  EXPECT_EQ(result->source_conformer_order, b.source_conformer_order);
  EXPECT_EQ(result->source_coordinate_dim, CoordinateDimension::ThreeD);
  EXPECT_EQ(b.conformers_2d[0].coordinates.size(), 4u);  // source untouched
}

TEST(RemapConformers, Failures) {
  // Three old atoms, of which two are kept. A conformer therefore needs 3 rows to match the map,
  // and 2 is the new count that fits.
  const std::vector<std::optional<std::uint64_t>> map = {0, std::nullopt, 1};
  struct Case {
    const char* name;
    CoordinateBlock block;
    std::uint64_t new_count;
    const char* message;
  };
  // An order that is empty, too long or too short for the conformers gives the same error as a
  // missing one. Row counts are checked twice: 4 rows against the map's 3 entries, then the 2 kept
  // rows against a new count of 3.
  const std::vector<Case> cases = {
      {"mixed, no order", block(1, 1, std::nullopt, 3), 2,
       "mixed coordinate collections lack their source conformer order"},
      {"empty order with conformers", block(1, 0, tags({}), 3), 2,
       "mixed coordinate collections lack their source conformer order"},
      {"order names a missing conformer", block(1, 0, tags({0, 0}), 3), 2,
       "mixed coordinate collections lack their source conformer order"},
      {"order leaves a conformer out", block(2, 0, tags({0}), 3), 2,
       "mixed coordinate collections lack their source conformer order"},
      {"more rows than the map", block(1, 0, std::nullopt, 4), 2,
       "2D conformer 0 has 4 coordinate rows, expected 3"},
      {"kept rows differ from the new count", block(0, 1, std::nullopt, 3), 3,
       "3D conformer 10 has 2 coordinate rows, expected 3"},
  };
  for (const auto& c : cases) {
    auto result = remap_conformers_through_atom_map(c.block, map, c.new_count);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
  // Without conformers there is nothing to put in order or to count, so the missing order is no
  // error here.
  auto empty = remap_conformers_through_atom_map(block(0, 0, std::nullopt), map, 2);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, CoordinateBlock{});
}

}  // namespace

/*
 * Checks the operations that replace, append, keep or clear 3D conformers and that move one atom,
 * in the forms that return a new Molecule and in those that edit one in place. The sources come
 * from with_conformers, a two-atom molecule whose conformer ids, order bytes and dimension the
 * test picks, while rows3 supplies matching input rows. Results are read from the coordinate
 * block, and block identity shows what is shared with the source or left alone after a failure.
 * Where a message is compared, the whole text counts, so the cases also fix which check runs
 * first.
 */
#include "ops/coordinate_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "molecules.hpp"

namespace tarvex::ops {
namespace {

using model::CoordinateDimension;
using ops_test::block_ids;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives count equal rows {x, 1, 2}. A test picks x to recognise its own input in the result, and
// count to match or miss the number of atoms.
CoordinateRows rows3(std::size_t count, double x = 0.0) {
  return CoordinateRows(count, {x, 1.0, 2.0});
}

// Two atoms with the given conformers and order; no bonds.
Molecule with_conformers(std::vector<std::uint64_t> ids_2d,
                         std::vector<std::pair<std::uint64_t, bool>> ids_3d,
                         std::optional<std::vector<std::uint8_t>> order,
                         std::optional<CoordinateDimension> dimension = std::nullopt) {
  model::TopologyBlock topology;
  topology.atoms.resize(2);
  // resize gives both atoms the same default id, so atom 1 needs its own.
  topology.atoms[1].id = model::AtomId(1);
  // Row i of the adjacency runs from offset i to offset i + 1, so two atoms need three offsets,
  // and equal offsets make both rows empty.
  topology.adjacency.offsets = {0, 0, 0};
  model::CoordinateBlock coordinates;
  for (std::uint64_t id : ids_2d) coordinates.conformers_2d.push_back({id, {{0, 0}, {1, 0}}, {}});
  for (auto [id, is_3d] : ids_3d) {
    // The one property on each 3D conformer lets a test tell an edit that empties the props from
    // one that keeps them.
    coordinates.conformers_3d.push_back({id, {{0, 0, 0}, {1, 0, 0}}, {{"energy", "1.0"}}, is_3d});
  }
  // Order and dimension are stored as given, with no check against the conformers, so a test can
  // leave either absent.
  coordinates.source_conformer_order = std::move(order);
  coordinates.source_coordinate_dim = dimension;
  return Molecule(std::make_shared<const MoleculeBlocks>(
      MoleculeBlocks{std::make_shared<const model::TopologyBlock>(std::move(topology)),
                     std::make_shared<const model::CoordinateBlock>(std::move(coordinates)),
                     std::make_shared<const model::MoleculeProperties>(),
                     std::make_shared<const DerivedCache>()}));
}

TEST(CoordinateRowsTo3D, RowCountThenShapeThenFiniteness) {
  struct Case {
    CoordinateRows rows;
    std::string message;
  };
  // The fourth case has a NaN in row 0 and a short row 1, and expects the shape message: the width
  // of every row is checked before any value is.
  const Case cases[] = {
      {{}, "3D coordinates row count mismatch: expected 2, got 0"},
      {{{0, 0}, {0, 0, 0}}, "3D coordinates must have shape (num_atoms, 3); row 0 has 2 columns"},
      {{{0, 0, 0}, {0, 0, 0, 0}},
       "3D coordinates must have shape (num_atoms, 3); row 1 has 4 columns"},
      {{{kNaN, 0, 0}, {0, 0}},
       "3D coordinates must have shape (num_atoms, 3); row 1 has 2 columns"},
      {{{0, 0, 0}, {0, INFINITY, 0}},
       "3D coordinates contains a non-finite value at row 1, column 1"},
  };
  for (const Case& c : cases) {
    auto points = coordinates_3d_from_rows(2, c.rows);
    ASSERT_FALSE(points.has_value()) << c.message;
    EXPECT_EQ(points.error().message(), c.message);
  }
  auto points = coordinates_3d_from_rows(2, {{1, 2, 3}, {4, 5, 6}});
  ASSERT_TRUE(points.has_value());
  EXPECT_EQ((*points)[1], (std::array<double, 3>{4, 5, 6}));
}

TEST(Replace3DCoordinates, ReplacesPointsEmptiesPropertiesAndSharesTheRest) {
  const Molecule source =
      with_conformers({}, {{3, true}}, std::nullopt, CoordinateDimension::ThreeD);
  // The {3} selects by conformer id, not by position; the conformer sits at index 0.
  auto result = with_3d_coordinates_op(source, rows3(2, 7.0), {3});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const model::Conformer3D& replaced = result->coordinates().conformers_3d.at(0);
  EXPECT_EQ(replaced.coordinates[0][0], 7.0);
  EXPECT_TRUE(replaced.props.empty());
  EXPECT_EQ(replaced.id, 3u);
  // Equal pointers, not just equal contents: only the coordinate block is made anew.
  EXPECT_EQ(result->blocks()->topology, source.blocks()->topology);
  EXPECT_EQ(result->blocks()->properties, source.blocks()->properties);
  EXPECT_EQ(result->blocks()->derived, source.blocks()->derived);  // bit 6 was not set
  EXPECT_EQ(source.coordinates().conformers_3d[0].coordinates[0][0], 0.0);

  // Only flat conformers left: the dimension becomes 2D.
  const Molecule flat =
      with_conformers({}, {{0, false}}, std::nullopt, CoordinateDimension::ThreeD);
  // No id is given, which means id 0, as the message of the next case shows. A conformer whose
  // flag is false can be replaced by id all the same.
  EXPECT_EQ(with_3d_coordinates_op(flat, rows3(2))->coordinates().source_coordinate_dim,
            CoordinateDimension::TwoD);

  // The molecule does hold a conformer with id 0, but a 2D one. The two kinds have separate ids,
  // and the count in the message covers 3D conformers only.
  auto missing = with_3d_coordinates_op(with_conformers({0}, {}, std::nullopt), rows3(2));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "coordinate input error: no 3D conformer with id 0; 0 conformers stored");
}

TEST(Append3DConformer, IdsAndSourceOrder) {
  struct Case {
    Molecule source;
    std::uint64_t expected_id;
    std::optional<std::vector<std::uint8_t>> expected_order;
  };
  // After ids 2 and 7 comes 8, not the count 2, and the 2D ids 0 and 1 do not keep the first 3D
  // conformer from getting 0. In the order, 0 stands for 2D and 1 for 3D. An absent order is
  // filled in when one kind was stored, since only one sequence is possible; with both kinds it
  // stays absent. A present order gains a 1 at its end.
  const Case cases[] = {
      {with_conformers({}, {{2, true}, {7, true}}, std::nullopt), 8,
       std::vector<std::uint8_t>{1, 1, 1}},
      {with_conformers({0, 1}, {}, std::nullopt), 0, std::vector<std::uint8_t>{0, 0, 1}},
      {with_conformers({0}, {{0, true}}, std::nullopt), 1, std::nullopt},
      {with_conformers({0}, {{0, true}}, std::vector<std::uint8_t>{0, 1}), 1,
       std::vector<std::uint8_t>{0, 1, 1}},
  };
  for (const Case& c : cases) {
    auto result = with_added_3d_conformer_op(c.source, rows3(2), {false});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto& added = result->coordinates().conformers_3d.back();
    EXPECT_EQ(added.id, c.expected_id);
    EXPECT_FALSE(added.is_3d);
    EXPECT_EQ(result->coordinates().source_conformer_order, c.expected_order);
  }
  // The largest 64-bit id has no successor, and wrapping round would give 0, so the append must
  // fail.
  const Molecule full =
      with_conformers({}, {{std::numeric_limits<std::uint64_t>::max(), true}}, std::nullopt);
  EXPECT_EQ(with_added_3d_conformer_op(full, rows3(2)).error().message(),
            "coordinate input error: 3D conformer identifier overflow after 18446744073709551615");
}

TEST(KeepOnly3DConformer, DropsOtherConformersOfItsKind) {
  const Molecule source = with_conformers({0, 1}, {{0, true}, {1, true}, {2, true}},
                                          std::vector<std::uint8_t>{0, 1, 1, 0, 1});
  auto result = with_only_3d_conformer_op(source, rows3(2), {true});
  ASSERT_TRUE(result.has_value());
  // The order {0, 1, 1, 0, 1} loses its three 3D bytes, which leaves {0, 0}, and the new conformer
  // adds a 1.
  EXPECT_EQ(result->coordinates().source_conformer_order, (std::vector<std::uint8_t>{0, 0, 1}));
  ASSERT_EQ(result->coordinates().conformers_3d.size(), 1u);
  // The kept conformer has id 0, not the 3 that an append to this source would give.
  EXPECT_EQ(result->coordinates().conformers_3d[0].id, 0u);
  EXPECT_EQ(result->coordinates().conformers_2d.size(), 2u);
  EXPECT_EQ(result->coordinates().source_coordinate_dim, CoordinateDimension::ThreeD);
}

TEST(Clear3DConformers, LeavesAPresentEmptyOrderAndTheRemainingDimension) {
  struct Case {
    Molecule source;
    std::optional<std::vector<std::uint8_t>> order;
    std::optional<CoordinateDimension> dimension;
  };
  // A present order stays present even when nothing is left in it, and an absent one stays absent.
  // In the last case {1, 0} keeps only the byte of 2D conformer 4, so the dimension falls from 3D
  // to 2D; with no conformer left it becomes absent.
  const Case cases[] = {
      {with_conformers({}, {{0, true}, {1, true}}, std::vector<std::uint8_t>{1, 1},
                       CoordinateDimension::ThreeD),
       std::vector<std::uint8_t>{}, std::nullopt},
      {with_conformers({}, {}, std::nullopt), std::nullopt, std::nullopt},
      {with_conformers({4}, {{0, true}}, std::vector<std::uint8_t>{1, 0},
                       CoordinateDimension::ThreeD),
       std::vector<std::uint8_t>{0}, CoordinateDimension::TwoD},
  };
  for (const Case& c : cases) {
    auto result = with_cleared_3d_conformers_op(c.source);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->coordinates().conformers_3d.empty());
    EXPECT_EQ(result->coordinates().source_conformer_order, c.order);
    EXPECT_EQ(result->coordinates().source_coordinate_dim, c.dimension);
  }
}

TEST(CoordinateEdits, InPlaceFailureLeavesTheTargetUnchanged) {
  Molecule target = with_conformers({}, {{0, true}}, std::nullopt);
  const ops_test::BlockIds before = block_ids(target);
  // Three different failures: no conformer has id 5, one row is given for two atoms, and row 0
  // holds a NaN.
  EXPECT_FALSE(set_3d_coordinates_in_place_op(target, rows3(2), {5}).has_value());
  EXPECT_FALSE(add_3d_conformer_in_place_op(target, rows3(1)).has_value());
  EXPECT_FALSE(set_only_3d_conformer_in_place_op(target, {{0, 0, kNaN}, {0, 0, 0}}).has_value());
  EXPECT_EQ(block_ids(target), before);

  ASSERT_TRUE(clear_3d_conformers_in_place_op(target).has_value());
  EXPECT_TRUE(target.coordinates().conformers_3d.empty());
  EXPECT_EQ(target.blocks()->topology.get(), before.topology);
}

TEST(CoordinateEdits, DerivedMarkSixIsClearedOthersPreserved) {
  const Molecule plain = with_conformers({}, {{0, true}}, std::nullopt);
  DerivedCache marked;
  // 0x45 sets bits 0, 2 and 6. New coordinates clear bit 6 alone, 0x45 - 0x40 = 0x05, and the
  // valence cache has to survive.
  marked.validity = 0x45;
  marked.valence_cache = ValenceCache{{0, 0}, {0, 0}};
  const Molecule source(std::make_shared<const MoleculeBlocks>(
      MoleculeBlocks{plain.blocks()->topology, plain.blocks()->coordinates,
                     plain.blocks()->properties, std::make_shared<const DerivedCache>(marked)}));
  auto result = with_added_3d_conformer_op(source, rows3(2));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->derived().validity, 0x05);
  EXPECT_TRUE(result->derived().valence_cache.has_value());
  EXPECT_EQ(source.derived().validity, 0x45);
}

// Moving one atom: the index first, then x, y, z, then the conformer; only
// the one point changes and the props, ids and order stay.
TEST(AtomPosition, ChecksInOrderAndChangesOnePoint) {
  const Molecule source = with_conformers({0}, {{4, false}, {6, true}}, std::vector<std::uint8_t>{0, 1, 1});
  struct Case {
    std::uint64_t atom;
    std::array<double, 3> position;
    std::optional<std::uint64_t> id;
    std::string message;  // empty: success
  };
  // The first three cases each hold a later fault too: a NaN x beside atom 2, an infinite z after
  // the NaN y, and the unknown id 5 beside the infinite z. The message shows which check came
  // first.
  const Case cases[] = {
      {2, {kNaN, 0, 0}, std::nullopt, "atom 2 in role atom is out of range for 2 atoms"},
      {1, {1, kNaN, INFINITY}, std::nullopt, "point position has a non-finite y coordinate"},
      {1, {1, 2, -INFINITY}, 5, "point position has a non-finite z coordinate"},
      {1, {1, 2, 3}, 5, "3D conformer id 5 was not found"},
      {1, {1, 2, 3}, std::nullopt, ""},
      {0, {1, 2, 3}, 4, ""},
  };
  for (const Case& c : cases) {
    auto moved = with_atom_position_op(source, c.atom, c.position, {c.id});
    if (!c.message.empty()) {
      ASSERT_FALSE(moved.has_value()) << c.message;
      EXPECT_EQ(moved.error().message(), "coordinate transform failed: " + c.message);
      continue;
    }
    ASSERT_TRUE(moved.has_value()) << moved.error().message();
    const model::CoordinateBlock& before = source.coordinates();
    // Comparing whole blocks against an edited copy of the source also covers the 2D conformer,
    // the other points, the props and the order.
    model::CoordinateBlock expected = before;
    const std::size_t index = c.id ? 0 : 1;  // id 4 is first; the first flagged 3D is id 6
    expected.conformers_3d[index].coordinates[c.atom] = c.position;
    // The source has no dimension set; both moves leave it at ThreeD, even the one that writes to
    // flat conformer 4.
    expected.source_coordinate_dim = CoordinateDimension::ThreeD;
    EXPECT_EQ(moved->coordinates(), expected);
  }
  // Without an id, no conformer flagged three-dimensional is an error; the
  // in-place form leaves its target as it was.
  Molecule flat = with_conformers({}, {{0, false}}, std::nullopt);
  const auto blocks = flat.blocks();
  auto refused = set_atom_position_in_place_op(flat, 0, {1, 2, 3});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "coordinate transform failed: coordinate block has no 3D conformer");
  EXPECT_EQ(flat.blocks(), blocks);
  // Naming id 0 makes the flat conformer a valid target, as only the search without an id looks at
  // the flag.
  ASSERT_TRUE(set_atom_position_in_place_op(flat, 0, {1, 2, 3}, {0}).has_value());
  EXPECT_EQ(flat.coordinates().conformers_3d[0].coordinates[0], (std::array<double, 3>{1, 2, 3}));
  // Moving a point keeps the property, whereas replacing all the points empties the props.
  EXPECT_EQ(flat.coordinates().conformers_3d[0].props.size(), 1u);
}

}  // namespace
}  // namespace tarvex::ops

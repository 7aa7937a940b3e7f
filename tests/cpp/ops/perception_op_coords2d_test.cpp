/*
 * Tests two ways of giving a molecule 2D coordinates: storing rows supplied by the caller, and
 * generating them with a layout engine. Supplied rows are validated first and then replace the
 * existing 2D conformers, while generation can either clear or append. Both paths update the
 * source order, the coordinate dimension and the derived validity bits, and those rules differ
 * between them. The generate() helper runs the open, compute and commit steps by hand so that a
 * substitute engine can be passed in. The last test checks that an operation refuses to run on a
 * context with a needed block checked out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "molecules.hpp"
#include "ops/coords2d_op.hpp"

namespace tarvex::ops {
namespace {

using model::CoordinateDimension;
using ops_test::block_ids;

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

// Two unbonded atoms with the given conformers, order, dimension and derived
// validity bits.
Molecule with_conformers(std::vector<std::uint64_t> ids_2d, std::vector<std::uint64_t> ids_3d,
                         std::optional<std::vector<std::uint8_t>> order,
                         std::optional<CoordinateDimension> dimension = std::nullopt,
                         DerivedState validity = 0, std::uint64_t atom_count = 2) {
  model::TopologyBlock topology;
  topology.atoms.resize(atom_count);
  for (std::uint64_t i = 0; i < atom_count; ++i) topology.atoms[i].id = model::AtomId(i);
  // Offsets need one entry more than there are atoms; with every entry 0, each atom's neighbour
  // range is empty. An empty molecule still gets one offset.
  topology.adjacency.offsets.assign(atom_count + 1, 0);
  model::CoordinateBlock coordinates;
  for (std::uint64_t id : ids_2d) {
    coordinates.conformers_2d.push_back({id, std::vector<std::array<double, 2>>(atom_count), {}});
  }
  for (std::uint64_t id : ids_3d) {
    coordinates.conformers_3d.push_back(
        {id, std::vector<std::array<double, 3>>(atom_count), {}, true});
  }
  coordinates.source_conformer_order = std::move(order);
  coordinates.source_coordinate_dim = dimension;
  DerivedCache derived;
  // Only the bits are set, with no cached facts behind them, because the tests look at which bits
  // survive and not at the data they describe.
  derived.validity = validity;
  return Molecule(std::make_shared<const MoleculeBlocks>(
      MoleculeBlocks{std::make_shared<const model::TopologyBlock>(std::move(topology)),
                     std::make_shared<const model::CoordinateBlock>(std::move(coordinates)),
                     std::make_shared<const model::MoleculeProperties>(),
                     std::make_shared<const DerivedCache>(std::move(derived))}));
}

using Order = std::optional<std::vector<std::uint8_t>>;

// ---- block input ---------------------------------------------------------------

TEST(Coordinate2DBlockInput, RejectsTablesInCheckOrder) {
  struct Case {
    Coordinate2DRows rows;
    CoordinateZPolicy policy;
    std::string message;
  };
  // Checks run in a fixed order: row count, widths, finite values, then the z policy. The NaN in
  // column 2 is therefore reported as non-finite even under RequireZero, and the Error policy
  // refuses a third column even when its z is 0.
  const Case cases[] = {
      {{}, CoordinateZPolicy::Ignore, "2D coordinates row count mismatch: expected 2, got 0"},
      {{{0, 0, 0, 0}, {0, 0}},
       CoordinateZPolicy::Ignore,
       "2D coordinates must have shape (num_atoms, 2 or 3); row 0 has 4 columns"},
      // Every width is checked before any value.
      {{{kNotANumber, 0}, {1}},
       CoordinateZPolicy::Ignore,
       "2D coordinates must have shape (num_atoms, 2 or 3); row 1 has 1 columns"},
      {{{0, 0}, {0, 0, kNotANumber}},
       CoordinateZPolicy::RequireZero,
       "2D coordinates contains a non-finite value at row 1, column 2"},
      {{{0, 0, 0}, {0, 0, 2e-12}},
       CoordinateZPolicy::RequireZero,
       "2D coordinates require zero z values but row 1 has z=0.000000000002"},
      {{{0, 0}, {0, 0, 0}},
       CoordinateZPolicy::Error,
       "2D coordinates received 3 columns while z_policy='error'"},
  };
  const Molecule source = with_conformers({4}, {}, std::nullopt, CoordinateDimension::TwoD, 0x40);
  for (const Case& c : cases) {
    auto result = with_2d_coordinate_block_op(source, c.rows, {c.policy});
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().variant_name(), "CoordinateInput");
    EXPECT_EQ(result.error().message(), "coordinate input error: " + c.message);

    Molecule target = source;
    // Block ids are taken before the failing call, so a partial update of the target would show up
    // as a changed id.
    const auto before = block_ids(target);
    ASSERT_FALSE(set_2d_coordinates_in_place_op(target, c.rows, {c.policy}).has_value());
    EXPECT_EQ(block_ids(target), before) << c.message;
  }
}

TEST(Coordinate2DBlockInput, StoresTheOnlyConformerAndSharesTheRest) {
  const Molecule source =
      with_conformers({3, 9}, {}, std::nullopt, CoordinateDimension::ThreeD, 0x70);
  // Rows may differ in width within one table. Under Ignore the 5 in the second row is dropped and
  // (3, 4) is stored.
  auto result =
      with_2d_coordinate_block_op(source, {{1, 2}, {3, 4, 5}}, {CoordinateZPolicy::Ignore});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto& stored = result->coordinates().conformers_2d;
  ASSERT_EQ(stored.size(), 1u);
  // The old ids 3 and 9 have no influence: both conformers are replaced, so numbering restarts at
  // 0.
  EXPECT_EQ(stored[0].id, 0u);
  EXPECT_EQ(stored[0].coordinates, (std::vector<std::array<double, 2>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(stored[0].props.empty());
  // Supplied rows overwrite a recorded ThreeD dimension, whereas generation keeps one that is
  // already set.
  EXPECT_EQ(result->coordinates().source_coordinate_dim, CoordinateDimension::TwoD);
  // Bit 6 goes; bits 4 and 5 stay.
  EXPECT_EQ(result->derived().validity, 0x30);
  EXPECT_EQ(result->blocks()->topology, source.blocks()->topology);
  EXPECT_EQ(result->blocks()->properties, source.blocks()->properties);
  EXPECT_EQ(source.coordinates().conformers_2d.size(), 2u);

  // The zero tolerance is inclusive and applies to both signs: 1e-12 passes here, while 2e-12 is
  // refused in the rejection table.
  for (double z : {1e-12, -1e-12}) {
    auto zero =
        with_2d_coordinate_block_op(source, {{1, 2, z}, {3, 4}}, {CoordinateZPolicy::RequireZero});
    ASSERT_TRUE(zero.has_value()) << z;
    EXPECT_EQ(zero->coordinates().conformers_2d[0].coordinates[0], (std::array<double, 2>{1, 2}));
  }
}

TEST(Coordinate2DBlockInput, EmptyMolecule) {
  const Molecule empty = with_conformers({}, {}, std::nullopt, std::nullopt, 0, 0);
  // Zero rows match zero atoms, so this is valid input and still produces a conformer, one without
  // points, that is entered in the order.
  auto result = with_2d_coordinate_block_op(empty, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->coordinates().conformers_2d.size(), 1u);
  EXPECT_TRUE(result->coordinates().conformers_2d[0].coordinates.empty());
  EXPECT_EQ(result->coordinates().source_conformer_order, (Order{{0}}));
}

TEST(Coordinate2DBlockInput, SourceConformerOrder) {
  struct Case {
    Molecule source;
    Order expected;
  };
  // Entries for the replaced 2D conformers are removed before the new 0 is appended: {0, 1, 0}
  // shrinks to {1} and becomes {1, 0}. Without a recorded order, the remaining 3D conformer
  // supplies the leading 1.
  const Case cases[] = {
      {with_conformers({}, {0}, std::nullopt), Order{{1, 0}}},
      {with_conformers({0, 1}, {0}, Order{{0, 1, 0}}), Order{{1, 0}}},
      // Both kinds and no order: the 2D ones are dropped, the new one
      // recorded after the remaining 3D conformer.
      {with_conformers({0}, {0}, std::nullopt), Order{{1, 0}}},
  };
  for (const Case& c : cases) {
    auto result = with_2d_coordinate_block_op(c.source, {{0, 0}, {1, 1}});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->coordinates().source_conformer_order, c.expected);
  }
}

TEST(Coordinate2DBlockInput, InPlaceReplacesTheTarget) {
  Molecule target = with_conformers({2}, {}, std::nullopt);
  ASSERT_TRUE(set_2d_coordinates_in_place_op(target, {{5, 6}, {7, 8}}).has_value());
  ASSERT_EQ(target.coordinates().conformers_2d.size(), 1u);
  EXPECT_EQ(target.coordinates().conformers_2d[0].coordinates[1], (std::array<double, 2>{7, 8}));
}

// ---- generation ----------------------------------------------------------------

// A stand-in engine: atom i at (i, 0), with one property.
std::expected<model::Conformer2D, errors::Coordinate2DError> line_layout(
    const model::TopologyBlock& topology, const model::MoleculeProperties&,
    const Coordinate2DParams&) {
  // The id is left alone here because the operation assigns it; ConformerIds relies on that when
  // it expects 6 or 0.
  model::Conformer2D conformer;
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    conformer.coordinates.push_back({static_cast<double>(i), 0.0});
  }
  conformer.props = {{"layout", "line"}};
  return conformer;
}

std::expected<model::Conformer2D, errors::Coordinate2DError> failing_layout(
    const model::TopologyBlock&, const model::MoleculeProperties&, const Coordinate2DParams&) {
  return std::unexpected(errors::Coordinate2DError::CoordGenUnavailable{});
}

std::expected<model::Conformer2D, errors::Coordinate2DError> short_layout(
    const model::TopologyBlock&, const model::MoleculeProperties&, const Coordinate2DParams&) {
  // Returns one point whatever the topology, which is one too few for the two-atom molecules used
  // here.
  return model::Conformer2D{0, {{0, 0}}, {}};
}

// Lets a test choose the engine, which with_2d_coordinates_op takes no argument for. A failure at
// any step returns before the commit, so no molecule is produced from a half-finished context.
std::expected<Molecule, OperationError> generate(const Molecule& source, bool clear_existing_2d,
                                                 Compute2DCoordsFn engine = line_layout) {
  Coordinate2DParams params;
  params.clear_existing_2d = clear_existing_2d;
  auto context =
      open_op_context(source, true, require_operation_spec("with_2d_coordinates_with_params"));
  if (!context) return std::unexpected(context.error());
  if (auto done = with_2d_coordinates_impl(*context, params, engine); !done) {
    return std::unexpected(done.error());
  }
  // Committing consumes the context, hence the move; it must not be used afterwards.
  return commit_op_context(std::move(*context));
}

TEST(Coordinate2DGeneration, WithoutAnEngineIsAnUnsupportedFeature) {
  const Molecule source = with_conformers({0}, {}, std::nullopt);
  // A null engine stands for a build without layout support and has to be reported as an error,
  // not called.
  auto result = generate(source, true, nullptr);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().variant_name(), "UnsupportedFeature");
  EXPECT_EQ(result.error().message(),
            "operation `with_2d_coordinates_with_params` cannot run because feature "
            "`coordinate_2d_layout` is unsupported: no 2D depiction engine is available");
}

TEST(Coordinate2DGeneration, TheBuiltInEngineLaysOutMolecules) {
  ASSERT_NE(compute_2d_coords_engine(), nullptr);
  // Two unbonded atoms: two one-atom fragments packed 1.0 apart.
  const Molecule source = with_conformers({}, {}, std::nullopt);
  auto result = with_2d_coordinates_op(source);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_EQ(result->coordinates().conformers_2d.size(), 1u);
  const auto& points = result->coordinates().conformers_2d[0].coordinates;
  ASSERT_EQ(points.size(), 2u);
  // Measures the distance between the atoms instead of their positions, so the check doesn't
  // depend on how the engine orients or places the fragments.
  EXPECT_NEAR(std::hypot(points[0][0] - points[1][0], points[0][1] - points[1][1]), 1.0, 1e-12);
  Molecule target = source;
  ASSERT_TRUE(add_2d_coordinates_in_place_op(target).has_value());
  // Exact equality is intended: both entry points must reach the same layout, and repeated runs
  // must give identical doubles.
  EXPECT_EQ(target.coordinates().conformers_2d[0].coordinates, points);
}

TEST(Coordinate2DGeneration, ConformerIds) {
  const Molecule source = with_conformers({0, 5}, {}, std::nullopt);
  auto kept = generate(source, false);
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  const auto& appended = kept->coordinates().conformers_2d;
  ASSERT_EQ(appended.size(), 3u);
  // Appending uses the largest existing id plus one, so {0, 5} gives 6 and the gap at 1 stays
  // open. The builder table differs in taking the smallest free id.
  EXPECT_EQ(appended[2].id, 6u);
  EXPECT_EQ(appended[2].coordinates, (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}}));
  // Properties set by the engine travel with the conformer into the molecule.
  EXPECT_EQ(appended[2].props.size(), 1u);

  auto cleared = generate(source, true);
  ASSERT_TRUE(cleared.has_value()) << cleared.error().message();
  ASSERT_EQ(cleared->coordinates().conformers_2d.size(), 1u);
  EXPECT_EQ(cleared->coordinates().conformers_2d[0].id, 0u);

  // One more than the largest 64-bit value would wrap to 0, so appending has to fail instead of
  // handing out a wrapped id.
  auto overflow = generate(with_conformers({kMaxId}, {}, std::nullopt), false);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message(),
            "2D coordinate generation failed: cannot append a 2D conformer after the maximum "
            "identifier 18446744073709551615");
  // Clearing first leaves no id to overflow.
  EXPECT_TRUE(generate(with_conformers({kMaxId}, {}, std::nullopt), true).has_value());
}

TEST(Coordinate2DGeneration, OrderDimensionAndDerivedBits) {
  struct Case {
    Molecule source;
    bool clear;
    Order order;
    std::optional<CoordinateDimension> dimension;
  };
  // An unset dimension follows the conformers: ThreeD if a 3D one exists, otherwise TwoD. The last
  // case shows that a recorded ThreeD is kept even though only 2D conformers remain. In the second
  // case both kinds exist without an order and nothing is cleared, so the order stays unknown.
  const Case cases[] = {
      {with_conformers({}, {0}, std::nullopt), true, Order{{1, 0}}, CoordinateDimension::ThreeD},
      {with_conformers({0}, {0}, std::nullopt), false, std::nullopt, std::nullopt},
      {with_conformers({0}, {}, std::nullopt), false, Order{{0, 0}}, CoordinateDimension::TwoD},
      {with_conformers({}, {}, std::nullopt), true, Order{{0}}, CoordinateDimension::TwoD},
      {with_conformers({0}, {}, std::nullopt, CoordinateDimension::ThreeD), true, Order{{0}},
       CoordinateDimension::ThreeD},
  };
  for (const Case& c : cases) {
    auto result = generate(c.source, c.clear);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->coordinates().source_conformer_order, c.order);
    // An empty expectation means the dimension is not checked for that case, not that it must be
    // unset.
    if (c.dimension) EXPECT_EQ(result->coordinates().source_coordinate_dim, c.dimension);
  }
  // Bits 4 and 6 go; bit 5 stays as it was.
  auto bits = generate(with_conformers({}, {}, std::nullopt, std::nullopt, 0x70), true);
  ASSERT_TRUE(bits.has_value());
  // 0x70 has bits 4, 5 and 6 set, and 0x20 leaves bit 5 alone. Storing supplied rows clears only
  // bit 6, so the two paths must not share one mask.
  EXPECT_EQ(bits->derived().validity, 0x20);
}

TEST(Coordinate2DGeneration, EngineFailures) {
  const Molecule source = with_conformers({0}, {}, std::nullopt);
  auto failed = generate(source, true, failing_layout);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "Coordinate2D");
  // The engine's own error stays reachable as the source of the operation error, so callers can
  // still find the underlying cause.
  ASSERT_NE(failed.error().source(), nullptr);
  EXPECT_EQ(failed.error().source()->type_name(), "Coordinate2DError");

  // The engine reports success here, so the refusal comes from checking its result: one coordinate
  // row for two atoms.
  auto short_rows = generate(source, true, short_layout);
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().variant_name(), "InvalidAlgorithmResult");
}

TEST(Coordinate2DOperations, BlocksCheckedOutByAnEarlierStep) {
  const Molecule source = with_conformers({0}, {}, std::nullopt);
  // The rows used below are valid for two atoms, which leaves the checked-out block as the reason
  // for each refusal. Every scope opens a new context so that one checkout can't affect the next.
  const auto& contract = require_operation_spec("with_2d_coordinate_block_with_params");
  {
    auto context = open_op_context(source, true, contract);
    ASSERT_TRUE(context.has_value());
    // The returned value isn't kept, yet the topology still counts as checked out: dropping the
    // result does not hand the block back.
    ASSERT_TRUE(context->checkout_topology().has_value());
    auto done =
        with_2d_coordinate_block_impl(*context, {{0, 0}, {1, 1}}, CoordinateZPolicy::Ignore);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(),
              "operation `with_2d_coordinate_block_with_params` has topology checked out");
  }
  {
    auto context = open_op_context(source, true, contract);
    ASSERT_TRUE(context.has_value());
    ASSERT_TRUE(context->checkout_coordinates().has_value());
    auto done =
        with_2d_coordinate_block_impl(*context, {{0, 0}, {1, 1}}, CoordinateZPolicy::Ignore);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(),
              "operation `with_2d_coordinate_block_with_params` has coordinates checked out");
  }
  {
    auto context =
        open_op_context(source, true, require_operation_spec("with_2d_coordinates_with_params"));
    ASSERT_TRUE(context.has_value());
    // Generation passes the molecule properties to the engine, so it needs that block as well and
    // must refuse while it is out.
    ASSERT_TRUE(context->checkout_properties().has_value());
    auto done = with_2d_coordinates_impl(*context, {}, line_layout);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(),
              "operation `with_2d_coordinates_with_params` has properties checked out");
  }
}

}  // namespace
}  // namespace tarvex::ops

/*
 * Stores 2D conformers from two sources: a layout computed by the depiction engine, or a table of
 * rows from the caller. Both bodies obtain and check their points before editing the checked-out
 * coordinate block, then record an order entry, append the conformer and pass the block to
 * finish_coords2d. They differ in what they keep: generation can add to the existing 2D
 * conformers, while a table always replaces them and sets the source dimension. Each body backs
 * one copying and one in-place form that share a contract.
 */
#include "ops/coords2d_op.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "core/coords/coordinate_input.hpp"

namespace tarvex::ops {

namespace {

// Label placed in the row errors to say which kind of table was being read.
constexpr std::string_view kTwoD = "2D";
// Largest |z| a RequireZero row may carry.
constexpr double kZeroTolerance = 1e-12;

const MoleculeOpSpec& generation_contract() {
  return require_operation_spec("with_2d_coordinates_with_params");
}
const MoleculeOpSpec& block_input_contract() {
  return require_operation_spec("with_2d_coordinate_block_with_params");
}

OperationError coords2d_input_error(errors::CoordinateInputError error) {
  return OperationError::CoordinateInput{std::move(error)};
}

// The whole table is checked before any point is made: row count, then every
// row's width, then every value's finiteness.
std::expected<void, errors::CoordinateInputError> validate_rows(const Coordinate2DRows& rows,
                                                                std::uint64_t atom_count) {
  // The match is exact, so a molecule without atoms accepts only an empty table.
  if (rows.size() != atom_count) {
    return std::unexpected(errors::CoordinateInputError::RowCount{kTwoD, atom_count, rows.size()});
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::size_t width = rows[row].size();
    // Widths are judged row by row, so a table may mix rows of two and three values. With widths
    // 2, 3 and 4 the error names row 2 and width 4.
    if (width != 2 && width != 3) {
      return std::unexpected(errors::CoordinateInputError::Shape{kTwoD, "2 or 3", row, width});
    }
  }
  // A separate pass, so a wrong width in a late row is reported ahead of a NaN in the first one.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      const double value = rows[row][column];
      // Covers the third value as well, whatever the z policy: a row of 1, 2, NaN fails even when
      // z would be ignored.
      if (!core::is_finite_coordinate(value)) {
        return std::unexpected(errors::CoordinateInputError::NonFinite{kTwoD, row, column, value});
      }
    }
  }
  return {};
}

// Expects rows that validate_rows has accepted, since it indexes the first two values unchecked.
// It stops at the first row that breaks the policy and returns no partial result.
std::expected<std::vector<std::array<double, 2>>, errors::CoordinateInputError> convert_rows(
    Coordinate2DRows rows, CoordinateZPolicy z_policy) {
  std::vector<std::array<double, 2>> points;
  points.reserve(rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::vector<double>& values = rows[row];
    if (values.size() == 3) {
      // Depends on the width alone, so a third value of exactly 0 is refused too.
      if (z_policy == CoordinateZPolicy::Error) {
        return std::unexpected(errors::CoordinateInputError::ThreeColumnsForbidden{});
      }
      // The limit is inclusive and ignores sign: 5e-13 and -1e-12 pass, 2e-12 does not. A NaN
      // would compare false and slip through, so the earlier finiteness check is needed.
      if (z_policy == CoordinateZPolicy::RequireZero && std::abs(values[2]) > kZeroTolerance) {
        return std::unexpected(errors::CoordinateInputError::NonZeroZ{row, values[2]});
      }
    }
    points.push_back({values[0], values[1]});
  }
  return points;
}

// The install (which fills an absent source dimension from the stored
// conformers), then, after the body's fixed-mask invalidation, the preserved
// bits and the CIP-state step.
template <class Invalidate>
std::expected<void, OperationError> finish_coords2d(OperationContext& context, model::CoordinateBlock block,
                                           Invalidate invalidate) {
  // Takes ownership of the finished block. If the install fails, no marks are changed.
  if (auto done = context.install_coordinates(std::move(block)); !done) return done;
  // Supplied by the caller because the two bodies invalidate differently: generation uses a
  // dedicated context call, table input the mask in its contract.
  if (auto done = invalidate(); !done) return done;
  if (auto done = context.record_preserved(context.contract().derived_effects.preserve); !done) {
    return done;
  }
  return context.apply_cip_state_effect();
}

}  // namespace

// The copying and in-place generation forms both get their engine here, so this is the one place
// that selects it.
Compute2DCoordsFn compute_2d_coords_engine() { return &depict::compute_2d_coords; }

// Runs the engine before checking out the coordinates, so a missing engine, a failed layout or a
// wrong point count ends the operation without the block being requested.
std::expected<void, OperationError> with_2d_coordinates_impl(OperationContext& context,
                                                             const Coordinate2DParams& params,
                                                             Compute2DCoordsFn engine) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto properties = context.read_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  // Must precede the call below, as calling through a null function pointer is undefined.
  if (engine == nullptr) {
    return std::unexpected(OperationError::UnsupportedFeature{
        context.operation(), "coordinate_2d_layout", "no 2D depiction engine is available"});
  }
  auto layout = engine(**topology, **properties, params);
  if (!layout) return std::unexpected(OperationError::Coordinate2D{std::move(layout.error())});
  // The engine's drawing is stored as is, so it must fit the atoms.
  const std::uint64_t atom_count = (*topology)->atoms.size();
  // Both too few and too many points are refused; 9 points for 10 atoms yields an error carrying
  // both numbers.
  if (layout->coordinates.size() != atom_count) {
    return std::unexpected(OperationError::InvalidAlgorithmResult{
        context.operation(), "2D coordinate", layout->coordinates.size(), atom_count});
  }

  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  std::uint64_t id = 0;
  // After clearing, the new conformer keeps id 0. Otherwise it gets the largest id plus one, so
  // ids 0 and 3 give 4, and an empty list again gives 0 without calling max on an empty range.
  if (params.clear_existing_2d) {
    model::clear_2d_conformers(*block);
  } else if (!block->conformers_2d.empty()) {
    const std::uint64_t largest =
        std::ranges::max(block->conformers_2d, {}, &model::Conformer2D::id).id;
    // The increment would wrap to 0 here and could repeat an id in use.
    if (largest == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(OperationError::Coordinate2D{
          errors::Coordinate2DError(errors::Coordinate2DError::ConformerIdOverflow{largest})});
    }
    id = largest + 1;
  }
  // Unlike table input, this path does not assign source_coordinate_dim, so a dimension already
  // recorded is not overwritten by a generated drawing.
  model::push_conformer_order_entry(*block, model::CoordinateDimension::TwoD);
  // Coordinates and properties are moved out of the layout, but its id is dropped in favour of the
  // one chosen above.
  block->conformers_2d.push_back(
      model::Conformer2D{id, std::move(layout->coordinates), std::move(layout->props)});
  // New 2D coordinates outdate the marks that depend on them (bits 4 and 6).
  return finish_coords2d(context, std::move(*block), [&] { return context.invalidate_for_2d_generation(); });
}

// Makes the table the only 2D conformer. Validation and conversion both finish before the old
// conformers are cleared.
std::expected<void, OperationError> with_2d_coordinate_block_impl(OperationContext& context,
                                                                  Coordinate2DRows rows,
                                                                  CoordinateZPolicy z_policy) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  const std::uint64_t atom_count = (*topology)->atoms.size();
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  if (auto valid = validate_rows(rows, atom_count); !valid) {
    return std::unexpected(coords2d_input_error(std::move(valid.error())));
  }
  // Conversion follows full validation, so a z policy error appears only for a table whose count,
  // widths and values are all acceptable.
  auto points = convert_rows(std::move(rows), z_policy);
  if (!points) return std::unexpected(coords2d_input_error(std::move(points.error())));

  model::clear_2d_conformers(*block);
  model::push_conformer_order_entry(*block, model::CoordinateDimension::TwoD);
  // Id 0 is free because the 2D list was just cleared, and the property map starts empty.
  block->conformers_2d.push_back(model::Conformer2D{0, std::move(*points), {}});
  // Assigned unconditionally, replacing even a ThreeD value.
  block->source_coordinate_dim = model::CoordinateDimension::TwoD;
  // The callback runs inside finish_coords2d after the install, so it must not rely on the block,
  // which has been moved away by then.
  return finish_coords2d(context, std::move(*block), [&] {
    return context.invalidate_derived(context.contract().derived_effects.invalidate);
  });
}

std::expected<Molecule, OperationError> with_2d_coordinates_op(const Molecule& source,
                                                               const Coordinate2DParams& params) {
  return run_operation(source, generation_contract(), [&](OperationContext& context) {
    return with_2d_coordinates_impl(context, params, compute_2d_coords_engine());
  });
}

std::expected<void, OperationError> add_2d_coordinates_in_place_op(
    Molecule& target, const Coordinate2DParams& params) {
  return run_operation_in_place(target, generation_contract(), [&](OperationContext& context) {
    return with_2d_coordinates_impl(context, params, compute_2d_coords_engine());
  });
}

std::expected<Molecule, OperationError> with_2d_coordinate_block_op(
    const Molecule& source, Coordinate2DRows rows, const Coordinate2DInputParams& params) {
  // The body consumes rows through this by-reference capture, so the lambda is good for a single
  // run; the in-place form below works the same way.
  return run_operation(source, block_input_contract(), [&](OperationContext& context) {
    return with_2d_coordinate_block_impl(context, std::move(rows), params.z_policy);
  });
}

std::expected<void, OperationError> set_2d_coordinates_in_place_op(
    Molecule& target, Coordinate2DRows rows, const Coordinate2DInputParams& params) {
  return run_operation_in_place(target, block_input_contract(), [&](OperationContext& context) {
    return with_2d_coordinate_block_impl(context, std::move(rows), params.z_policy);
  });
}

}  // namespace tarvex::ops

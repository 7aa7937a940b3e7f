/*
 * Implements the 3D conformer edits as a set of bodies that run on an open context, each shared by
 * a form returning a new Molecule and a form changing its target. A body checks out the coordinate
 * block, validates its input, edits that local block and hands it to finish, which installs it and
 * updates the derived marks. Because installation comes last, an input error returns before any
 * edited block reaches the context. The three bodies that take rows share begin_row_input,
 * clearing needs no rows, and moving a single atom has its own checks and error family.
 */
#include "ops/coordinate_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvex::ops {

namespace {

// The copying and in-place forms of replacement both fetch their spec here, so the two start under
// the same contract. The other contract helpers serve their pairs of forms in the same way.
const MoleculeOpSpec& replace_contract() {
  return require_operation_spec("with_3d_coordinates_with_params");
}
const MoleculeOpSpec& append_contract() {
  return require_operation_spec("with_added_3d_conformer_with_params");
}
const MoleculeOpSpec& keep_only_contract() {
  return require_operation_spec("with_only_3d_conformer_with_params");
}
const MoleculeOpSpec& atom_position_contract() {
  return require_operation_spec("with_atom_position_with_params");
}
const MoleculeOpSpec& clear_contract() {
  return require_operation_spec("with_cleared_3d_conformers");
}

OperationError input_error(errors::CoordinateInputError error) {
  return OperationError::CoordinateInput{std::move(error)};
}

// Drops every 3D conformer and its flags in the source order.
void drop_3d_conformers(model::CoordinateBlock& block) {
  // The list and the order entries have to go together; clearing only one would leave the order
  // describing conformers that are no longer stored. Entries of the other kind keep their relative
  // order.
  block.conformers_3d.clear();
  if (block.source_conformer_order)
    std::erase(*block.source_conformer_order, model::kConformerOrder3D);
}

// One flagged conformer is enough to make the whole block ThreeD: flags false, true, false give
// ThreeD, and false, false give TwoD. An empty list would also give TwoD, so the clearing body
// resets the dimension instead of calling this.
void set_dimension_from_3d_flags(model::CoordinateBlock& block) {
  const bool any_3d =
      std::ranges::any_of(block.conformers_3d, [](const auto& c) { return c.is_3d; });
  block.source_coordinate_dim =
      any_3d ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD;
}

// The steps every caller-row operation starts with: the atom count of the
// current topology, the coordinate block checked out, the rows converted.
struct CheckedOutInput {
  // Owned by this struct until the body edits it and moves it into finish.
  model::CoordinateBlock block;
  std::vector<std::array<double, 3>> points;
};

// Fails in a fixed order: topology, then coordinate checkout, then the rows, so a bad table is
// reported only once both context calls have succeeded. The rows are consumed, and the returned
// points are ready to be moved into a conformer without further checks.
std::expected<CheckedOutInput, OperationError> begin_row_input(OperationContext& context,
                                                               CoordinateRows rows) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  // The count comes from the topology rather than from a stored conformer, so it is available even
  // when the molecule has no conformers yet.
  const std::uint64_t atom_count = (*topology)->atoms.size();
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  auto points = coordinates_3d_from_rows(atom_count, std::move(rows));
  if (!points) return std::unexpected(input_error(std::move(points.error())));
  return CheckedOutInput{std::move(*block), std::move(*points)};
}

// Install, the contract's fixed-mask invalidation and preservation, and the
// CIP-state step.
std::expected<void, OperationError> finish(OperationContext& context,
                                           model::CoordinateBlock block) {
  // The block is taken by value and given up here, so callers must have completed every edit. Each
  // step returns its own error at once, and later steps do not run; marks are therefore not
  // touched when the install fails.
  if (auto done = context.install_coordinates(std::move(block)); !done) return done;
  // The masks come from the contract the context was opened with, which lets one finish serve all
  // five bodies without knowing which operation is running.
  const DerivedEffects& effects = context.contract().derived_effects;
  if (auto done = context.invalidate_derived(effects.invalidate); !done) return done;
  if (auto done = context.record_preserved(effects.preserve); !done) return done;
  return context.apply_cip_state_effect();
}

}  // namespace

// Replaces the points of one stored conformer while its id, its is_3d flag and its place in the
// list stay as they were. No order entry is pushed, since the number of conformers does not
// change.
std::expected<void, OperationError> with_3d_coordinates_impl(OperationContext& context,
                                                             CoordinateRows rows,
                                                             std::uint64_t conformer_id) {
  auto input = begin_row_input(context, std::move(rows));
  if (!input) return std::unexpected(std::move(input.error()));
  model::CoordinateBlock& block = input->block;
  // Takes the first match if an id occurs more than once. The is_3d flag is not consulted, so a
  // flat conformer in this list can be replaced too.
  auto found = std::ranges::find_if(block.conformers_3d,
                                    [&](const auto& c) { return c.id == conformer_id; });
  if (found == block.conformers_3d.end()) {
    // The error carries the requested id and the number of stored 3D conformers; an empty list
    // ends here with a count of 0.
    return std::unexpected(input_error(
        errors::CoordinateInputError::ConformerNotFound{conformer_id, block.conformers_3d.size()}));
  }
  found->coordinates = std::move(input->points);
  // Properties stored with the old points do not carry over to the new ones.
  found->props.clear();
  set_dimension_from_3d_flags(block);
  return finish(context, std::move(block));
}

// Appends a conformer and leaves the stored ones untouched. The new id is one above the largest in
// use, or 0 for the first conformer; ids 0, 7 and 2 give 8, where the list size would have given
// 3.
std::expected<void, OperationError> with_added_3d_conformer_impl(OperationContext& context,
                                                                 CoordinateRows rows, bool is_3d) {
  auto input = begin_row_input(context, std::move(rows));
  if (!input) return std::unexpected(std::move(input.error()));
  model::CoordinateBlock& block = input->block;
  std::uint64_t id = 0;
  // std::ranges::max requires a non-empty range, so this test must stay ahead of it.
  if (!block.conformers_3d.empty()) {
    const std::uint64_t largest =
        std::ranges::max(block.conformers_3d, {}, &model::Conformer3D::id).id;
    // Adding one to the largest 64-bit value would wrap to 0 and could duplicate an existing id,
    // so the append is refused while the block is still unedited.
    if (largest == std::numeric_limits<std::uint64_t>::max()) {
      return std::unexpected(
          input_error(errors::CoordinateInputError::ConformerIdOverflow{largest}));
    }
    id = largest + 1;
  }
  // The entry is of the ThreeD kind even when is_3d is false, because it names the list that holds
  // the conformer, not its flag.
  model::push_conformer_order_entry(block, model::CoordinateDimension::ThreeD);
  block.conformers_3d.push_back(model::Conformer3D{id, std::move(input->points), {}, is_3d});
  // Recomputed over the whole list: appending a flat conformer beside one flagged 3D still leaves
  // ThreeD.
  set_dimension_from_3d_flags(block);
  return finish(context, std::move(block));
}

// Swaps the whole 3D list for one conformer built from the rows. The rows are converted before
// anything is dropped, so a rejected table never reaches the clearing step.
std::expected<void, OperationError> with_only_3d_conformer_impl(OperationContext& context,
                                                                CoordinateRows rows, bool is_3d) {
  auto input = begin_row_input(context, std::move(rows));
  if (!input) return std::unexpected(std::move(input.error()));
  model::CoordinateBlock& block = input->block;
  drop_3d_conformers(block);
  model::push_conformer_order_entry(block, model::CoordinateDimension::ThreeD);
  // Numbering restarts at 0, which cannot clash because the list was just emptied.
  block.conformers_3d.push_back(model::Conformer3D{0, std::move(input->points), {}, is_3d});
  // With a single conformer left, its flag alone decides the dimension, so no scan is needed.
  block.source_coordinate_dim =
      is_3d ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD;
  return finish(context, std::move(block));
}

// Also succeeds when there is nothing to remove; the marks are still updated through finish in
// that case.
std::expected<void, OperationError> with_cleared_3d_conformers_impl(OperationContext& context) {
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  drop_3d_conformers(*block);
  // Left unset rather than set to TwoD, since no 3D conformer remains to derive it from.
  block->source_coordinate_dim.reset();
  return finish(context, std::move(*block));
}

std::expected<Molecule, OperationError> with_3d_coordinates_op(
    const Molecule& source, CoordinateRows rows, const Replace3DCoordinatesParams& params) {
  // The lambda captures rows by reference and moves them out, so it can supply the table for one
  // run only; a second call would see a moved-from vector. The other row-taking wrappers share
  // this limit.
  return run_operation(source, replace_contract(), [&](OperationContext& context) {
    return with_3d_coordinates_impl(context, std::move(rows), params.conformer_id);
  });
}

std::expected<void, OperationError> set_3d_coordinates_in_place_op(
    Molecule& target, CoordinateRows rows, const Replace3DCoordinatesParams& params) {
  return run_operation_in_place(target, replace_contract(), [&](OperationContext& context) {
    return with_3d_coordinates_impl(context, std::move(rows), params.conformer_id);
  });
}

std::expected<Molecule, OperationError> with_added_3d_conformer_op(
    const Molecule& source, CoordinateRows rows, const Coordinate3DInputParams& params) {
  return run_operation(source, append_contract(), [&](OperationContext& context) {
    return with_added_3d_conformer_impl(context, std::move(rows), params.is_3d);
  });
}

std::expected<void, OperationError> add_3d_conformer_in_place_op(
    Molecule& target, CoordinateRows rows, const Coordinate3DInputParams& params) {
  return run_operation_in_place(target, append_contract(), [&](OperationContext& context) {
    return with_added_3d_conformer_impl(context, std::move(rows), params.is_3d);
  });
}

std::expected<Molecule, OperationError> with_only_3d_conformer_op(
    const Molecule& source, CoordinateRows rows, const Coordinate3DInputParams& params) {
  return run_operation(source, keep_only_contract(), [&](OperationContext& context) {
    return with_only_3d_conformer_impl(context, std::move(rows), params.is_3d);
  });
}

std::expected<void, OperationError> set_only_3d_conformer_in_place_op(
    Molecule& target, CoordinateRows rows, const Coordinate3DInputParams& params) {
  return run_operation_in_place(target, keep_only_contract(), [&](OperationContext& context) {
    return with_only_3d_conformer_impl(context, std::move(rows), params.is_3d);
  });
}

std::expected<Molecule, OperationError> with_cleared_3d_conformers_op(const Molecule& source) {
  // The clearing body takes nothing but the context, so it is passed directly without a capturing
  // lambda.
  return run_operation(source, clear_contract(), with_cleared_3d_conformers_impl);
}

std::expected<void, OperationError> clear_3d_conformers_in_place_op(Molecule& target) {
  return run_operation_in_place(target, clear_contract(), with_cleared_3d_conformers_impl);
}

namespace {

// Wraps the error twice, first in AnyError and then in Transform, so failures of a single-atom
// move arrive under a different alternative from the CoordinateInput errors of the row operations.
OperationError transform_error(errors::GeometryTransformError error) {
  return OperationError::Transform{errors::AnyError(std::move(error))};
}

}  // namespace

// Checks out the topology as well as the coordinates, unlike the row bodies, which only read it.
// All checks come before the single write, and the topology is handed back without edits.
std::expected<void, OperationError> with_atom_position_impl(
    OperationContext& context, std::uint64_t atom, std::array<double, 3> position,
    std::optional<std::uint64_t> conformer_id) {
  using Error = errors::GeometryTransformError;
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto block = context.checkout_coordinates();
  if (!block) return std::unexpected(std::move(block.error()));
  const std::uint64_t atom_count = topology->atoms.size();
  // Indices are zero-based: with 5 atoms, 4 is accepted and 5 refused, and a molecule with no
  // atoms refuses every index.
  if (atom >= atom_count) {
    return std::unexpected(
        transform_error(Error::AtomOutOfRange{model::AtomId(atom), "atom", atom_count}));
  }
  constexpr std::string_view kAxes[] = {"x", "y", "z"};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Rejects NaN and both infinities and names the first bad axis: a position of 1.0, NaN,
    // infinity is reported for y.
    if (!std::isfinite(position[axis])) {
      return std::unexpected(transform_error(Error::NonFinitePoint{"position", kAxes[axis]}));
    }
  }
  auto& conformers = block->conformers_3d;
  // A given id ignores the is_3d flag, so a flat conformer can be chosen explicitly, while the
  // default search skips flat ones.
  const auto selected = std::ranges::find_if(conformers, [&](const model::Conformer3D& c) {
    return conformer_id ? c.id == *conformer_id : c.is_3d;
  });
  if (selected == conformers.end()) {
    // A missing id and the absence of any flagged conformer are separate errors, because only the
    // first has an id to report.
    if (conformer_id) return std::unexpected(transform_error(Error::ConformerNotFound{*conformer_id}));
    return std::unexpected(transform_error(Error::No3dConformer{}));
  }
  // Every stored conformer holds one point per atom; a block that broke that
  // is refused rather than written past its end.
  if (atom >= selected->coordinates.size()) {
    return std::unexpected(transform_error(
        Error::AtomOutOfRange{model::AtomId(atom), "atom", selected->coordinates.size()}));
  }
  selected->coordinates[atom] = position;
  // Fills an absent dimension only. A recorded one stays, since moving a point changes no flag.
  if (!block->source_coordinate_dim) block->source_coordinate_dim = model::CoordinateDimension::ThreeD;
  // The topology is moved from here, which is why atom_count was copied earlier. It is installed
  // ahead of the coordinates, and a failure leaves finish uncalled.
  if (auto done = context.install_topology(std::move(*topology)); !done) return done;
  return finish(context, std::move(*block));
}

std::expected<Molecule, OperationError> with_atom_position_op(const Molecule& source,
                                                              std::uint64_t atom,
                                                              std::array<double, 3> position,
                                                              const AtomPositionParams& params) {
  // Nothing captured here is moved, as the index and position are passed by value.
  return run_operation(source, atom_position_contract(), [&](OperationContext& context) {
    return with_atom_position_impl(context, atom, position, params.conformer_id);
  });
}

std::expected<void, OperationError> set_atom_position_in_place_op(
    Molecule& target, std::uint64_t atom, std::array<double, 3> position,
    const AtomPositionParams& params) {
  return run_operation_in_place(target, atom_position_contract(), [&](OperationContext& context) {
    return with_atom_position_impl(context, atom, position, params.conformer_id);
  });
}

}  // namespace tarvex::ops

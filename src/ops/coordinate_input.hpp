// Operations that edit the 3D conformers of a molecule from caller-supplied
// coordinates: replace one stored 3D conformer's points, append a 3D
// conformer, keep one 3D conformer only, and remove every 3D conformer.
//
// They touch only the coordinate block (and the derived marks that depend on
// coordinates); topology, properties and 2D conformers stay shared with the
// source. The source conformer order is kept consistent: dropping every
// conformer of one kind removes its flags (an absent order stays absent), and
// an appended conformer is recorded as `push_conformer_order_entry` does.
// Rows are validated whole (row count, then row widths, then finiteness)
// before anything changes.
//
// Moving one atom of one stored 3D conformer (`with_atom_position_op`)
// checks the atom index, then the finiteness of x, y and z, then selects the
// conformer: the first with the requested id, or without one the first
// flagged three-dimensional. Only that one point changes; ids, flags, props
// and the source conformer order stay as they were.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "core/coords/coordinate_input.hpp"
#include "errors/hydrogen_errors.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// One row of 64-bit floats per atom, in atom order.
using CoordinateRows = std::vector<std::vector<double>>;

struct Replace3DCoordinatesParams {
  std::uint64_t conformer_id = 0;  // the stored 3D conformer to replace
};

struct Coordinate3DInputParams {
  bool is_3d = true;  // false stores a flat conformer in the 3D list
};

struct AtomPositionParams {
  std::optional<std::uint64_t> conformer_id;  // none: the first conformer flagged 3D
};

// (x, y, z) points from rows of exactly three finite values, one row per
// atom; the checks live with the rest of the coordinate input rules.
using core::coordinates_3d_from_rows;

// Bodies, run on an open context.
std::expected<void, OperationError> with_3d_coordinates_impl(OperationContext& context,
                                                             CoordinateRows rows,
                                                             std::uint64_t conformer_id);
std::expected<void, OperationError> with_added_3d_conformer_impl(OperationContext& context,
                                                                 CoordinateRows rows, bool is_3d);
std::expected<void, OperationError> with_only_3d_conformer_impl(OperationContext& context,
                                                                CoordinateRows rows, bool is_3d);
std::expected<void, OperationError> with_cleared_3d_conformers_impl(OperationContext& context);

// New-molecule forms and in-place forms; an in-place form that fails leaves
// the target as it was.
std::expected<Molecule, OperationError> with_3d_coordinates_op(
    const Molecule& source, CoordinateRows rows, const Replace3DCoordinatesParams& params = {});
std::expected<void, OperationError> set_3d_coordinates_in_place_op(
    Molecule& target, CoordinateRows rows, const Replace3DCoordinatesParams& params = {});
std::expected<Molecule, OperationError> with_added_3d_conformer_op(
    const Molecule& source, CoordinateRows rows, const Coordinate3DInputParams& params = {});
std::expected<void, OperationError> add_3d_conformer_in_place_op(
    Molecule& target, CoordinateRows rows, const Coordinate3DInputParams& params = {});
std::expected<Molecule, OperationError> with_only_3d_conformer_op(
    const Molecule& source, CoordinateRows rows, const Coordinate3DInputParams& params = {});
std::expected<void, OperationError> set_only_3d_conformer_in_place_op(
    Molecule& target, CoordinateRows rows, const Coordinate3DInputParams& params = {});
std::expected<Molecule, OperationError> with_cleared_3d_conformers_op(const Molecule& source);
std::expected<void, OperationError> clear_3d_conformers_in_place_op(Molecule& target);

std::expected<void, OperationError> with_atom_position_impl(
    OperationContext& context, std::uint64_t atom, std::array<double, 3> position,
    std::optional<std::uint64_t> conformer_id);
std::expected<Molecule, OperationError> with_atom_position_op(
    const Molecule& source, std::uint64_t atom, std::array<double, 3> position,
    const AtomPositionParams& params = {});
std::expected<void, OperationError> set_atom_position_in_place_op(
    Molecule& target, std::uint64_t atom, std::array<double, 3> position,
    const AtomPositionParams& params = {});

}  // namespace tarvex::ops

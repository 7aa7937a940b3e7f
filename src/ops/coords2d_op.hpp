// The 2D coordinate operations: a drawing layout from the depiction engine
// stored as a new 2D conformer, and a caller-supplied table stored as the
// molecule's only 2D conformer.
//
// Both touch only the coordinate block and the derived marks that depend on
// 2D coordinates; topology and properties stay shared with the source. The
// source conformer order follows the rules of every coordinate operation:
// dropping all conformers of one kind removes their flags (an absent order
// stays absent), and an appended conformer is recorded as
// `model::push_conformer_order_entry` does.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "depict/coordinate_generation.hpp"
#include "depict/depict_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// The layout request. The operation itself reads only `clear_existing_2d`;
// the rest is the depiction engine's.
using Coordinate2DParams = depict::Coordinate2DParams;

// What a third value in a caller's 2D row means: dropped, accepted only when
// it is zero (|z| <= 1e-12), or refused.
enum class CoordinateZPolicy : std::uint8_t { Ignore = 0, RequireZero = 1, Error = 2 };

struct Coordinate2DInputParams {
  CoordinateZPolicy z_policy = CoordinateZPolicy::Ignore;
};

// One row of 64-bit floats per atom, in atom order.
using Coordinate2DRows = std::vector<std::vector<double>>;

// A depiction engine: one (x, y) point per atom and a property map (the id is
// the caller's), read from the topology and the molecule's properties.
using Compute2DCoordsFn = std::expected<model::Conformer2D, errors::Coordinate2DError> (*)(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const Coordinate2DParams& params);

// The engine this build lays molecules out with (`depict::compute_2d_coords`).
// A null engine handed to the body fails generation with UnsupportedFeature
// ("coordinate_2d_layout").
Compute2DCoordsFn compute_2d_coords_engine();

// Bodies, run on an open context. Generation takes the engine explicitly;
// a null engine is reported as an unsupported feature.
std::expected<void, OperationError> with_2d_coordinates_impl(OperationContext& context,
                                                             const Coordinate2DParams& params,
                                                             Compute2DCoordsFn engine);
std::expected<void, OperationError> with_2d_coordinate_block_impl(OperationContext& context,
                                                                  Coordinate2DRows rows,
                                                                  CoordinateZPolicy z_policy);

// New-molecule and in-place forms; an in-place form that fails leaves the
// target as it was. Generation uses `compute_2d_coords_engine()`.
std::expected<Molecule, OperationError> with_2d_coordinates_op(
    const Molecule& source, const Coordinate2DParams& params = {});
std::expected<void, OperationError> add_2d_coordinates_in_place_op(
    Molecule& target, const Coordinate2DParams& params = {});
std::expected<Molecule, OperationError> with_2d_coordinate_block_op(
    const Molecule& source, Coordinate2DRows rows, const Coordinate2DInputParams& params = {});
std::expected<void, OperationError> set_2d_coordinates_in_place_op(
    Molecule& target, Coordinate2DRows rows, const Coordinate2DInputParams& params = {});

}  // namespace tarvex::ops

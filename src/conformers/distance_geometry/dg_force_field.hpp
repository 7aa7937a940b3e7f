// The distance-geometry force field of conformer embedding and its
// fourth-dimension stage.
//
// `build_distance_geometry_force_field` turns a bounds matrix, the caller's
// points (3 or 4 coordinates each, borrowed, so minimisation moves them in
// place) and the run's chiral sets into a ready kernel force field, after
// checking in this order: the bounds matrix has one row per point ("Wrong
// size metric matrix"), there is a point ("bad vector"), every point has
// the first point's dimension of 3 or 4 ("inconsistent point dimension"),
// every fixed point lies below the point count and 2^31 ("bad fixed point
// index"), the fixed-point flags cover every point ("bad fixed point
// bitset"), and, when chiral terms are wanted, every chiral neighbour lies
// below the point count ("chiral point index out of range"). Its terms, in
// this order:
//   1. a distance-violation term of weight 1 for every pair whose bounds
//      are at most `basin_size_tolerance` apart, except pairs of two flagged
//      fixed points (which keep their distance anyway);
//   2. a chiral-volume term of weight `weight_chiral` per chiral set, when
//      that weight exceeds 1e-8;
//   3. a fourth-dimension term of weight `weight_fourth_dim` per point, when
//      that weight exceeds 1e-8 and the points are four-dimensional.
//
// `minimize_fourth_dimension` rebuilds the field with weights that favour
// collapsing the fourth coordinate (chiral 0.2, fourth dimension 1.0) and
// minimises it in passes of 200 iterations until the minimiser converges;
// an energy of at most 1e-5 passes at once. A deadline is compared before
// every pass and ends the stage with false once it has passed. A field that
// still has not converged after `kMaxFourthDimensionPasses` passes, and
// points with a NaN or infinite coordinate, are a failed stage (false)
// rather than an endless loop or a pass on NaN.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/conformer_errors.hpp"
#include "conformers/distance_geometry/dg_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embed_records.hpp"
#include "conformers/stereo_constraints.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/minimizer.hpp"

namespace tarvex::conformers {

struct DgForceFieldOptions {
  std::vector<std::uint64_t> fixed_points;  // kept still by the minimiser
  double weight_chiral = 1.0;
  double weight_fourth_dim = 0.1;
  double basin_size_tolerance = 5.0;
  // One byte per point; a pair of two flagged points gets no distance term.
  std::optional<std::vector<std::uint8_t>> fixed_point_flags;
};

// Views of the points of one conformer being embedded, one per atom.
using EmbedPoints = std::span<const std::span<double>>;

// Whether every coordinate of every point is finite.
bool dg_points_finite(EmbedPoints points);

// One view of `dimension` values per point over a flat coordinate array.
std::vector<std::span<double>> point_rows(std::span<double> flat, std::size_t dimension);

using EmbedDeadline = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t kMaxFourthDimensionPasses = 500;

// The atoms of the coordinate map in ascending order when random starting
// coordinates are used, else none; "negative coordinate map index" and
// "coordinate map index out of range" (`Input`).
std::expected<std::vector<std::uint64_t>, errors::EmbeddingError> fixed_points_from_coord_map(
    const EmbedParams& params, std::uint64_t point_count);

std::expected<forcefield::ForceField, DistanceGeometryError> build_distance_geometry_force_field(
    const DistanceBoundsMatrix& bounds, EmbedPoints points,
    std::span<const std::shared_ptr<const ChiralSet>> chiral_sets,
    const DgForceFieldOptions& options);

// True when the stage passed, false when the deadline passed first, `stop`
// ended a minimisation (or the minimiser never converged); errors in the
// `ForceField` form.
std::expected<bool, errors::EmbeddingError> minimize_fourth_dimension(
    EmbedPoints points, std::uint64_t point_count, const EmbeddingInputs& inputs,
    const EmbedParams& params, std::optional<EmbedDeadline> deadline, double basin_threshold,
    const forcefield::MinimizeStop& stop = {});

}  // namespace tarvex::conformers

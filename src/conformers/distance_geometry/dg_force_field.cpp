/*
 * Builds the distance-geometry force field of a fragment and runs the stage that squeezes out the
 * fourth coordinate. `minimize_fourth_dimension` turns the coordinate map into fixed points, has
 * the field built from the bounds matrix and chiral sets, and then minimises it in passes. The
 * builder checks its inputs before it indexes anything and hands the finished field to the kernel
 * for initialisation. The field keeps raw pointers into the caller's coordinates, so those buffers
 * must stay alive and in place while it is used.
 */
#include "conformers/distance_geometry/dg_force_field.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "conformers/distance_geometry/dg_terms.hpp"
#include "forcefield/minimizer.hpp"

namespace tarvex::conformers {

namespace {

using Message = DistanceGeometryError::Message;

// A weight at or below this counts as zero and its term is left out. The input check and the
// builder must use the same threshold, because the builder dereferences chiral sets that are
// checked only above it.
constexpr double kDgWeightEpsilon = 1e-8;
// 2^31, the first index that no longer fits a signed 32-bit integer.
constexpr std::uint64_t kDgSignedPointLimit = std::uint64_t{1} << 31;

errors::EmbeddingError dg_stage_error(DistanceGeometryError error) {
  return errors::EmbeddingError::ForceField{std::move(error)};
}

errors::EmbeddingError dg_kernel_stage_error(forcefield::KernelError error) {
  return dg_stage_error(DistanceGeometryError::Kernel{std::move(error)});
}

// Returns the first problem found. The order matters: the empty case is ruled out before
// `points[0]` is read, and that point's size then sets the dimension for all the others.
std::expected<void, DistanceGeometryError> dg_check_inputs(
    const DistanceBoundsMatrix& bounds, EmbedPoints points,
    std::span<const std::shared_ptr<const ChiralSet>> chiral_sets,
    const DgForceFieldOptions& options) {
  const std::uint64_t n = points.size();
  if (bounds.n != n) return std::unexpected(Message{"Wrong size metric matrix"});
  if (n == 0) return std::unexpected(Message{"bad vector"});
  const std::size_t dimension = points[0].size();
  if (dimension != 3 && dimension != 4) {
    return std::unexpected(Message{"inconsistent point dimension"});
  }
  for (const std::span<double>& point : points) {
    if (point.size() != dimension) return std::unexpected(Message{"inconsistent point dimension"});
  }
  // Both limits apply: with 5 points, index 5 is refused by the first, while the second matters
  // only for more than 2^31 points.
  for (std::uint64_t fixed : options.fixed_points) {
    if (fixed >= n || fixed >= kDgSignedPointLimit) {
      return std::unexpected(Message{"bad fixed point index"});
    }
  }
  if (options.fixed_point_flags && options.fixed_point_flags->size() < n) {
    return std::unexpected(Message{"bad fixed point bitset"});
  }
  // With the chiral weight off, null or out-of-range sets are accepted, since the builder does not
  // touch them then.
  if (options.weight_chiral > kDgWeightEpsilon) {
    for (const auto& set : chiral_sets) {
      if (set == nullptr || set->idx1 >= n || set->idx2 >= n || set->idx3 >= n || set->idx4 >= n) {
        return std::unexpected(Message{"chiral point index out of range"});
      }
    }
  }
  return {};
}

}  // namespace

bool dg_points_finite(EmbedPoints points) {
  for (const std::span<double>& point : points) {
    for (double value : point) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

// Views into `flat`, not copies, so writing to a row changes the buffer. A remainder too short for
// a row is dropped: 14 values in dimension 4 give rows at 0, 4 and 8 and leave out the last 2.
std::vector<std::span<double>> point_rows(std::span<double> flat, std::size_t dimension) {
  std::vector<std::span<double>> rows;
  if (dimension == 0) return rows;
  rows.reserve(flat.size() / dimension);
  for (std::size_t k = 0; k + dimension <= flat.size(); k += dimension) {
    rows.push_back(flat.subspan(k, dimension));
  }
  return rows;
}

// Gives an empty list, not an error, unless random starting coordinates and a coordinate map are
// both set.
std::expected<std::vector<std::uint64_t>, errors::EmbeddingError> fixed_points_from_coord_map(
    const EmbedParams& params, std::uint64_t point_count) {
  std::vector<std::uint64_t> fixed;
  if (!params.use_random_coords || !params.coord_map) return fixed;
  // The map is ordered by atom, so its keys come in ascending order.
  for (const auto& [atom, position] : *params.coord_map) {
    // Tested before the cast below, which would turn -1 into a huge unsigned value and report it
    // as out of range.
    if (atom < 0) return std::unexpected(errors::EmbeddingError::Input{"negative coordinate map index"});
    if (static_cast<std::uint64_t>(atom) >= point_count) {
      return std::unexpected(errors::EmbeddingError::Input{"coordinate map index out of range"});
    }
    fixed.push_back(static_cast<std::uint64_t>(atom));
  }
  return fixed;
}

std::expected<forcefield::ForceField, DistanceGeometryError> build_distance_geometry_force_field(
    const DistanceBoundsMatrix& bounds, EmbedPoints points,
    std::span<const std::shared_ptr<const ChiralSet>> chiral_sets,
    const DgForceFieldOptions& options) {
  if (auto ok = dg_check_inputs(bounds, points, chiral_sets, options); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::uint64_t n = points.size();
  const auto dimension = static_cast<std::uint32_t>(points[0].size());
  const ContributionOwner owner{.attached = true, .dimension = dimension, .num_points = n};

  forcefield::ForceField field;
  field.dimension = dimension;
  field.points.reserve(n);
  // Pointers, not copies: the kernel works on the caller's coordinates.
  for (const std::span<double>& point : points) field.points.push_back(point.data());

  auto distances = std::make_unique<DistanceViolationContribution>();
  distances->owner = owner;
  const std::vector<std::uint8_t>* flags =
      options.fixed_point_flags ? &*options.fixed_point_flags : nullptr;
  const double* values = bounds.values.data();
  for (std::uint64_t i = 1; i < n; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      // A pair of flagged points gets no distance term; a pair with only one flagged point still
      // does.
      if (flags != nullptr && (*flags)[i] != 0 && (*flags)[j] != 0) continue;
      // One square array holds both bounds: lower ones below the diagonal, upper ones above it.
      // With n = 4, i = 2 and j = 1, the lower bound is `values[9]` and the upper bound is
      // `values[6]`.
      const double lower = values[i * n + j];
      const double upper = values[j * n + i];
      // Only pairs with a narrow enough interval are restrained. With a tolerance of 5, bounds of
      // 1.5 to 4 give a term, and bounds of 2 to 8 do not.
      if (upper - lower <= options.basin_size_tolerance) {
        distances->terms.push_back(make_distance_violation_term(i, j, lower, upper, 1.0));
      }
    }
  }
  if (!distances->terms.empty()) field.contributions.push_back(std::move(distances));

  if (options.weight_chiral > kDgWeightEpsilon && !chiral_sets.empty()) {
    auto chirals = std::make_unique<ChiralViolationContribution>();
    chirals->owner = owner;
    chirals->terms.reserve(chiral_sets.size());
    for (const auto& set : chiral_sets) {
      chirals->terms.push_back(ChiralViolationTerm{.idx1 = set->idx1,
                                                   .idx2 = set->idx2,
                                                   .idx3 = set->idx3,
                                                   .idx4 = set->idx4,
                                                   .upper = set->upper_volume_bound,
                                                   .lower = set->lower_volume_bound,
                                                   .weight = options.weight_chiral});
    }
    field.contributions.push_back(std::move(chirals));
  }

  // Three-dimensional points have no fourth coordinate to penalise, so the weight is ignored for
  // them without an error.
  if (options.weight_fourth_dim > kDgWeightEpsilon && dimension == 4) {
    auto fourth = std::make_unique<FourthDimensionContribution>();
    fourth->owner = owner;
    fourth->terms.reserve(n);
    for (std::uint64_t p = 0; p < n; ++p) {
      fourth->terms.push_back(FourthDimensionTerm{.point = p, .weight = options.weight_fourth_dim});
    }
    field.contributions.push_back(std::move(fourth));
  }

  auto ready = forcefield::force_field_initialize(std::move(field), options.fixed_points);
  if (!ready) return std::unexpected(DistanceGeometryError::Kernel{std::move(ready.error())});
  return std::move(*ready);
}

// True means the stage succeeded, false that this attempt should be given up, and an error that
// the inputs or the kernel failed. Non-finite points, a passed deadline and running out of passes
// all give false.
std::expected<bool, errors::EmbeddingError> minimize_fourth_dimension(
    EmbedPoints points, std::uint64_t point_count, const EmbeddingInputs& inputs,
    const EmbedParams& params, std::optional<EmbedDeadline> deadline, double basin_threshold,
    const forcefield::MinimizeStop& stop) {
  // Clamped so that `first` stays within the span. If fewer points than `point_count` are given,
  // the builder compares the smaller number with the matrix size.
  const EmbedPoints used = points.first(std::min<std::uint64_t>(point_count, points.size()));
  auto fixed = fixed_points_from_coord_map(params, point_count);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  // No flags are set, so pairs of fixed points keep their distance terms here; the points are held
  // only through `fixed_points`.
  DgForceFieldOptions options{.fixed_points = std::move(*fixed),
                              .weight_chiral = 0.2,
                              .weight_fourth_dim = 1.0,
                              .basin_size_tolerance = basin_threshold,
                              .fixed_point_flags = std::nullopt};
  auto field = build_distance_geometry_force_field(inputs.bounds_matrix, used, inputs.chiral_sets,
                                                   options);
  if (!field) return std::unexpected(dg_stage_error(std::move(field.error())));
  // A NaN coordinate makes every term on its point vanish (no comparison
  // holds), so the stage would pass with it; such points are rejected.
  if (!dg_points_finite(used)) return false;
  auto energy = forcefield::force_field_calc_energy(*field);
  if (!energy) return std::unexpected(dg_kernel_stage_error(std::move(energy.error())));
  if (*energy <= 1e-5) return true;
  for (std::uint32_t pass = 0; pass < kMaxFourthDimensionPasses; ++pass) {
    // Looked at only between passes; `stop` is what the minimiser itself receives for ending a
    // pass early.
    if (deadline && std::chrono::steady_clock::now() > *deadline) return false;
    auto minimized = forcefield::force_field_minimize_bfgs(
        *field, 200, params.optimizer_force_tol, forcefield::NonFiniteStart::Minimize, stop);
    if (!minimized) return std::unexpected(dg_kernel_stage_error(std::move(minimized.error())));
    // Status 0 ends the stage with success and 2 without it; any other status starts another pass
    // on the same field.
    if (minimized->status == 0) return true;
    if (minimized->status == 2) return false;
  }
  return false;
}

}  // namespace tarvex::conformers

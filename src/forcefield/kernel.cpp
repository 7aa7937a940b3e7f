/*
 * Sums the energies and gradients of a field's contributions over points whose coordinates the
 * caller owns. Initialisation fixes the point count and prepares a packed table of pair distances;
 * the evaluations refuse a field that has not been through it. Each evaluation that reaches the
 * contributions first lets them follow the geometry, then hands them one view of the coordinates
 * and the table, which they fill lazily through the distance lookup. One family gathers its
 * coordinates from the points and leaves the table as it finds it. The other works at coordinates
 * passed in and serves the minimiser; there the energy evaluations empty the table first.
 */
#include "forcefield/kernel.hpp"

#include <algorithm>
#include <cmath>

namespace tarvex::forcefield {

// The pointers lead into xyz itself, so its storage must outlive them and must not be reallocated.
// One or two values left over after the last full triple get no point.
std::vector<double*> points_over(std::span<double> xyz) {
  std::vector<double*> points;
  points.reserve(xyz.size() / 3);
  for (std::size_t k = 0; k + 3 <= xyz.size(); k += 3) points.push_back(xyz.data() + k);
  return points;
}

// The copy's points are the same pointers, so original and clone read the same coordinates until
// the clone's points are redirected. Contributions are duplicated through clone(), and the
// distance table is copied with the values measured so far.
ForceField clone_force_field(const ForceField& field) {
  ForceField copy;
  copy.points = field.points;
  copy.dimension = field.dimension;
  copy.contributions.reserve(field.contributions.size());
  for (const auto& contribution : field.contributions) {
    copy.contributions.push_back(contribution->clone());
  }
  copy.fixed_points = field.fixed_points;
  copy.distance_cache = field.distance_cache;
  copy.num_points = field.num_points;
  copy.matrix_size = field.matrix_size;
  copy.initialized = field.initialized;
  copy.has_distance_matrix = field.has_distance_matrix;
  return copy;
}

std::expected<void, KernelError> force_field_initialize_in_place(
    ForceField& field, std::span<const std::uint64_t> fixed_points) {
  // New fixed points are appended to those already in the field, so initialising again adds to the
  // set and does not replace it. Their range is tested only when a gradient is zeroed, in
  // kernel_zero_fixed.
  for (std::uint64_t point : fixed_points) {
    field.fixed_points.push_back(static_cast<std::uint32_t>(point));
  }
  field.initialized = false;
  field.distance_cache.clear();
  const auto n = static_cast<std::uint32_t>(field.points.size());
  field.num_points = n;
  // One entry per unordered pair, each point's pair with itself included: 4 points need 4 * 5 / 2
  // = 10 entries.
  field.matrix_size = static_cast<std::uint32_t>(n * (n + 1) / 2);
  if (n <= kDistanceCacheMaxPoints) {
    // A distance is never negative, so -1 marks an entry not yet measured.
    field.distance_cache.assign(field.matrix_size, -1.0);
  } else {
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<double>().swap(field.distance_cache);
  }
  // Set for a large field too, although it keeps no table; its distances are measured on every
  // request.
  field.has_distance_matrix = true;
  // An empty field fails with initialized still false, so later evaluations refuse it.
  if (n == 0) return std::unexpected(KernelError::NoPoints{});
  field.initialized = true;
  return {};
}

// Takes the field by value: on failure it is gone, whereas the in-place form leaves the caller
// holding a field that is marked uninitialised.
std::expected<ForceField, KernelError> force_field_initialize(
    ForceField field, std::span<const std::uint64_t> fixed_points) {
  if (auto done = force_field_initialize_in_place(field, fixed_points); !done) {
    return std::unexpected(done.error());
  }
  return field;
}

namespace {

// Gathers into `out`, which is resized to dimension * points.
std::expected<void, KernelError> kernel_gather_into(const ForceField& field,
                                                    std::vector<double>& out) {
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  const std::size_t dim = field.dimension;
  out.resize(field.points.size() * dim);
  std::uint32_t gathered = 0;
  for (std::size_t p = 0; p < field.points.size(); ++p) {
    const double* source = field.points[p];
    for (std::size_t d = 0; d < dim; ++d) out[p * dim + d] = source[d];
    gathered += static_cast<std::uint32_t>(dim);
  }
  if (gathered != static_cast<std::uint32_t>(dim * field.points.size())) {
    return std::unexpected(KernelError::TransferPostcondition{});
  }
  return {};
}

// A field of more points than the cache serves keeps none (see kernel.hpp).
bool kernel_caches_distances(const ForceField& field) { return field.num_points <= kDistanceCacheMaxPoints; }

// The view borrows the coordinates and the field's table, so it must not outlive either. It is
// marked initialised without a test because the callers have already made it.
ForceFieldView kernel_view(ForceField& field, std::span<const double> coordinates) {
  return ForceFieldView{.coordinates = coordinates,
                        .distance_cache = kernel_caches_distances(field) ? &field.distance_cache : nullptr,
                        .dimension = field.dimension,
                        .num_points = field.num_points,
                        .matrix_size = field.matrix_size,
                        .initialized = true};
}

// Every list brings its geometry-dependent terms up to date for the
// coordinates about to be evaluated.
void kernel_follow_geometry(ForceField& field, std::span<const double> coordinates) {
  for (const auto& contribution : field.contributions) contribution->follow_geometry(coordinates, field.dimension);
}

std::expected<double, KernelError> kernel_sum_energies(ForceField& field,
                                                       std::span<const double> coordinates,
                                                       std::vector<double>* per_contribution) {
  // Must come before the first energy, since a contribution may rebuild its terms for these
  // coordinates.
  kernel_follow_geometry(field, coordinates);
  const ForceFieldView view = kernel_view(field, coordinates);
  double total = 0.0;
  for (const auto& contribution : field.contributions) {
    auto energy = contribution->energy(view);
    // The first failure ends the sum; per_contribution then holds the energies of the
    // contributions before it.
    if (!energy) return std::unexpected(std::move(energy.error()));
    if (per_contribution != nullptr) per_contribution->push_back(*energy);
    total += *energy;
  }
  return total;
}

// Runs after every contribution has added its share, because a later one would otherwise put force
// back on a fixed point.
std::expected<void, KernelError> kernel_zero_fixed(const ForceField& field, std::span<double> grad) {
  for (std::uint32_t point : field.fixed_points) {
    if (point >= field.num_points) {
      return std::unexpected(KernelError::BadFixedPoint{point, field.num_points});
    }
    for (std::uint32_t d = 0; d < field.dimension; ++d) {
      grad[static_cast<std::size_t>(point) * field.dimension + d] = 0.0;
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<double>, KernelError> force_field_gather_positions(
    const ForceField& field) {
  std::vector<double> out;
  if (auto done = kernel_gather_into(field, out); !done) return std::unexpected(done.error());
  return out;
}

// The distance table is not reset here: entries measured earlier are used again, so after moving
// points call force_field_reset_distances first.
std::expected<double, KernelError> force_field_calc_energy(ForceField& field,
                                                           std::vector<double>* per_contribution) {
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  // A field without contributions returns before per_contribution is cleared, leaving that vector
  // as it was.
  if (field.contributions.empty()) return 0.0;
  if (per_contribution != nullptr) {
    per_contribution->clear();
    per_contribution->reserve(field.contributions.size());
  }
  std::vector<double> coordinates;
  if (auto done = kernel_gather_into(field, coordinates); !done) {
    return std::unexpected(done.error());
  }
  return kernel_sum_energies(field, coordinates, per_contribution);
}

namespace {

// The checks of an evaluation at caller coordinates and the cache reset it
// starts with.
std::expected<void, KernelError> kernel_start_evaluation(ForceField& field) {
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  if (field.num_points == 0) return std::unexpected(KernelError::NoPoints{});
  if (!field.has_distance_matrix) return std::unexpected(KernelError::NoDistanceMatrix{});
  const auto n = field.num_points;
  const auto needed = static_cast<std::uint32_t>(n * (n + 1) / 2);
  if (needed > field.matrix_size) return std::unexpected(KernelError::MatrixSizeMismatch{});
  // The table may hold distances of the previous coordinates, and the lookup would return them as
  // current if they were not marked unmeasured.
  if (kernel_caches_distances(field)) field.distance_cache.assign(needed, -1.0);
  return {};
}

// The minimiser's gradient once every list has added into it: fixed points
// zeroed, then scaled. Returns the scale factor.
std::expected<double, KernelError> kernel_finish_gradient(const ForceField& field, std::span<double> grad) {
  if (!field.contributions.empty()) {
    if (auto done = kernel_zero_fixed(field, grad); !done) return std::unexpected(done.error());
  }
  const std::size_t count = static_cast<std::size_t>(field.dimension) * field.num_points;
  // Lies below every absolute value, so the first entry replaces it; with no entries the function
  // returns 0.1.
  double largest = -1e8;
  for (std::size_t i = 0; i < count; ++i) {
    grad[i] *= 0.1;
    largest = std::max(largest, std::abs(grad[i]));
  }
  // Reached with the values already multiplied by 0.1, so a raw gradient whose largest entry is
  // about 100 or less gets no further scaling.
  if (largest <= 10.0) return 0.1;
  // Example: a raw largest entry of 3000 is now 300. The products 300 * 0.1 = 30 and 300 * 0.05 =
  // 15 exceed 10, 300 * 0.025 = 7.5 does not, so the entries are multiplied by 0.025 and end at
  // 7.5 or below. The value returned is 0.025, the factor of this second pass alone.
  double scale = 0.1;
  while (largest * scale > 10.0) scale *= 0.5;
  for (std::size_t i = 0; i < count; ++i) grad[i] *= scale;
  return scale;
}

}  // namespace

// The default for lists without a combined walk. The energy goes first, so a failure there returns
// before the gradient is touched, and distances it stored in the table can serve the gradient.
std::expected<double, KernelError> ForceFieldContribution::energy_and_gradient(const ForceFieldView& view,
                                                                              std::span<double> grad) const {
  auto total = energy(view);
  if (!total) return total;
  if (auto done = gradient(view, grad); !done) return std::unexpected(std::move(done.error()));
  return total;
}

// Reads the given coordinates and not the field's points; they must hold dimension values for each
// point, which is not tested here.
std::expected<double, KernelError> force_field_calc_energy_at(ForceField& field,
                                                              std::span<const double> coordinates) {
  if (auto started = kernel_start_evaluation(field); !started) return std::unexpected(started.error());
  if (field.contributions.empty()) return 0.0;
  return kernel_sum_energies(field, coordinates, nullptr);
}

// Overwrites grad but does not reset the distance table, so it relies on the table belonging to
// the same coordinates, as it does right after force_field_calc_energy_at with them.
std::expected<double, KernelError> force_field_calc_grad_at(ForceField& field,
                                                            std::span<const double> coordinates,
                                                            std::span<double> grad) {
  std::fill(grad.begin(), grad.end(), 0.0);
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  kernel_follow_geometry(field, coordinates);
  const ForceFieldView view = kernel_view(field, coordinates);
  for (const auto& contribution : field.contributions) {
    if (auto done = contribution->gradient(view, grad); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return kernel_finish_gradient(field, grad);
}

// Each list's energy and gradient one list after the other: the energies are
// summed in list order and the gradient receives the lists' terms in list
// order, as the two separate walks do; a list's gradient may read cache
// entries its own or an earlier list's energy filled, where the separate
// walks would have filled them in the energy walk, but from the same
// coordinates and so with the same values.
std::expected<EnergyAndGradient, KernelError> force_field_calc_energy_and_grad_at(
    ForceField& field, std::span<const double> coordinates, std::span<double> grad) {
  // Checks and table reset come before grad is cleared, so a refused field leaves the caller's
  // gradient unchanged.
  if (auto started = kernel_start_evaluation(field); !started) return std::unexpected(started.error());
  std::fill(grad.begin(), grad.end(), 0.0);
  kernel_follow_geometry(field, coordinates);
  const ForceFieldView view = kernel_view(field, coordinates);
  double total = 0.0;
  for (const auto& contribution : field.contributions) {
    auto energy = contribution->energy_and_gradient(view, grad);
    if (!energy) return std::unexpected(std::move(energy.error()));
    total += *energy;
  }
  auto scale = kernel_finish_gradient(field, grad);
  if (!scale) return std::unexpected(std::move(scale.error()));
  return EnergyAndGradient{total, *scale};
}

// Adds the unscaled gradient to whatever grad already holds, so the caller clears it beforehand.
// Like force_field_calc_energy it keeps the distances already in the table.
std::expected<void, KernelError> force_field_calc_grad(ForceField& field, std::span<double> grad,
                                                       bool zero_fixed_points) {
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  if (field.contributions.empty()) return {};
  std::vector<double> coordinates;
  if (auto done = kernel_gather_into(field, coordinates); !done) return done;
  kernel_follow_geometry(field, coordinates);
  const ForceFieldView view = kernel_view(field, coordinates);
  for (const auto& contribution : field.contributions) {
    if (auto done = contribution->gradient(view, grad); !done) return done;
  }
  if (zero_fixed_points) return kernel_zero_fixed(field, grad);
  return {};
}

std::expected<double, KernelError> force_field_distance_slow(const ForceFieldView& view,
                                                             std::uint32_t i, std::uint32_t j) {
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  if (i >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::I, i, view.num_points});
  }
  if (j >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::J, j, view.num_points});
  }
  // Ordering the pair makes (i, j) and (j, i) share one entry.
  const std::uint32_t lo = std::min(i, j);
  const std::uint32_t hi = std::max(i, j);
  const auto measured = [&] {
    const std::size_t dim = view.dimension;
    double sum = 0.0;
    for (std::size_t d = 0; d < dim; ++d) {
      const double delta = view.coordinates[lo * dim + d] - view.coordinates[hi * dim + d];
      sum += delta * delta;
    }
    return std::sqrt(sum);
  };
  if (view.distance_cache == nullptr) return measured();
  // Row hi of the packed triangle starts at hi * (hi + 1) / 2. The pair (3, 1) gives lo = 1, hi =
  // 3 and index 1 + 6 = 7.
  const std::uint32_t index = lo + hi * (hi + 1) / 2;
  if (index >= view.matrix_size || index >= view.distance_cache->size()) {
    return std::unexpected(KernelError::BadIndex{});
  }
  double& entry = (*view.distance_cache)[index];
  // Measured at the first request only; a stored 0, as for a point paired with itself, counts as
  // measured.
  if (entry < 0.0) entry = measured();
  return entry;
}

// Needed between moving the points and the evaluations that gather from them. A field too large
// for the table has an empty one, and nothing happens.
void force_field_reset_distances(ForceField& field) {
  std::fill(field.distance_cache.begin(), field.distance_cache.end(), -1.0);
}

std::expected<void, KernelError> force_field_finite_energy(double energy) {
  if (!std::isfinite(energy)) return std::unexpected(KernelError::NonFiniteEnergy{energy});
  return {};
}

std::expected<void, KernelError> force_field_finite_gradient(std::span<const double> grad,
                                                             std::uint32_t dimension) {
  const auto bad = std::ranges::find_if(grad, [](double value) { return !std::isfinite(value); });
  if (bad == grad.end()) return {};
  const auto index = static_cast<std::uint64_t>(bad - grad.begin());
  // Keeps the division below valid for a dimension of 0. In three dimensions a bad value at index
  // 7 is reported as point 2, coordinate 1.
  const std::uint64_t width = std::max<std::uint32_t>(dimension, 1);
  return std::unexpected(KernelError::NonFiniteGradient{static_cast<std::uint32_t>(index / width),
                                                        static_cast<std::uint32_t>(index % width), *bad});
}

std::expected<double, KernelError> force_field_calc_finite_energy(ForceField& field) {
  auto energy = force_field_calc_energy(field);
  if (!energy) return energy;
  if (auto finite = force_field_finite_energy(*energy); !finite) return std::unexpected(finite.error());
  return energy;
}

// The test runs on the finished gradient, so on a non-finite value grad has already been written.
// It also catches such values that were in grad before the call.
std::expected<void, KernelError> force_field_calc_finite_grad(ForceField& field, std::span<double> grad,
                                                              bool zero_fixed_points) {
  if (auto done = force_field_calc_grad(field, grad, zero_fixed_points); !done) return done;
  return force_field_finite_gradient(grad, field.dimension);
}

}  // namespace tarvex::forcefield

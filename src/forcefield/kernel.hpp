// The force-field kernel: a force field is a set of points whose coordinates
// live in storage owned by the caller, an ordered list of term lists
// (contributions), a list of fixed points and a cache of pair distances. It
// owns no chemistry: MMFF94, the constraints and every other force field are
// term lists over it.
//
// Order of use: build (points, dimension, contributions), initialise, then
// evaluate and minimise as often as needed; re-pointing at other coordinates
// repeats the initialisation. The distance cache describes one set of
// coordinates: it is reset at initialisation and at the start of every
// evaluation at caller coordinates and filled lazily by the terms, so a
// gradient follows an energy at the same coordinates.
//
// A force field and its cache serve one thread at a time; parallel work gives
// every worker its own copy (`clone_force_field`).
//
// The cache holds every pair of points, so it grows with the square of their
// number: a force field of more than `kDistanceCacheMaxPoints` points keeps
// no cache and computes each distance where a term asks for it (the same
// value, from the same sum of squares), so that energies and gradients of
// any size cost memory in proportion to their terms alone.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/kernel_errors.hpp"

namespace tarvex::forcefield {

// What every term list sees of a force field during one evaluation.
struct ForceFieldView {
  std::span<const double> coordinates;  // point k, coordinate d at k * dimension + d
  // Packed lower triangle, -1 = not computed; null for a field too large to
  // cache its distances.
  std::vector<double>* distance_cache = nullptr;
  std::uint32_t dimension = 3;
  std::uint32_t num_points = 0;
  std::uint32_t matrix_size = 0;
  bool initialized = true;
};

// One term list. Implementations own their term data and nothing of the
// force field; `gradient` adds its derivatives and never clears the array.
class ForceFieldContribution {
 public:
  virtual ~ForceFieldContribution() = default;
  [[nodiscard]] virtual std::expected<double, KernelError> energy(const ForceFieldView& view) const = 0;
  [[nodiscard]] virtual std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                                  std::span<double> grad) const = 0;
  [[nodiscard]] virtual std::unique_ptr<ForceFieldContribution> clone() const = 0;
  // The energy with the gradient added into `grad`, the values energy() and
  // then gradient() give. A list whose two passes share their work (the
  // distances of its pairs) overrides it to walk its terms once.
  [[nodiscard]] virtual std::expected<double, KernelError> energy_and_gradient(const ForceFieldView& view,
                                                                               std::span<double> grad) const;
  // Whether energy_and_gradient costs less than the two walks apart.
  [[nodiscard]] virtual bool shares_energy_and_gradient_walk() const { return false; }
  // Called by the kernel before every evaluation with the coordinates about
  // to be evaluated (point k, coordinate d at k * dimension + d): a list
  // whose terms depend on the geometry (the non-bonded pairs within a
  // cut-off) brings itself up to date here. Evaluating the same coordinates
  // again must find nothing to do.
  virtual void follow_geometry(std::span<const double> /*coordinates*/, std::uint32_t /*dimension*/) {}
};

// The largest force field that caches its pair distances (16 MB of cache).
inline constexpr std::uint32_t kDistanceCacheMaxPoints = 2048;

struct ForceField {
  // One pointer per point to at least `dimension` doubles of caller storage;
  // the minimiser writes its result back through them.
  std::vector<double*> points;
  std::uint32_t dimension = 3;
  std::vector<std::unique_ptr<ForceFieldContribution>> contributions;
  std::vector<std::uint32_t> fixed_points;
  std::vector<double> distance_cache;
  std::uint32_t num_points = 0;
  std::uint32_t matrix_size = 0;
  bool initialized = false;
  bool has_distance_matrix = false;
};

// Points over a contiguous array of x, y, z triples (3 * n values).
std::vector<double*> points_over(std::span<double> xyz);

// A copy of the force field with every contribution cloned; the points refer
// to the same storage.
ForceField clone_force_field(const ForceField& field);

// Appends the fixed points (no range check), sizes and resets the distance
// cache and marks the field initialised; no points gives `NoPoints`.
std::expected<ForceField, KernelError> force_field_initialize(
    ForceField field, std::span<const std::uint64_t> fixed_points = {});
// The same steps in place, for re-pointing a field at other coordinates.
std::expected<void, KernelError> force_field_initialize_in_place(
    ForceField& field, std::span<const std::uint64_t> fixed_points = {});

std::expected<std::vector<double>, KernelError> force_field_gather_positions(
    const ForceField& field);

// Total energy at the coordinates behind the points; the cache must already
// describe them. `per_contribution`, when given, receives each list's energy.
std::expected<double, KernelError> force_field_calc_energy(
    ForceField& field, std::vector<double>* per_contribution = nullptr);

// Total energy at caller coordinates (the minimiser's energy); resets the cache.
std::expected<double, KernelError> force_field_calc_energy_at(ForceField& field,
                                                              std::span<const double> coordinates);

// The minimiser's gradient at caller coordinates: cleared, summed, fixed
// points zeroed, then scaled by 0.1 and halved further while its largest
// component exceeds 10. Returns the scale factor.
std::expected<double, KernelError> force_field_calc_grad_at(ForceField& field,
                                                            std::span<const double> coordinates,
                                                            std::span<double> grad);

// The energy and the minimiser's gradient at caller coordinates in one walk
// over the term lists: force_field_calc_energy_at followed by
// force_field_calc_grad_at at the same coordinates, bit for bit, for a
// minimiser that wants the gradient of a trial point it expects to accept.
struct EnergyAndGradient {
  double energy = 0.0;
  double scale = 0.0;  // the gradient's scale factor
};
std::expected<EnergyAndGradient, KernelError> force_field_calc_energy_and_grad_at(
    ForceField& field, std::span<const double> coordinates, std::span<double> grad);

// The raw gradient at the coordinates behind the points, added into `grad`
// (the caller passes zeros); fixed points zeroed when asked.
std::expected<void, KernelError> force_field_calc_grad(ForceField& field, std::span<double> grad,
                                                       bool zero_fixed_points);

// An energy and a gradient handed out as results must be finite numbers,
// and finite coordinates far enough out overflow the terms (infinities of
// both signs then sum to NaN): NonFiniteEnergy, or NonFiniteGradient for
// the first component that is not finite (its point and component in a
// `dimension`-wide layout).
std::expected<void, KernelError> force_field_finite_energy(double energy);
std::expected<void, KernelError> force_field_finite_gradient(std::span<const double> grad,
                                                             std::uint32_t dimension = 3);

// force_field_calc_energy and force_field_calc_grad for results handed out.
std::expected<double, KernelError> force_field_calc_finite_energy(ForceField& field);
std::expected<void, KernelError> force_field_calc_finite_grad(ForceField& field, std::span<double> grad,
                                                              bool zero_fixed_points);

// The distance of two 3D points, summed x, y, z in that order (every
// distance of the cache is this sum, so the pair-by-pair and block roads
// store the same bits).
inline double point_distance(const double* a, const double* b) {
  double sum = 0.0;
  for (std::size_t d = 0; d < 3; ++d) {
    const double delta = a[d] - b[d];
    sum += delta * delta;
  }
  return std::sqrt(sum);
}

// The distance of points i and j through the cache: computed on the first
// lookup of the pair, read back afterwards (every term asks for its pairs, so
// the lookup itself is inline and the failures out of line).
std::expected<double, KernelError> force_field_distance_slow(const ForceFieldView& view,
                                                             std::uint32_t i, std::uint32_t j);

// Always inline: called out of line, the lookup returned its expected
// value through memory and cost the bonded terms several times the lookup.
[[gnu::always_inline]] inline std::expected<double, KernelError> force_field_distance(
    const ForceFieldView& view, std::uint32_t i, std::uint32_t j) {
  const std::uint32_t lo = i < j ? i : j;
  const std::uint32_t hi = i < j ? j : i;
  if (view.distance_cache == nullptr) {
    if (view.initialized && hi < view.num_points && view.dimension == 3 &&
        std::size_t{3} * hi + 2 < view.coordinates.size()) {
      return point_distance(&view.coordinates[std::size_t{3} * lo], &view.coordinates[std::size_t{3} * hi]);
    }
    return force_field_distance_slow(view, i, j);
  }
  const std::uint32_t index = lo + hi * (hi + 1) / 2;
  if (view.initialized && hi < view.num_points && index < view.matrix_size &&
      index < view.distance_cache->size()) {
    double& entry = (*view.distance_cache)[index];
    if (!(entry < 0.0)) return entry;
    // The first lookup of a pair after the coordinates moved: every
    // non-bonded pair comes here once per evaluation.
    if (view.dimension == 3 && std::size_t{3} * hi + 2 < view.coordinates.size()) {
      entry = point_distance(&view.coordinates[std::size_t{3} * lo],
                             &view.coordinates[std::size_t{3} * hi]);
      return entry;
    }
  }
  return force_field_distance_slow(view, i, j);
}

// Whether a term list whose largest point index is `largest` may read its
// distances through `force_field_distance_unchecked`: a 3D view whose cache
// and coordinates hold every pair of its points, and a gradient (when one
// is written) with a row per point. Lists that fail it take the checked
// road, with its errors.
inline bool force_field_pairs_unchecked(const ForceFieldView& view, std::uint32_t largest,
                                        std::size_t grad_size) {
  const std::uint64_t n = view.num_points;
  if (!view.initialized || view.dimension != 3 || n == 0 || largest >= n) return false;
  if (view.distance_cache == nullptr) return view.coordinates.size() >= 3 * n && grad_size >= 3 * n;
  // Past 65,535 points the packed index of the checked road wraps.
  if (n > 65535) return false;
  const std::uint64_t pairs = n * (n + 1) / 2;
  return view.matrix_size >= pairs && view.distance_cache->size() >= pairs &&
         view.coordinates.size() >= 3 * n && grad_size >= 3 * n;
}

// `force_field_distance` for points the caller has checked: the cached
// value when there is one, else the distance, stored for later lookups.
inline double force_field_distance_unchecked(const ForceFieldView& view, std::uint32_t i,
                                             std::uint32_t j) {
  const std::uint32_t lo = i < j ? i : j;
  const std::uint32_t hi = i < j ? j : i;
  if (view.distance_cache == nullptr) {
    return point_distance(&view.coordinates[std::size_t{3} * lo], &view.coordinates[std::size_t{3} * hi]);
  }
  double& entry = (*view.distance_cache)[lo + hi * (hi + 1) / 2];
  if (!(entry < 0.0)) return entry;
  entry = point_distance(&view.coordinates[std::size_t{3} * lo],
                         &view.coordinates[std::size_t{3} * hi]);
  return entry;
}

// Marks every cache entry as not computed (for callers that move the
// coordinates behind the points themselves).
void force_field_reset_distances(ForceField& field);

}  // namespace tarvex::forcefield

/*
 * Turns one seed into one conformer by trial: each iteration draws starting coordinates into the
 * caller's flat buffer, then minimises and checks them through row views, and the first failed
 * stage sends it back to a fresh draw. The iteration limit and basin threshold come from the
 * tracker the lanes share, while the generator and the metric-matrix scratch last for the whole
 * attempt, so a retry continues the random sequence instead of repeating it. False covers both an
 * exhausted limit and an attempt stopped early; errors leave at once.
 */
#include "conformers/embedding/attempt.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "base/interrupt.hpp"
#include "conformers/distance_geometry/dg_force_field.hpp"
#include "conformers/distance_geometry/geometry_checks.hpp"
#include "conformers/embedding/initial_coordinates.hpp"
#include "conformers/embedding/input_error.hpp"
#include "conformers/torsions/torsion_force_field.hpp"
#include "forcefield/minimizer.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::conformers {
namespace {

EmbeddingError force_field_error(DistanceGeometryError error) {
  return EmbeddingError(EmbeddingError::ForceField{std::move(error)});
}

// The chiral volumes after the first minimisation: a set fails when its
// volume lies on the wrong side of its bound and is not within 80 % of it.
std::expected<bool, EmbeddingError> chiral_volumes_hold(EmbedPoints points, std::size_t point_count,
                                                        const EmbeddingInputs& inputs) {
  for (const auto& set : inputs.chiral_sets) {
    auto volume = chiral_volume(set->idx1, set->idx2, set->idx3, set->idx4, points, point_count);
    if (!volume) return std::unexpected(force_field_error(std::move(volume.error())));
    const double v = *volume;
    const double lower = set->lower_volume_bound;
    const double upper = set->upper_volume_bound;
    // With a lower bound of 5, a volume of 4.5 holds (4.5 / 5 = 0.9), 3 fails (0.6) and -1 fails
    // on its sign. The next line mirrors this for a negative upper bound: against -5, -4.5 holds
    // and -3 fails. A set whose bounds include zero is not tested here.
    if (lower > 0.0 && v < lower && (std::signbit(v) || v / lower < 0.8)) return false;
    if (upper < 0.0 && v > upper && (!std::signbit(v) || v / upper < 0.8)) return false;
  }
  return true;
}

// Distance geometry against the bounds and the chiral volumes, with a light
// pull on the fourth dimension; accepted when the energy per atom is small.
std::expected<bool, EmbeddingError> first_minimization(EmbedPoints points, std::size_t point_count,
                                                       const EmbeddingInputs& inputs, const EmbedParams& params,
                                                       double basin_threshold, const forcefield::MinimizeStop& stop) {
  auto fixed = fixed_points_from_coord_map(params, point_count);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  DgForceFieldOptions options;
  options.fixed_points = *fixed;
  options.weight_chiral = 1.0;
  options.weight_fourth_dim = 0.1;
  options.basin_size_tolerance = basin_threshold;
  if (!fixed->empty()) {
    std::vector<std::uint8_t> flags(point_count, 0);
    for (const std::uint64_t point : *fixed) flags[point] = 1;
    options.fixed_point_flags = std::move(flags);
  }
  auto field = build_distance_geometry_force_field(inputs.bounds_matrix, points, inputs.chiral_sets, options);
  if (!field) return std::unexpected(force_field_error(std::move(field.error())));
  auto energy = forcefield::force_field_calc_energy(*field);
  if (!energy) return std::unexpected(force_field_error(DistanceGeometryError::Kernel{std::move(energy.error())}));
  // The minimiser's last evaluation is at the point it returns, so the
  // energy it reports is the one a fresh evaluation there would give.
  double final_energy = *energy;
  // A start already at or below 1e-5 skips the minimiser and is judged on that energy.
  if (*energy > 1e-5) {
    for (;;) {
      auto minimized = forcefield::force_field_minimize_bfgs(
          *field, 400, params.optimizer_force_tol, forcefield::NonFiniteStart::Minimize, stop);
      if (!minimized) {
        return std::unexpected(force_field_error(DistanceGeometryError::Kernel{std::move(minimized.error())}));
      }
      // Status 0 ends the loop, 2 gives up, and any other calls the minimiser again; the number of
      // rounds has no cap here. embed_points asks cut_short() before it counts a false result, so
      // a minimisation stopped by the deadline or an interrupt is not counted as cause 1.
      if (minimized->status == 2) return false;
      final_energy = minimized->energy;
      if (minimized->status == 0) break;
    }
  }
  // The limit scales with size: 40 points pass with an energy of 1.8 (0.045 each) and fail with
  // 2.4 (0.06).
  return final_energy / static_cast<double>(point_count) < 0.05;
}

// The generator of one attempt: private to it for a seed of 0 or more, the
// process-wide one (held for the whole attempt) for -1.
class AttemptRandom {
 public:
  // A negative seed locks the shared state and starts from it, so attempts without a fixed seed
  // run one at a time.
  explicit AttemptRandom(std::int32_t seed) {
    if (seed >= 0) {
      generator_.reseed(static_cast<std::uint32_t>(seed));
      return;
    }
    smiles::SharedRandomState& shared = smiles::shared_random_state();
    lock_.emplace(shared.lock);
    shared_ = &shared.state;
    generator_.reseed(*shared_);
  }
  // The destructor body runs before the members are destroyed, so the advanced state is written
  // back while lock_ is still held, and the next attempt continues the sequence from there.
  ~AttemptRandom() {
    if (shared_ != nullptr) *shared_ = generator_.state();
  }
  AttemptRandom(const AttemptRandom&) = delete;
  AttemptRandom& operator=(const AttemptRandom&) = delete;
  MinstdGenerator& generator() { return generator_; }

 private:
  MinstdGenerator generator_;
  std::optional<std::unique_lock<std::mutex>> lock_;
  std::uint32_t* shared_ = nullptr;
};

}  // namespace

void resolve_embed_limits(const EmbedParams& params, std::size_t point_count, EmbedFailureTracker& tracker) {
  // Lanes share the tracker, and call_once both keeps the first caller's values and makes them
  // visible to later ones, which read them without a lock. A request of 0 with 12 points gives 120
  // iterations; above 429496729 points the product no longer fits 32 bits and is capped.
  std::call_once(tracker.limits_once, [&] {
    const std::uint64_t tenfold = 10ULL * point_count;
    tracker.max_iterations = params.max_iterations != 0
                                 ? params.max_iterations
                                 : static_cast<std::uint32_t>(tenfold > 0xffffffffULL ? 0xffffffffULL : tenfold);
    tracker.basin_thresh = params.use_random_coords ? 1e8 : params.basin_thresh;
  });
}

std::expected<bool, EmbeddingError> embed_points(std::span<double> flat, std::size_t point_count,
                                                 std::size_t dimension, const EmbeddingInputs& inputs,
                                                 const EmbedParams& params, EmbedFailureTracker& tracker,
                                                 std::int32_t seed, const RunDeadline& deadline) {
  if (point_count >= (std::uint64_t{1} << 32)) {
    return std::unexpected(input_error("point count exceeds source unsigned range"));
  }
  resolve_embed_limits(params, point_count, tracker);
  const std::uint32_t limit = tracker.max_iterations;
  // A local copy, because the second pass raises the threshold for this attempt alone and must not
  // write to the tracker other lanes read.
  double basin = tracker.basin_thresh;
  // Zero arises only for zero points with no requested limit; other cases resolve to at least 1.
  if (limit == 0) return false;
  std::optional<double> box_side;
  if (params.use_random_coords) {
    auto side = random_box_side(params.box_size_mult);
    if (!side) return std::unexpected(std::move(side.error()));
    box_side = *side;
  }
  if (flat.size() < point_count * dimension) return std::unexpected(input_error("point dimension less than three"));
  const std::vector<std::span<double>> rows = point_rows(flat.first(point_count * dimension), dimension);
  const EmbedPoints points(rows);
  AttemptRandom random(seed);
  MetricMatrixScratch scratch;
  const MetricMatrixSettings metric{params.rand_neg_eig, params.num_zero_fail};
  const bool track = params.track_failures;
  const bool has_chiral = !inputs.chiral_sets.empty();
  const bool refine_torsions = params.use_exp_torsion_angle_prefs || params.use_basic_knowledge;
  // The numbers passed to fail are the values of EmbedFailureCause. An error from it, such as a
  // broken lock, ends the attempt instead of starting another iteration.
  const auto fail = [&](std::size_t counter) { return record_embed_failure(track, tracker, counter); };
  // Asked inside the minimisations too: for a few thousand atoms one of them
  // takes minutes. A stage cut short is no failure of the stage; the attempt
  // ends without a conformer.
  const auto cut_short = [&] { return interrupt_requested() || deadline_passed(deadline); };
  const forcefield::MinimizeStop stop = cut_short;

  // A large molecule whose random distances never give a metric matrix
  // (some atom always falls on the centroid) gets a second pass from random
  // boxes, as if it had asked for random coordinates: without it such a
  // molecule could never be embedded from its bounds.
  std::uint32_t start_failures = 0;
  for (int pass = 0; pass < 2; ++pass) {
  if (pass == 1) {
    // The second pass needs every iteration of the first to have failed at the start: with a limit
    // of 120, 119 such failures and one rejected minimisation end here. Iteration numbers begin at
    // 1 again, so the progress callback can see them twice.
    if (params.use_random_coords || start_failures < limit) break;
    auto side = random_box_side(params.box_size_mult);
    if (!side) return std::unexpected(std::move(side.error()));
    box_side = *side;
    basin = 1e8;
  }
  const bool random_start = box_side.has_value();
  for (std::uint32_t iteration = 1; iteration <= limit; ++iteration) {
    if (deadline_passed(deadline)) return false;
    if (params.progress_callback) params.progress_callback(iteration);
    // Asked after the callback so that an interrupt arriving while it ran stops the attempt before
    // new coordinates are drawn.
    if (interrupt_requested()) return false;

    if (box_side) {
      const CoordinateMap* map = params.coord_map && !params.coord_map->empty() ? &*params.coord_map : nullptr;
      auto drawn = random_box_coordinates(flat, point_count, dimension, *box_side, map, random.generator());
      if (!drawn) return std::unexpected(std::move(drawn.error()));
    } else {
      auto drawn = metric_matrix_coordinates(flat, point_count, dimension, inputs.bounds_matrix.values, metric,
                                             random.generator(), scratch);
      if (!drawn) return std::unexpected(std::move(drawn.error()));
      if (!*drawn) {
        ++start_failures;
        if (auto counted = fail(0); !counted) return std::unexpected(std::move(counted.error()));
        continue;
      }
    }
    if (interrupt_requested()) return false;

    auto minimized = first_minimization(points, point_count, inputs, params, basin, stop);
    if (!minimized) return std::unexpected(std::move(minimized.error()));
    // This comes before the result is read: a stage that was stopped returns false too and would
    // otherwise be counted as a failure. A good result is dropped as well once the deadline has
    // passed.
    if (cut_short()) return false;
    if (!*minimized) {
      if (auto counted = fail(1); !counted) return std::unexpected(std::move(counted.error()));
      continue;
    }
    auto centres = check_tetrahedral_centers(points, point_count, inputs.tetrahedral_centres);
    if (!centres) return std::unexpected(std::move(centres.error()));
    if (!*centres) {
      if (auto counted = fail(2); !counted) return std::unexpected(std::move(counted.error()));
      continue;
    }
    if (params.enforce_chirality && has_chiral) {
      auto volumes = chiral_volumes_hold(points, point_count, inputs);
      if (!volumes) return std::unexpected(std::move(volumes.error()));
      if (!*volumes) {
        if (auto counted = fail(3); !counted) return std::unexpected(std::move(counted.error()));
        continue;
      }
    }
    if (has_chiral || random_start) {
      if (interrupt_requested()) return false;
      auto squeezed = minimize_fourth_dimension(points, point_count, inputs, params, deadline, basin, stop);
      if (!squeezed) return std::unexpected(std::move(squeezed.error()));
      if (!*squeezed) {
        // A squeeze that comes back false after the deadline counts two causes, 11 and then 4; a
        // following iteration then stops at its deadline test.
        if (deadline_passed(deadline)) {
          if (auto counted = fail(11); !counted) return std::unexpected(std::move(counted.error()));
        }
        if (auto counted = fail(4); !counted) return std::unexpected(std::move(counted.error()));
        continue;
      }
    }
    if (refine_torsions) {
      if (interrupt_requested()) return false;
      auto refined =
          minimize_with_exp_torsions(points, point_count, inputs.bounds_matrix, &inputs.etkdg_details, params, stop);
      if (!refined) return std::unexpected(std::move(refined.error()));
      if (cut_short()) return false;
      if (!*refined) {
        if (auto counted = fail(5); !counted) return std::unexpected(std::move(counted.error()));
        continue;
      }
    }
    auto straight = check_linear_double_bonds(points, point_count, std::span<const LinearTriple>(inputs.linear_triples));
    if (!straight) return std::unexpected(std::move(straight.error()));
    if (!*straight) {
      if (auto counted = fail(8); !counted) return std::unexpected(std::move(counted.error()));
      continue;
    }
    if (params.enforce_chirality) {
      if (has_chiral) {
        // Causes 6 and 7 are not counted in this loop; the checks receive track and the tracker
        // themselves, so a false result here only moves on.
        auto final_checks = final_chiral_checks(points, point_count, inputs, track, tracker);
        if (!final_checks) return std::unexpected(std::move(final_checks.error()));
        if (!*final_checks) continue;
      }
      // enforce_chirality governs double-bond stereo too: with it off, neither this check nor the
      // chiral volume checks can reject the coordinates.
      if (!inputs.stereo_double_bonds.empty()) {
        auto stereo = check_double_bond_stereo(points, point_count, inputs.stereo_double_bonds);
        if (!stereo) return std::unexpected(std::move(stereo.error()));
        if (!*stereo) {
          if (auto counted = fail(9); !counted) return std::unexpected(std::move(counted.error()));
          continue;
        }
      }
    }
    return true;
  }
  }
  return false;
}

}  // namespace tarvex::conformers

/*
 * Checks the distance-geometry force field and the stage that squeezes out the fourth coordinate,
 * on a small chain of seven points whose bounds come from its own coordinates. Helpers turn that
 * reference into a bounds matrix, a chiral set and options, which the tests hand to the field
 * builder, the minimiser and the geometry checks. Each test owns its coordinates in a flat vector
 * and passes per-point spans into it, so a stage that moves points changes that vector, and the
 * vector must not grow while the spans are in use. Error texts are compared word for word.
 */
#include "conformers/distance_geometry/dg_force_field.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "conformers/distance_geometry/dg_terms.hpp"
#include "conformers/distance_geometry/dg_vector.hpp"
#include "conformers/distance_geometry/geometry_checks.hpp"
#include "forcefield/minimizer.hpp"

namespace tarvex::conformers {
namespace {

// Heavy atoms of (R)-2-chlorobutane-like chain around one stereo centre:
// centre 0 with neighbours 1 (Cl), 2, 3 (H position) and 4, then 5 on 2 and
// 6 on 5, in a staggered reference geometry (angstrom).
const std::vector<std::array<double, 3>> kDgReference = {
    {0.0, 0.0, 0.0},     {1.02, 1.02, 1.02},  {0.89, -0.89, -0.89}, {-0.63, 0.63, -0.63},
    {-0.89, -0.89, 0.89}, {2.33, -0.55, -1.18}, {3.17, -1.65, -1.83}};

// Bounds [d - 0.1, d + 0.1] up to 2.6 angstrom, [d - 0.4, d + 0.4] beyond.
DistanceBoundsMatrix dg_reference_bounds() {
  const std::uint64_t n = kDgReference.size();
  auto bounds = new_bounds_matrix(n);
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and does not compile
  // in a function that returns a value.
  EXPECT_TRUE(bounds.has_value());
  for (std::uint64_t i = 0; i < n; ++i) {
    for (std::uint64_t j = i + 1; j < n; ++j) {
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += std::pow(kDgReference[i][c] - kDgReference[j][c], 2);
      const double d = std::sqrt(d2);
      // Points 0 and 1 are 1.77 apart and get about [1.67, 1.87]; points 1 and 2 are 2.70 apart
      // and get about [2.30, 3.10]. TermSelection relies on these two widths, 0.2 and 0.8, to
      // separate near pairs from far ones.
      const double slack = d < 2.6 ? 0.1 : 0.4;
      bounds->set_lower(i, j, d - slack);
      bounds->set_upper(i, j, d + slack);
    }
  }
  return *bounds;
}

// Signed triple product of neighbours 1, 2 and 3 as seen from neighbour 4, about +9.8 for the
// reference. Exchanging two neighbours flips its sign, so the order has to match idx1 to idx4 of
// the chiral set.
double dg_reference_volume() {
  auto delta = [](int a) {
    return dgvec::sub(kDgReference[a], kDgReference[4]);
  };
  return dgvec::dot(delta(1), dgvec::cross(delta(2), delta(3)));
}

// A positive sign asks for a volume in [5, 100], which the reference meets; otherwise the range is
// the mirrored [-100, -5]. The result points to a const set, so a test that needs other indices
// copies it first.
std::shared_ptr<const ChiralSet> dg_reference_chiral_set(double sign) {
  auto set = std::make_shared<ChiralSet>();
  set->centre = 0;
  set->idx1 = 1;
  set->idx2 = 2;
  set->idx3 = 3;
  set->idx4 = 4;
  set->lower_volume_bound = sign > 0 ? 5.0 : -100.0;
  set->upper_volume_bound = sign > 0 ? 100.0 : -5.0;
  return set;
}

// Options with the given scalars and the listed fixed points and flags.
DgForceFieldOptions dg_options(double chiral, double fourth, double basin,
                               std::vector<std::uint64_t> fixed = {},
                               std::optional<std::vector<std::uint8_t>> flags = std::nullopt) {
  DgForceFieldOptions options;
  options.weight_chiral = chiral;
  options.weight_fourth_dim = fourth;
  options.basin_size_tolerance = basin;
  options.fixed_points = std::move(fixed);
  options.fixed_point_flags = std::move(flags);
  return options;
}

// Runs both handednesses against the same bounds. A mirror image has the same distances, so only
// the chiral term can decide which of the two forms a start ends in.
TEST(DgForceField, MinimisingFromRandomCoordinatesSatisfiesBoundsAndChirality) {
  // Makes sure the distances and the volume bound of 5 can be met together; otherwise no start
  // could succeed and the counts below would mean nothing.
  ASSERT_GT(std::abs(dg_reference_volume()), 5.0);
  EmbeddingInputs inputs;
  inputs.bounds_matrix = dg_reference_bounds();
  const std::uint64_t n = inputs.bounds_matrix.n;
  EmbedParams params;
  // One seeded generator feeds both signs in turn, so the runs repeat exactly, but an extra draw
  // anywhere shifts all starts after it.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (double sign : {1.0, -1.0}) {
    inputs.chiral_sets = {dg_reference_chiral_set(sign)};
    int satisfied = 0;
    for (int seed = 0; seed < 20; ++seed) {
      std::vector<double> flat(n * 4);
      for (double& value : flat) value = coordinate(rng);
      const std::vector<std::span<double>> points = point_rows(flat, 4);
      auto field = build_distance_geometry_force_field(
          inputs.bounds_matrix, points, inputs.chiral_sets,
          dg_options(1.0, 0.1, 5.0));
      ASSERT_TRUE(field.has_value()) << field.error().message();
      ASSERT_EQ(field->contributions.size(), 3u);  // distances, chirality, fourth dimension
      // Each pass goes on with the same field until a call reports status 0. The cap of 50 keeps a
      // start that never gets there from hanging the test; it is then judged by the geometry
      // checks like the others.
      for (int pass = 0; pass < 50; ++pass) {
        auto done = forcefield::force_field_minimize_bfgs(*field, 400, params.optimizer_force_tol);
        ASSERT_TRUE(done.has_value());
        if (done->status == 0) break;
      }
      auto collapsed = minimize_fourth_dimension(points, n, inputs, params, std::nullopt, 5.0);
      ASSERT_TRUE(collapsed.has_value()) << collapsed.error().message();
      EXPECT_TRUE(*collapsed);
      // From here on a poor geometry only clears ok and costs one of the 20 starts, while an error
      // result from a check still fails the test at once.
      bool ok = true;
      for (std::uint64_t i = 0; i < n; ++i) {
        ok = ok && std::abs(points[i][3]) < 0.05;
        for (std::uint64_t j = 0; j < i; ++j) {
          double d2 = 0.0;
          // Distances run over all four coordinates, as the field sees them. The bounds were set
          // with i < j and are read here with i > j, so the accessors have to treat a pair as
          // unordered.
          for (int c = 0; c < 4; ++c) d2 += std::pow(points[i][c] - points[j][c], 2);
          const double d = std::sqrt(d2);
          ok = ok && d > inputs.bounds_matrix.lower(i, j) - 0.05 &&
               d < inputs.bounds_matrix.upper(i, j) + 0.05;
        }
      }
      auto volume = chiral_volume(1, 2, 3, 4, points, n);
      ASSERT_TRUE(volume.has_value());
      // Multiplying by the sign lets one comparison serve both hands: with sign -1 a volume of -6
      // gives 6 and passes, +6 gives -6 and fails. The factor 0.8 allows a volume down to 4.0 in
      // size, since the penalty may leave a small violation.
      ok = ok && *volume * sign > 5.0 * 0.8;
      EmbedFailureTracker tracker;
      auto final_checks = final_chiral_checks(points, n, inputs, false, tracker);
      ASSERT_TRUE(final_checks.has_value());
      ok = ok && *final_checks;
      satisfied += ok ? 1 : 0;
    }
    // Distance geometry may end in a local minimum now and then (the
    // embedding retries those); nearly every start must succeed.
    EXPECT_GE(satisfied, 18) << "chirality sign " << sign;
  }
}

TEST(DgForceField, ConstructionRefusesMalformedInput) {
  const DistanceBoundsMatrix bounds = dg_reference_bounds();
  std::vector<double> flat(7 * 3, 0.5);
  std::vector<std::span<double>> points = point_rows(flat, 3);
  const std::vector<std::shared_ptr<const ChiralSet>> no_sets;
  // Reduces a construction to one string, the error message or "built", so that each bad input
  // below differs from a good one in a single respect.
  auto text = [&](const std::vector<std::span<double>>& p, const DgForceFieldOptions& options,
                  std::span<const std::shared_ptr<const ChiralSet>> sets) {
    auto field = build_distance_geometry_force_field(bounds, p, sets, options);
    return field ? std::string("built") : field.error().message();
  };
  // Six rows against a bounds matrix for seven points.
  EXPECT_EQ(text({points.begin(), points.end() - 1}, {}, no_sets), "Wrong size metric matrix");
  auto mixed = points;
  std::vector<double> longer(4, 0.0);
  // Row 3 becomes a span over four values while the others have three. The span does not own them,
  // so longer has to outlive the calls that use mixed.
  mixed[3] = longer;
  EXPECT_EQ(text(mixed, {}, no_sets), "inconsistent point dimension");
  // Rows that agree with each other are still refused when they have two coordinates.
  std::vector<double> flat2(7 * 2, 0.0);
  EXPECT_EQ(text(point_rows(flat2, 2), {}, no_sets), "inconsistent point dimension");
  // Valid indices are 0 to 6, so 7 is the first one past the end; the next case takes an index far
  // outside the range, built as a 64-bit value because it does not fit a signed 32-bit int.
  EXPECT_EQ(text(points, dg_options(1.0, 0.1, 5.0, {7}), no_sets), "bad fixed point index");
  EXPECT_EQ(text(points, dg_options(1.0, 0.1, 5.0, {std::uint64_t{1} << 31}), no_sets),
            "bad fixed point index");
  // The flags need one entry per point: six for seven points is an error even though the list of
  // fixed points is empty.
  EXPECT_EQ(text(points, dg_options(1.0, 0.1, 5.0, {}, std::vector<std::uint8_t>(6, 0)), no_sets),
            "bad fixed point bitset");
  // Copies the shared set, which is const behind its pointer, and moves only idx3 out of range.
  auto outside = std::make_shared<ChiralSet>(*dg_reference_chiral_set(1.0));
  outside->idx3 = 9;
  const std::vector<std::shared_ptr<const ChiralSet>> bad_sets = {outside};
  EXPECT_EQ(text(points, {}, bad_sets), "chiral point index out of range");
  // Chiral terms not wanted: their indices are not looked at.
  EXPECT_EQ(text(points, dg_options(1e-9, 0.1, 5.0), bad_sets), "built");
  // With zero points the row count matches the matrix, so the size check lets this through and a
  // different error has to stop it.
  const DistanceBoundsMatrix none = *new_bounds_matrix(0);
  EXPECT_EQ(build_distance_geometry_force_field(none, {}, no_sets, {}).error().message(), "bad vector");
}

TEST(DgForceField, TermSelection) {
  const DistanceBoundsMatrix bounds = dg_reference_bounds();
  std::vector<double> flat(7 * 3, 0.0);
  const auto points = point_rows(flat, 3);
  const std::vector<std::shared_ptr<const ChiralSet>> sets = {dg_reference_chiral_set(1.0)};
  // Finds each kind of contribution by its dynamic type. A count of 0 stands both for a
  // contribution that is absent and for one without terms, so the expectations hold whichever way
  // the builder leaves it out.
  auto count_terms = [&](const DgForceFieldOptions& options) {
    auto field = build_distance_geometry_force_field(bounds, points, sets, options);
    EXPECT_TRUE(field.has_value());
    std::array<std::size_t, 3> counts{};
    for (const auto& c : field->contributions) {
      if (auto* d = dynamic_cast<const DistanceViolationContribution*>(c.get())) counts[0] = d->terms.size();
      if (auto* x = dynamic_cast<const ChiralViolationContribution*>(c.get())) counts[1] = x->terms.size();
      if (auto* f = dynamic_cast<const FourthDimensionContribution*>(c.get())) counts[2] = f->terms.size();
    }
    return counts;
  };
  // Three-dimensional points get no fourth-dimension terms.
  EXPECT_EQ(count_terms(dg_options(1.0, 1.0, 5.0)), (std::array<std::size_t, 3>{21, 1, 0}));
  // Every pair wider than the basin: no distance terms at all.
  EXPECT_EQ(count_terms(dg_options(1.0, 0.1, 0.1)), (std::array<std::size_t, 3>{0, 1, 0}));
  // Only the near pairs (bounds 0.2 apart) get a term.
  const auto near = count_terms(dg_options(1.0, 0.1, 0.25));
  // The count is kept between the two extremes, not fixed: pair 0-1 (width 0.2) is under the
  // tolerance of 0.25 and stays, pair 1-2 (width 0.8) is over it and goes.
  EXPECT_GT(near[0], 0u);
  EXPECT_LT(near[0], 21u);
  // Two flagged fixed points keep their distance: no term for that pair.
  std::vector<std::uint8_t> flags(7, 0);
  // Points 1 and 5 are named in the list and marked in the flags. Seven points make 21 pairs, and
  // dropping pair 1-5 leaves 20.
  flags[1] = flags[5] = 1;
  EXPECT_EQ(count_terms(dg_options(1.0, 0.1, 5.0, {1, 5}, flags))[0], 20u);
}

TEST(DgForceField, FourthDimensionStageShortcutsAndDeadline) {
  EmbeddingInputs inputs;
  inputs.bounds_matrix = dg_reference_bounds();
  const std::uint64_t n = inputs.bounds_matrix.n;
  EmbedParams params;
  // The reference geometry itself (fourth coordinate 0) has no energy: no minimisation.
  std::vector<double> flat;
  // The vector has to be complete before point_rows is called, because growing it later could
  // reallocate it and leave the spans dangling.
  for (const auto& p : kDgReference) flat.insert(flat.end(), {p[0], p[1], p[2], 0.0});
  auto points = point_rows(flat, 4);
  const std::vector<double> before = flat;
  auto passed = minimize_fourth_dimension(points, n, inputs, params, std::nullopt, 5.0);
  ASSERT_TRUE(passed.has_value());
  EXPECT_TRUE(*passed);
  // Exact equality, since a stage that skips the minimisation must not touch a single coordinate.
  EXPECT_EQ(flat, before);
  // A deadline already passed: false, and the points have not moved.
  for (std::size_t p = 0; p < n; ++p) flat[4 * p + 3] = 0.5;
  // Lifting all points by the same 0.5 leaves every distance as it was, so only the
  // fourth-coordinate penalty gives the stage something to remove.
  const std::vector<double> lifted = flat;
  auto late = minimize_fourth_dimension(points, n, inputs, params,
                                        std::chrono::steady_clock::now() - std::chrono::seconds(1), 5.0);
  ASSERT_TRUE(late.has_value());
  // Running out of time is reported as a value of false, not as an error, so callers can tell it
  // from bad input.
  EXPECT_FALSE(*late);
  EXPECT_EQ(flat, lifted);
  // Without one the fourth coordinate collapses.
  auto collapsed = minimize_fourth_dimension(points, n, inputs, params, std::nullopt, 5.0);
  ASSERT_TRUE(collapsed.has_value());
  EXPECT_TRUE(*collapsed);
  for (std::size_t p = 0; p < n; ++p) EXPECT_LT(std::abs(flat[4 * p + 3]), 0.05);

  // Coordinate-map atoms are fixed only with random starting coordinates.
  params.coord_map = CoordinateMap{{4, {}}, {1, {}}};
  EXPECT_TRUE(fixed_points_from_coord_map(params, n)->empty());
  params.use_random_coords = true;
  // The map lists 4 before 1, yet the indices are expected in ascending order.
  EXPECT_EQ(*fixed_points_from_coord_map(params, n), (std::vector<std::uint64_t>{1, 4}));
  params.coord_map = CoordinateMap{{-1, {}}};
  EXPECT_EQ(fixed_points_from_coord_map(params, n).error().message(), "negative coordinate map index");
  params.coord_map = CoordinateMap{{7, {}}};
  EXPECT_EQ(fixed_points_from_coord_map(params, n).error().message(),
            "coordinate map index out of range");
  // The stage has to pass the index error on; turning it into false would make bad input look like
  // an attempt worth retrying.
  auto stage = minimize_fourth_dimension(points, n, inputs, params, std::nullopt, 5.0);
  EXPECT_EQ(stage.error().message(), "coordinate map index out of range");
}

// Renumbers the atoms at random and expects the same energy, and a gradient renumbered in the same
// way. This catches terms that mix up indices or depend on which atom of a pair comes first.
TEST(DgForceField, EnergyAndGradientFollowTheAtomOrder) {
  const DistanceBoundsMatrix bounds = dg_reference_bounds();
  const std::uint64_t n = bounds.n;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  std::vector<double> flat(n * 4);
  for (double& value : flat) value = coordinate(rng);
  const std::vector<std::shared_ptr<const ChiralSet>> sets = {dg_reference_chiral_set(1.0)};
  auto evaluate = [](const DistanceBoundsMatrix& b, std::vector<double>& x,
                     const std::vector<std::shared_ptr<const ChiralSet>>& s) {
    const auto points = point_rows(x, 4);
    auto field = build_distance_geometry_force_field(b, points, s, dg_options(1.0, 0.1, 5.0));
    EXPECT_TRUE(field.has_value());
    std::vector<double> grad(x.size(), 0.0);
    EXPECT_TRUE(forcefield::force_field_calc_grad(*field, grad, false).has_value());
    return std::pair{*forcefield::force_field_calc_energy(*field), grad};
  };
  const auto [energy, grad] = evaluate(bounds, flat, sets);
  // Guards against comparing two zeros, and makes the relative tolerance used below meaningful.
  ASSERT_GT(energy, 1.0);
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);  // atom i becomes order[i]
    DistanceBoundsMatrix moved = *new_bounds_matrix(n);
    std::vector<double> moved_flat(flat.size());
    for (std::uint64_t i = 0; i < n; ++i) {
      // With order[0] = 3, atom 0's values move from flat[0..3] to moved_flat[12..15].
      for (int c = 0; c < 4; ++c) moved_flat[4 * order[i] + c] = flat[4 * i + c];
      for (std::uint64_t j = i + 1; j < n; ++j) {
        // order[i] may be larger than order[j], so this also uses the setters with the pair
        // reversed.
        moved.set_lower(order[i], order[j], bounds.lower(i, j));
        moved.set_upper(order[i], order[j], bounds.upper(i, j));
      }
    }
    auto set = std::make_shared<ChiralSet>(*sets[0]);
    // Each slot is mapped by itself and keeps its role. Sorting the four neighbours instead could
    // flip the sign of the volume and change the energy.
    set->centre = order[set->centre];
    set->idx1 = order[set->idx1];
    set->idx2 = order[set->idx2];
    set->idx3 = order[set->idx3];
    set->idx4 = order[set->idx4];
    const auto [moved_energy, moved_grad] = evaluate(moved, moved_flat, {set});
    // Renumbering changes the order of summation and with it the rounding, so the energies agree
    // closely but not bit for bit.
    EXPECT_NEAR(moved_energy, energy, 1e-10 * energy);
    for (std::uint64_t i = 0; i < n; ++i) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(moved_grad[4 * order[i] + c], grad[4 * i + c], 1e-9);
    }
  }
}

// An ordered comparison with NaN is false, so a loop waiting for the energy to fall below a limit
// could run forever. No deadline is given here, so the stage has to notice by itself.
TEST(DgForceField, NonFiniteCoordinatesEndTheStageInsteadOfLooping) {
  EmbeddingInputs inputs;
  inputs.bounds_matrix = dg_reference_bounds();
  inputs.chiral_sets = {dg_reference_chiral_set(1.0)};
  const std::uint64_t n = inputs.bounds_matrix.n;
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::vector<double> flat(n * 4, 0.5);
    for (std::size_t k = 0; k < flat.size(); ++k) flat[k] = 0.3 * static_cast<double>(k % 7);
    // Entry 5 is the second coordinate of point 1; one bad value is enough to spoil the whole
    // energy.
    flat[5] = bad;
    const auto points = point_rows(flat, 4);
    auto stage = minimize_fourth_dimension(points, n, inputs, EmbedParams{}, std::nullopt, 5.0);
    ASSERT_TRUE(stage.has_value());
    EXPECT_FALSE(*stage);
    EmbedFailureTracker tracker;
    // Only the absence of an error is required here; whether the checks accept the geometry is
    // left open.
    EXPECT_TRUE(final_chiral_checks(points, n, inputs, false, tracker).has_value());
  }
}

TEST(DgForceField, ErrorTexts) {
  using forcefield::KernelError;
  using forcefield::TorsionArgument;
  const std::vector<std::pair<DistanceGeometryError, std::string>> cases = {
      {DistanceGeometryError::Message{"bad fixed point bitset"}, "bad fixed point bitset"},
      {DistanceGeometryError::Kernel{KernelError::BadBounds{}}, "BadBounds"},
      {DistanceGeometryError::IndexOutOfRange{TorsionArgument::First, 7, 5},
       "IndexOutOfRange { argument: First, index: 7, upper_bound: 5 }"},
      {DistanceGeometryError::IndexOverflow{-3}, "index -3 exceeds the source unsigned index range"},
  };
  // A message passes through unchanged, a kernel error shows its variant name, and an index error
  // also shows its numbers.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  const errors::EmbeddingError wrapped =
      errors::EmbeddingError::ForceField{DistanceGeometryError::Kernel{KernelError::NoPoints{}}};
  // The outer error adds no prefix of its own, even with two layers around the kernel error.
  EXPECT_EQ(wrapped.message(), "NoPoints");
}

}  // namespace
}  // namespace tarvex::conformers

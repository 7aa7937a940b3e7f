#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

std::unique_ptr<DistanceConstraintTerms> distance_terms(std::vector<DistanceConstraint> records) {
  auto terms = std::make_unique<DistanceConstraintTerms>();
  terms->constraints = std::move(records);
  return terms;
}

std::unique_ptr<AngleConstraintTerms> angle_terms(std::vector<AngleConstraint> records) {
  auto terms = std::make_unique<AngleConstraintTerms>();
  terms->constraints = std::move(records);
  return terms;
}

TEST(ForceFieldConstraints, DistanceEnergies) {
  const struct {
    double separation;
    DistanceConstraint record;
    double energy;
  } cases[] = {
      {2.0, {1.5, 2.5, 2.0, 0, 1}, 0.0},    // inside
      {1.0, {1.5, 2.5, 2.0, 0, 1}, 0.25},   // 0.5 below, k 2
      {3.0, {1.5, 2.5, 4.0, 1, 0}, 0.5},    // 0.5 above, k 4
      {1.2, {1.0, 1.0, 10.0, 0, 1}, 0.2},   // equal bounds: a spring
      {0.0, {1.5, 2.5, 2.0, 0, 1}, 2.25},   // coincident points
  };
  for (const auto& c : cases) {
    std::vector<double> xyz{0, 0, 0, c.separation, 0, 0};
    ForceField field = testing::field_over(xyz, distance_terms({c.record}));
    EXPECT_NEAR(*force_field_calc_energy_at(field, xyz), c.energy, 1e-12) << c.separation;
  }
  std::vector<double> xyz{0, 0, 0, 0, 0, 0};
  ForceField coincident = testing::field_over(xyz, distance_terms({{1.5, 2.5, 2.0, 0, 1}}));
  std::vector<double> grad(6, 0.0);
  ASSERT_TRUE(force_field_calc_energy_at(coincident, xyz).has_value());
  ASSERT_TRUE(force_field_calc_grad(coincident, grad, false).has_value());
  EXPECT_EQ(grad, std::vector<double>(6, 0.0));
}

TEST(ForceFieldConstraints, OutOfRangePointsAreTypedErrors) {
  std::vector<double> xyz(15, 0.0);
  ForceField first = testing::field_over(xyz, distance_terms({{1, 2, 1, 5, 0}}));
  EXPECT_EQ(force_field_calc_energy_at(first, xyz).error().message(),
            "IndexOutOfRange { argument: I, index: 5, upper_bound: 5 }");
  ForceField second = testing::field_over(xyz, distance_terms({{1, 2, 1, 0, 5}}));
  std::vector<double> grad(15, 0.0);
  EXPECT_EQ(force_field_calc_grad(second, grad, false).error().message(),
            "IndexOutOfRange { argument: J, index: 5, upper_bound: 5 }");
  ForceField angle = testing::field_over(xyz, angle_terms({{90, 100, 1, 0, 1, 9}}));
  EXPECT_EQ(force_field_calc_energy_at(angle, xyz).error().message(),
            "AngleIndexOutOfRange { argument: Third, index: 9, upper_bound: 5 }");
}

// A record for every pair of `points` points, in pair order and either
// order of its two points: lower bound uniform in [0.5, 3), width uniform
// in [0, max_width), force constant growing with the second point.
std::vector<DistanceConstraint> random_pair_records(std::uint32_t points, double max_width, std::mt19937& rng) {
  std::uniform_real_distribution<double> low(0.5, 3.0);
  std::uniform_real_distribution<double> width(0.0, max_width);
  std::vector<DistanceConstraint> records;
  for (std::uint32_t i = 1; i < points; ++i) {
    for (std::uint32_t j = 0; j < i; ++j) {
      const double lower = low(rng);
      records.push_back({lower, lower + width(rng), 1.0 + 0.1 * j, (i + j) % 2 == 0 ? i : j, (i + j) % 2 == 0 ? j : i});
    }
  }
  return records;
}

// A record for every pair of 40 points, more than one block of the
// evaluation holds, a mix inside and outside their ranges, against one
// plain loop over the records; a bad record in a later block is refused
// as the first bad record.
TEST(ForceFieldConstraints, EveryPairAgreesWithOneLoopOverTheRecords) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  constexpr std::uint32_t kPoints = 40;
  std::vector<DistanceConstraint> records = random_pair_records(kPoints, 2.5, rng);
  std::vector<double> xyz(3 * kPoints);
  for (double& value : xyz) value = coordinate(rng);
  double energy = 0.0;
  std::vector<double> expected(xyz.size(), 0.0);
  std::size_t outside = 0;
  for (const DistanceConstraint& r : records) {
    const double d = std::hypot(xyz[3 * r.atom1] - xyz[3 * r.atom2], xyz[3 * r.atom1 + 1] - xyz[3 * r.atom2 + 1],
                                xyz[3 * r.atom1 + 2] - xyz[3 * r.atom2 + 2]);
    const double bound = d < r.min_distance ? r.min_distance : d > r.max_distance ? r.max_distance : d;
    if (bound == d) continue;
    ++outside;
    energy += 0.5 * r.force_constant * (d - bound) * (d - bound);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double amount = r.force_constant * (d - bound) / d * (xyz[3 * r.atom1 + axis] - xyz[3 * r.atom2 + axis]);
      expected[3 * r.atom1 + axis] += amount;
      expected[3 * r.atom2 + axis] -= amount;
    }
  }
  ASSERT_GT(outside, 100u);
  ASSERT_LT(outside, records.size() - 100);
  ForceField field = testing::field_over(xyz, distance_terms(records));
  EXPECT_NEAR(*force_field_calc_energy_at(field, xyz), energy, 1e-12 * energy);
  std::vector<double> grad(xyz.size(), 0.0);
  ASSERT_TRUE(force_field_calc_grad(field, grad, false).has_value());
  for (std::size_t k = 0; k < xyz.size(); ++k) EXPECT_NEAR(grad[k], expected[k], 1e-10 * (1.0 + std::abs(expected[k]))) << k;

  records.push_back({1, 2, 1, 0, kPoints + 1});
  records.push_back({1, 2, 1, kPoints + 2, 0});
  ForceField bad = testing::field_over(xyz, distance_terms(records));
  EXPECT_EQ(force_field_calc_energy_at(bad, xyz).error().message(),
            "IndexOutOfRange { argument: J, index: 41, upper_bound: 40 }");
}

// The start of a walk: a record for every pair of 30 points and the points
// at random, with the draws that move them.
struct WalkStart {
  static constexpr std::uint32_t kPoints = 30;
  std::mt19937 rng;
  std::uniform_real_distribution<double> coordinate{-2.5, 2.5};
  std::normal_distribution<double> nudge{0.0, 0.03};
  std::vector<DistanceConstraint> records;
  std::vector<double> xyz;
  explicit WalkStart(std::uint32_t seed) : rng(seed) {
    records = random_pair_records(kPoints, 2.0, rng);
    xyz.resize(3 * kPoints);
    for (double& value : xyz) value = coordinate(rng);
  }
};

// One record list evaluated along a walk of small and large moves (and a
// NaN point) gives, at every step, exactly the energy and gradient of a
// fresh copy of the list that has never been evaluated: the records noted
// near their bounds stand in for the full list only while that is exact.
TEST(ForceFieldConstraints, EvaluationsAlongAWalkEqualFreshOnes) {
  WalkStart start(7);
  auto& [rng, coordinate, nudge, records, xyz] = start;
  ForceField walked = testing::field_over(xyz, distance_terms(records));
  std::size_t changes = 0;
  std::size_t previous_outside = 0;
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE(step);
    if (step % 40 == 39) {
      for (double& value : xyz) value = coordinate(rng);  // a jump far past the skin
    } else {
      for (double& value : xyz) value += nudge(rng);
    }
    if (step == 60) xyz[4] = std::nan("");
    if (step == 61) xyz[4] = 0.5;
    ForceField fresh = testing::field_over(xyz, distance_terms(records));
    const auto walked_energy = force_field_calc_energy_at(walked, xyz);
    const auto fresh_energy = force_field_calc_energy_at(fresh, xyz);
    ASSERT_TRUE(walked_energy && fresh_energy);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*walked_energy), std::bit_cast<std::uint64_t>(*fresh_energy));
    std::vector<double> walked_grad(xyz.size(), 0.0);
    std::vector<double> fresh_grad(xyz.size(), 0.0);
    ASSERT_TRUE(force_field_calc_grad_at(walked, xyz, walked_grad).has_value());
    ASSERT_TRUE(force_field_calc_grad_at(fresh, xyz, fresh_grad).has_value());
    for (std::size_t k = 0; k < xyz.size(); ++k) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(walked_grad[k]), std::bit_cast<std::uint64_t>(fresh_grad[k])) << k;
    }
    // The walk keeps moving records across their bounds.
    std::size_t outside = 0;
    for (const DistanceConstraint& r : records) {
      const double d = std::hypot(xyz[3 * r.atom1] - xyz[3 * r.atom2], xyz[3 * r.atom1 + 1] - xyz[3 * r.atom2 + 1],
                                  xyz[3 * r.atom1 + 2] - xyz[3 * r.atom2 + 2]);
      outside += d < r.min_distance || d > r.max_distance ? 1 : 0;
    }
    changes += outside != previous_outside ? 1 : 0;
    previous_outside = outside;
  }
  EXPECT_GT(changes, 60u);
}

// Along a walk, one evaluation of energy and gradient together gives the
// bits of the two evaluations apart on a fresh field (a list that reads the
// distance cache beside the records included), and an energy at a trial
// point that moves a few points past the note's skin, or far past it, gives
// a fresh field's energy there.
TEST(ForceFieldConstraints, JointEvaluationsAndTrialsPastTheSkinEqualFreshOnes) {
  WalkStart start(23);
  auto& [rng, coordinate, nudge, records, xyz] = start;
  constexpr std::uint32_t kPoints = WalkStart::kPoints;
  const auto springs = [] {
    auto terms = std::make_unique<testing::SpringTerms>();
    terms->springs = {{0, 1, 1.5, 2.0}, {3, 7, 2.5, 1.0}, {12, 29, 0.8, 3.0}};
    return terms;
  };
  const auto make_field = [&](std::vector<double>& at) {
    ForceField field = testing::field_over(at, distance_terms(records));
    field.contributions.push_back(springs());
    return field;
  };
  ForceField walked = make_field(xyz);
  const double moves[] = {0.4, 0.7, 1.4, 3.0};
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE(step);
    for (double& value : xyz) value += nudge(rng);
    ForceField fresh = make_field(xyz);
    std::vector<double> joint_grad(xyz.size(), 0.0);
    std::vector<double> fresh_grad(xyz.size(), 0.0);
    const auto joint = force_field_calc_energy_and_grad_at(walked, xyz, joint_grad);
    const auto fresh_energy = force_field_calc_energy_at(fresh, xyz);
    const auto fresh_scale = force_field_calc_grad_at(fresh, xyz, fresh_grad);
    ASSERT_TRUE(joint && fresh_energy && fresh_scale);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(joint->energy), std::bit_cast<std::uint64_t>(*fresh_energy));
    EXPECT_EQ(joint->scale, *fresh_scale);
    for (std::size_t k = 0; k < xyz.size(); ++k) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(joint_grad[k]), std::bit_cast<std::uint64_t>(fresh_grad[k])) << k;
    }
    // A trial that carries a few points along one axis.
    std::vector<double> trial = xyz;
    const double move = moves[step % 4];
    for (std::uint32_t point = step % 5; point < kPoints; point += 7) trial[3 * point + step % 3] += move;
    ForceField fresh_trial = make_field(trial);
    const auto walked_trial = force_field_calc_energy_at(walked, trial);
    const auto fresh_trial_energy = force_field_calc_energy_at(fresh_trial, trial);
    ASSERT_TRUE(walked_trial && fresh_trial_energy);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*walked_trial), std::bit_cast<std::uint64_t>(*fresh_trial_energy));
  }
}

TEST(ForceFieldConstraints, AngleEnergies) {
  // A right angle at point 1.
  std::vector<double> xyz{1, 0, 0, 0, 0, 0, 0, 1, 0};
  const struct {
    AngleConstraint record;
    double energy;
  } cases[] = {
      {{80, 95, 1.0, 0, 1, 2}, 0.0},
      {{60, 80, 1.0, 0, 1, 2}, 100.0},  // 10 degrees above
      {{100, 120, 0.5, 2, 1, 0}, 50.0},  // 10 degrees below
  };
  for (const auto& c : cases) {
    ForceField field = testing::field_over(xyz, angle_terms({c.record}));
    EXPECT_NEAR(*force_field_calc_energy_at(field, xyz), c.energy, 1e-9);
  }
  std::vector<double> coincident{0, 0, 0, 0, 0, 0, 0, 1, 0};
  ForceField degenerate = testing::field_over(coincident, angle_terms({{100, 120, 1.0, 0, 1, 2}}));
  EXPECT_TRUE(std::isfinite(*force_field_calc_energy_at(degenerate, coincident)));
}

TEST(ForceFieldConstraints, GradientsMatchFiniteDifferences) {
  std::vector<double> xyz{0.1, -0.2, 0.3, 1.4, 0.5, -0.1, 0.2, 1.7, 0.9, -1.1, 0.4, 0.6};
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(
      distance_terms({{0.5, 0.9, 3.0, 0, 1}, {2.5, 3.0, 1.5, 2, 3}, {1.0, 1.0, 7.0, 1, 2}}));
  field.contributions.push_back(
      angle_terms({{30, 40, 0.02, 0, 1, 2}, {150, 170, 0.05, 3, 0, 2}, {0, 180, 1.0, 1, 3, 2}}));
  auto ready = force_field_initialize(std::move(field));
  ASSERT_TRUE(ready.has_value());
  testing::expect_gradient_matches_differences(*ready);
}

TEST(ForceFieldConstraints, MinimisationSatisfiesTheRestraints) {
  std::vector<double> xyz{0, 0, 0, 3.0, 0.2, 0, 0.3, 2.5, 0.1};
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(distance_terms({{1.0, 1.2, 50.0, 0, 1}, {1.0, 1.2, 50.0, 0, 2}}));
  field.contributions.push_back(angle_terms({{104.0, 106.0, 0.5, 1, 0, 2}}));
  auto ready = force_field_initialize(std::move(field));
  ASSERT_TRUE(ready.has_value());
  auto result = force_field_minimize_bfgs(*ready, 1000, 1e-8);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_LT(*force_field_calc_energy_at(*ready, xyz), 1e-6);
  auto length = [&](std::size_t a, std::size_t b) {
    return std::hypot(xyz[3 * a] - xyz[3 * b], xyz[3 * a + 1] - xyz[3 * b + 1],
                      xyz[3 * a + 2] - xyz[3 * b + 2]);
  };
  for (std::size_t outer : {1u, 2u}) {
    EXPECT_GE(length(0, outer), 1.0 - 1e-3);
    EXPECT_LE(length(0, outer), 1.2 + 1e-3);
  }
  const double cosine = ((xyz[3] - xyz[0]) * (xyz[6] - xyz[0]) + (xyz[4] - xyz[1]) * (xyz[7] - xyz[1]) +
                         (xyz[5] - xyz[2]) * (xyz[8] - xyz[2])) /
                        (length(0, 1) * length(0, 2));
  const double degrees = std::acos(cosine) * 180.0 / std::numbers::pi;
  EXPECT_GE(degrees, 104.0 - 0.05);
  EXPECT_LE(degrees, 106.0 + 0.05);
}

}  // namespace
}  // namespace tarvex::forcefield

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

using testing::SpringTerms;

// A chain of springs over `points` points, started from a perturbed line.
std::vector<double> minimizer_chain_start(std::size_t points, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::vector<double> xyz(points * 3);
  for (std::size_t p = 0; p < points; ++p) {
    xyz[3 * p] = 1.3 * static_cast<double>(p) + jitter(random);
    xyz[3 * p + 1] = jitter(random);
    xyz[3 * p + 2] = jitter(random);
  }
  return xyz;
}

std::unique_ptr<SpringTerms> minimizer_chain_terms(std::size_t points) {
  auto terms = std::make_unique<SpringTerms>();
  for (std::uint32_t p = 0; p + 1 < points; ++p) terms->springs.push_back({p, p + 1, 1.0, 5.0});
  for (std::uint32_t p = 0; p + 2 < points; ++p) terms->springs.push_back({p, p + 2, 1.8, 2.0});
  return terms;
}

TEST(BfgsMinimizer, ConvergesWithoutRaisingTheEnergy) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<double> xyz = minimizer_chain_start(8, seed);
    ForceField field = testing::field_over(xyz, minimizer_chain_terms(8));
    const double before = *force_field_calc_energy_at(field, xyz);
    auto result = force_field_minimize_bfgs(field, 500, 1e-6);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->status, 0u);
    EXPECT_GT(result->iterations, 0u);
    const double after = *force_field_calc_energy_at(field, xyz);
    EXPECT_LT(after, before);
    EXPECT_LT(after, 1e-6);
  }
}

// The minimiser reuses its working rows across calls on a thread: a call
// after a larger field (left mid-run by its iteration limit) and a call on a
// fresh thread give the same path bit for bit. Seven points make a dimension
// that is no multiple of the matrix passes' block width.
TEST(BfgsMinimizer, KeepsNothingBetweenCalls) {
  const auto run = [](std::size_t points, std::uint32_t limit) {
    std::vector<double> xyz = minimizer_chain_start(points, 4);
    ForceField field = testing::field_over(xyz, minimizer_chain_terms(points));
    auto result = force_field_minimize_bfgs(field, limit, 1e-8);
    EXPECT_TRUE(result.has_value());
    return std::pair{xyz, result ? result->iterations : 0u};
  };
  const auto first = run(7, 500);
  EXPECT_GT(first.second, 4u);
  run(12, 3);
  EXPECT_EQ(run(7, 500), first);
  std::pair<std::vector<double>, std::uint32_t> elsewhere;
  std::thread([&] { elsewhere = run(7, 500); }).join();
  EXPECT_EQ(elsewhere, first);
}

TEST(BfgsMinimizer, IterationLimitsAndEmptyFields) {
  std::vector<double> xyz = minimizer_chain_start(6, 9);
  const std::vector<double> start = xyz;
  ForceField field = testing::field_over(xyz, minimizer_chain_terms(6));
  auto none = force_field_minimize_bfgs(field, 0, 1e-4);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->status, 1u);
  EXPECT_EQ(none->iterations, 0u);
  EXPECT_EQ(xyz, start);

  auto one = force_field_minimize_bfgs(field, 1, 1e-12);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->status, 1u);
  EXPECT_EQ(one->iterations, 1u);
  EXPECT_NE(xyz, start);

  std::vector<double> lone{0, 0, 0, 1, 2, 3};
  const std::vector<double> lone_start = lone;
  ForceField bare = testing::field_over(lone, nullptr);
  auto untouched = force_field_minimize_bfgs(bare, 100, 1e-4);
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(untouched->status, 0u);
  EXPECT_EQ(untouched->iterations, 0u);
  EXPECT_EQ(lone, lone_start);
}

TEST(BfgsMinimizer, RefusesBadTolerancesAndFlatStarts) {
  std::vector<double> xyz = minimizer_chain_start(4, 5);
  const std::vector<double> start = xyz;
  ForceField field = testing::field_over(xyz, minimizer_chain_terms(4));
  for (double tolerance : {0.0, -1.0, std::nan("")}) {
    auto refused = force_field_minimize_bfgs(field, 10, tolerance);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "OptimizerBadTolerance");
  }
  EXPECT_EQ(xyz, start);

  // At an exact minimum the search direction does not descend.
  std::vector<double> rest{0, 0, 0, 1, 0, 0};
  auto spring = std::make_unique<SpringTerms>();
  spring->springs.push_back({0, 1, 1.0, 1.0});
  ForceField flat = testing::field_over(rest, std::move(spring));
  auto stuck = force_field_minimize_bfgs(flat, 10, 1e-4);
  ASSERT_FALSE(stuck.has_value());
  EXPECT_EQ(stuck.error().message(), "OptimizerBadDirection");

  field.points.pop_back();
  auto mismatch = force_field_minimize_bfgs(field, 10, 1e-4);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "PositionCountMismatch { num_points: 4, position_count: 3 }");
}

TEST(BfgsMinimizer, FixedPointsStayInPlace) {
  std::vector<double> xyz = minimizer_chain_start(5, 11);
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(minimizer_chain_terms(5));
  const std::vector<std::uint64_t> fixed{0, 4};
  auto ready = force_field_initialize(std::move(field), fixed);
  ASSERT_TRUE(ready.has_value());
  const std::vector<double> start = xyz;
  auto result = force_field_minimize_bfgs(*ready, 500, 1e-6);
  ASSERT_TRUE(result.has_value());
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(xyz[c], start[c]);
    EXPECT_EQ(xyz[12 + c], start[12 + c]);
  }
}

}  // namespace
}  // namespace tarvex::forcefield

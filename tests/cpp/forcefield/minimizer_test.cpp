#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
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

// The minimiser as a plain dense BFGS: the inverse Hessian as a full
// matrix, every product a row at a time, so that the packed triangle and
// the walks over it must give its path bit for bit. A product's row sum is
// four partial sums over the columns j = 0, 1, 2, 3 mod 4 in increasing j
// (the columns past the last multiple of four of the dimension going to the
// first), then (s0 + s1) + (s2 + s3).
struct DenseRun {
  std::vector<double> x;
  std::uint32_t status = 0;
  std::uint32_t iterations = 0;
  bool operator==(const DenseRun&) const = default;
};

double dense_dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

double dense_relative_max(const std::vector<double>& v, const std::vector<double>& x) {
  double most = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) most = std::max(most, std::abs(v[i]) / std::max(std::abs(x[i]), 1.0));
  return most;
}

std::vector<double> dense_times(const std::vector<double>& h, const std::vector<double>& v, double sign) {
  const std::size_t n = v.size();
  const std::size_t body = n - n % 4;
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < n; ++j) {
      double& sum = sums[j < body ? j % 4 : 0];
      sum = sum + h[i * n + j] * v[j];
    }
    out[i] = sign * ((sums[0] + sums[1]) + (sums[2] + sums[3]));
  }
  return out;
}

DenseRun dense_bfgs(ForceField& field, std::uint32_t max_iterations, double tolerance) {
  std::vector<double> x = *force_field_gather_positions(field);
  const std::size_t n = x.size();
  std::vector<double> grad(n, 0.0);
  double energy = *force_field_calc_energy_at(field, x);
  EXPECT_TRUE(force_field_calc_grad_at(field, x, grad).has_value());
  std::vector<double> h(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) h[i * n + i] = 1.0;
  std::vector<double> dir(n);
  for (std::size_t i = 0; i < n; ++i) dir[i] = -grad[i];
  const double max_step = 100.0 * std::max(std::sqrt(dense_dot(x, x)), static_cast<double>(n));
  std::vector<double> x_new(n);
  for (std::uint32_t iteration = 1;; ++iteration) {
    // The backtracking search along dir.
    const double norm = std::sqrt(dense_dot(dir, dir));
    if (norm > max_step) {
      for (double& v : dir) v *= max_step / norm;
    }
    const double slope = dense_dot(dir, grad);
    EXPECT_LT(slope, 0.0);
    const double lambda_min = 1e-7 / dense_relative_max(dir, x);
    double energy_new = energy;
    x_new = x;
    if (lambda_min <= 1.0) {
      double lambda = 1.0, lambda2 = 0.0, energy2 = 0.0;
      for (int trial = 0;; ++trial) {
        for (std::size_t i = 0; i < n; ++i) x_new[i] = x[i] + lambda * dir[i];
        const double e = *force_field_calc_energy_at(field, x_new);
        if (e - energy <= 1e-4 * lambda * slope) {
          energy_new = e;
          break;
        }
        double next = 0.0;
        if (trial == 0) {
          next = -slope / (2.0 * (e - energy - slope));
        } else {
          const double r1 = e - energy - lambda * slope;
          const double r2 = energy2 - energy - lambda2 * slope;
          const double a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
          const double b = (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) / (lambda - lambda2);
          if (a == 0.0) {
            next = -slope / (2.0 * b);
          } else {
            const double disc = b * b - 3.0 * a * slope;
            next = disc < 0.0 ? 0.5 * lambda
                   : b <= 0.0 ? (-b + std::sqrt(disc)) / (3.0 * a)
                              : -slope / (b + std::sqrt(disc));
          }
          next = std::min(next, 0.5 * lambda);
        }
        lambda2 = lambda;
        energy2 = e;
        lambda = std::max(next, 0.1 * lambda);
        if (lambda < lambda_min) {
          x_new = x;
          break;
        }
      }
    }
    energy = energy_new;
    for (std::size_t i = 0; i < n; ++i) dir[i] = x_new[i] - x[i];
    x.swap(x_new);
    std::vector<double> grad_diff = grad;
    if (dense_relative_max(dir, x) < 1.2e-7) return {x, 0, iteration};
    const double scale = *force_field_calc_grad_at(field, x, grad);
    double grad_test = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      grad_diff[i] = grad[i] - grad_diff[i];
      grad_test = std::max(grad_test, std::abs(grad[i]) * std::max(std::abs(x[i]), 1.0));
    }
    if (grad_test / std::max(std::abs(energy_new) * scale, 1.0) < tolerance) return {x, 0, iteration};
    const double fac = dense_dot(grad_diff, dir);
    if (fac > std::sqrt(3e-8 * dense_dot(grad_diff, grad_diff) * dense_dot(dir, dir))) {
      const std::vector<double> hess_diff = dense_times(h, grad_diff, 1.0);
      const double fae = dense_dot(grad_diff, hess_diff);
      const double a = 1.0 / fac;
      const double b = 1.0 / fae;
      std::vector<double> u(n);
      for (std::size_t i = 0; i < n; ++i) u[i] = a * dir[i] - b * hess_diff[i];
      // Entry (i, j) and its mirror, the factors of the smaller index first.
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
          const double entry =
              h[i * n + j] + (a * dir[j]) * dir[i] - (b * hess_diff[j]) * hess_diff[i] + (fae * u[j]) * u[i];
          h[i * n + j] = entry;
          h[j * n + i] = entry;
        }
      }
    }
    dir = dense_times(h, grad, -1.0);
    if (iteration + 1 > max_iterations) return {x, 1, iteration};
  }
}

// Dimensions 9 to 90 meet every remainder of the blocks the walks take four
// and eight rows and columns at a time, with runs long enough to update the
// matrix many times; a run cut short by its iteration limit leaves the
// matrix mid-path.
TEST(BfgsMinimizer, FollowsTheDenseMatrixPathBitForBit) {
  for (std::size_t points = 3; points <= 30; ++points) {
    for (const std::uint32_t limit : {500u, 7u}) {
      std::vector<double> xyz = minimizer_chain_start(points, static_cast<unsigned>(points));
      std::vector<double> copy = xyz;
      ForceField field = testing::field_over(xyz, minimizer_chain_terms(points));
      ForceField dense_field = testing::field_over(copy, minimizer_chain_terms(points));
      const DenseRun expected = dense_bfgs(dense_field, limit, 1e-8);
      auto result = force_field_minimize_bfgs(field, limit, 1e-8);
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ((DenseRun{xyz, result->status, result->iterations}), expected) << points << " points";
      EXPECT_GT(expected.iterations, limit == 7u ? 6u : 16u) << points << " points";
    }
  }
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

// A stop asked before every iteration ends the run where the iteration
// limit would have, bit for bit; one that never answers yes changes nothing.
TEST(BfgsMinimizer, AStopEndsTheRunWhereAnIterationLimitWould) {
  const auto run = [](std::uint32_t limit, const MinimizeStop& stop) {
    std::vector<double> xyz = minimizer_chain_start(9, 5);
    ForceField field = testing::field_over(xyz, minimizer_chain_terms(9));
    auto result = force_field_minimize_bfgs(field, limit, 1e-8, NonFiniteStart::Minimize, stop);
    EXPECT_TRUE(result.has_value());
    return std::tuple{xyz, result ? result->status : 9u, result ? result->iterations : 0u};
  };
  const auto whole = run(500, {});
  EXPECT_EQ(std::get<1>(whole), 0u);
  EXPECT_EQ(run(500, [] { return false; }), whole);
  for (const std::uint32_t limit : {0u, 1u, 6u}) {
    std::uint32_t asked = 0;
    const auto stopped = run(500, [&] { return asked++ == limit; });
    const auto limited = run(limit, {});
    EXPECT_EQ(std::get<0>(stopped), std::get<0>(limited)) << limit;
    EXPECT_EQ(std::get<1>(stopped), 2u);
    EXPECT_EQ(std::get<2>(stopped), limit);
  }
}

// A run that watches the interrupt flag fails at the first iteration after
// a Ctrl-C with the coordinates as they were, whether the flag was set
// before it or mid-run; one that ignores it runs on as if nothing happened.
TEST(BfgsMinimizer, AnInterruptFailsAWatchingRunAndLeavesTheCoordinates) {
  const auto run = [](OnInterrupt on_interrupt, const MinimizeStop& stop) {
    std::vector<double> xyz = minimizer_chain_start(9, 5);
    ForceField field = testing::field_over(xyz, minimizer_chain_terms(9));
    auto result = force_field_minimize_bfgs(field, 500, 1e-8, NonFiniteStart::Minimize, stop, on_interrupt);
    return std::pair{xyz, result};
  };
  const auto whole = run(OnInterrupt::Fail, {});
  ASSERT_TRUE(whole.second.has_value());
  EXPECT_EQ(whole.second->status, 0u);
  const std::vector<double> start = minimizer_chain_start(9, 5);
  {
    const InterruptScope scope;
    request_interrupt();
    const auto failed = run(OnInterrupt::Fail, {});
    ASSERT_FALSE(failed.second.has_value());
    EXPECT_EQ(failed.second.error().variant_name(), "Interrupted");
    EXPECT_EQ(failed.first, start);
    const auto ignored = run(OnInterrupt::Ignore, {});
    ASSERT_TRUE(ignored.second.has_value());
    EXPECT_EQ(ignored.first, whole.first);
    EXPECT_EQ(ignored.second->iterations, whole.second->iterations);
  }
  EXPECT_FALSE(interrupt_requested());
  for (const std::uint32_t at : {1u, 4u}) {
    const InterruptScope scope;
    std::uint32_t asked = 0;
    const auto failed = run(OnInterrupt::Fail, [&] {
      if (++asked == at + 1) request_interrupt();
      return false;
    });
    ASSERT_FALSE(failed.second.has_value()) << at;
    EXPECT_EQ(failed.second.error().variant_name(), "Interrupted");
    EXPECT_EQ(failed.first, start);
  }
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

// A start whose energy or gradient overflows is refused when asked, the
// coordinates untouched; by default it is minimised as before (the
// embedding's minimisations keep that): the scaled gradient turns NaN, and
// its slope is no descent.
TEST(BfgsMinimizer, RefusesNonFiniteStartsWhenAsked) {
  const struct {
    double far;
    double rest;
    const char* refusal;
  } cases[] = {
      {1e10, 1.0, "NonFiniteEnergy { energy: inf }"},
      {0.01, -0.99, "NonFiniteGradient { point: 0, component: 0, value: NaN }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.far);
    std::vector<double> xyz{0.0, 0.0, 0.0, c.far, 0.0, 0.0};
    const std::vector<double> start = xyz;
    auto spring = std::make_unique<SpringTerms>();
    spring->springs.push_back({1, 0, c.rest, 1e308});
    ForceField field = testing::field_over(xyz, std::move(spring));
    auto refused = force_field_minimize_bfgs(field, 10, 1e-4, NonFiniteStart::Refuse);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), c.refusal);
    EXPECT_EQ(xyz, start);
    auto minimised = force_field_minimize_bfgs(field, 10, 1e-4);
    ASSERT_FALSE(minimised.has_value());
    EXPECT_EQ(minimised.error().message(), "OptimizerBadDirection");
    EXPECT_EQ(xyz, start);
  }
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

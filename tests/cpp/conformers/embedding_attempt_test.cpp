// One embedding attempt on hand-made bounds: it finds coordinates inside
// the bounds, depends on its seed alone, stops at deadlines and interrupts
// without counting, and gives up (counting why, after a second pass from
// random boxes) on bounds no point set meets.
#include "conformers/conformers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "base/interrupt.hpp"

namespace tarvex::conformers {
namespace {

// Five points of a triangular bipyramid, every pair held within 0.05 A.
EmbeddingInputs rigid_inputs(double slack = 0.05) {
  const double place[5][3] = {{0, 0, 0}, {1.5, 0, 0}, {0.4, 1.3, 0}, {0.6, 0.5, 1.2}, {0.7, 0.4, -1.1}};
  EmbeddingInputs inputs;
  inputs.bounds_matrix = *new_bounds_matrix(5);
  for (std::uint64_t i = 0; i < 5; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      const double d = std::hypot(place[i][0] - place[j][0], place[i][1] - place[j][1], place[i][2] - place[j][2]);
      inputs.bounds_matrix.set_lower(i, j, d - slack);
      inputs.bounds_matrix.set_upper(i, j, d + slack);
    }
  }
  return inputs;
}

struct Attempt {
  bool embedded = false;
  std::vector<double> points;
  std::vector<std::uint32_t> counters;
};

Attempt attempt(const EmbeddingInputs& inputs, EmbedParams params, std::int32_t seed,
                RunDeadline deadline = std::nullopt) {
  Attempt out;
  out.points.assign(5 * 3, 0.0);
  EmbedFailureTracker tracker;
  tracker.counters.assign(kEmbedFailureCounterCount, 0);
  auto done = embed_points(out.points, 5, 3, inputs, params, tracker, seed, deadline);
  EXPECT_TRUE(done.has_value()) << done.error().message();
  out.embedded = done.value_or(false);
  out.counters = tracker.counters;
  return out;
}

TEST(EmbeddingAttempt, MeetsTheBoundsAndDependsOnTheSeedAlone) {
  const EmbeddingInputs inputs = rigid_inputs();
  EmbedParams params;
  params.track_failures = true;
  const Attempt first = attempt(inputs, params, 1);
  ASSERT_TRUE(first.embedded);
  for (std::uint64_t i = 1; i < 5; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      const double d = std::hypot(first.points[i * 3] - first.points[j * 3], first.points[i * 3 + 1] - first.points[j * 3 + 1],
                                  first.points[i * 3 + 2] - first.points[j * 3 + 2]);
      EXPECT_GE(d, inputs.bounds_matrix.lower(i, j) - 0.05);
      EXPECT_LE(d, inputs.bounds_matrix.upper(i, j) + 0.05);
    }
  }
  EXPECT_EQ(attempt(inputs, params, 0).points, first.points);
  EXPECT_EQ(attempt(inputs, params, 2147483647).points, first.points);
  EXPECT_NE(attempt(inputs, params, 2).points, first.points);
  EXPECT_EQ(attempt(inputs, params, 1).points, first.points);
}

TEST(EmbeddingAttempt, StopsAtDeadlinesAndInterruptsWithoutCounting) {
  const EmbeddingInputs inputs = rigid_inputs();
  EmbedParams params;
  params.track_failures = true;
  const Attempt late = attempt(inputs, params, 1, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  EXPECT_FALSE(late.embedded);
  EXPECT_EQ(late.counters, std::vector<std::uint32_t>(kEmbedFailureCounterCount, 0));
  {
    InterruptScope scope;
    request_interrupt();
    const Attempt stopped = attempt(inputs, params, 1);
    EXPECT_FALSE(stopped.embedded);
    EXPECT_EQ(stopped.points, std::vector<double>(15, 0.0));
  }
  std::vector<std::uint32_t> calls;
  params.progress_callback = [&](std::uint32_t iteration) { calls.push_back(iteration); };
  EXPECT_TRUE(attempt(inputs, params, 1).embedded);
  EXPECT_EQ(calls, (std::vector<std::uint32_t>{1}));
}

TEST(EmbeddingAttempt, GivesUpOnBoundsNoPointSetMeets) {
  // Pair (0, 1) at 1 A, (1, 2) at 1 A and (0, 2) at 5 A: the triangle
  // inequality rules every start out after minimisation.
  EmbeddingInputs inputs = rigid_inputs(0.01);
  inputs.bounds_matrix.set_lower(0, 1, 0.99);
  inputs.bounds_matrix.set_upper(0, 1, 1.01);
  inputs.bounds_matrix.set_lower(1, 2, 0.99);
  inputs.bounds_matrix.set_upper(1, 2, 1.01);
  inputs.bounds_matrix.set_lower(0, 2, 4.99);
  inputs.bounds_matrix.set_upper(0, 2, 5.01);
  EmbedParams params;
  params.track_failures = true;
  params.max_iterations = 7;
  const Attempt impossible = attempt(inputs, params, 3);
  EXPECT_FALSE(impossible.embedded);
  // Seven metric-matrix starts fail (no point set has these distances), then
  // seven random-box starts fail their minimisation.
  EXPECT_EQ(impossible.counters[0], 7U);
  EXPECT_EQ(impossible.counters[1], 7U);

  EmbedFailureTracker tracker;
  EmbedParams defaults;
  resolve_embed_limits(defaults, 7, tracker);
  EXPECT_EQ(tracker.max_iterations, 70U);
  EXPECT_EQ(tracker.basin_thresh, 5.0);
  // The first attempt of a run fixes the limits for the rest of it.
  defaults.max_iterations = 3;
  resolve_embed_limits(defaults, 9, tracker);
  EXPECT_EQ(tracker.max_iterations, 70U);
  EmbedFailureTracker random_start;
  defaults.use_random_coords = true;
  resolve_embed_limits(defaults, 9, random_start);
  EXPECT_EQ(random_start.max_iterations, 3U);
  EXPECT_EQ(random_start.basin_thresh, 1e8);
}

}  // namespace
}  // namespace tarvex::conformers

// The multi-conformer dispatcher: every thread count gives the results,
// coordinates and error of the lanes (conformer k in lane k mod T) run one
// after another, each stopping at its first failure.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "base/interrupt.hpp"
#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

constexpr std::size_t kLanePoints = 7;

std::vector<double> lane_chain_start(std::size_t points, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  std::vector<double> xyz(points * 3);
  for (std::size_t p = 0; p < points; ++p) {
    xyz[3 * p] = 1.2 * static_cast<double>(p) + jitter(random);
    xyz[3 * p + 1] = jitter(random);
    xyz[3 * p + 2] = jitter(random);
  }
  return xyz;
}

ForceField lane_template(std::vector<double>& xyz) {
  auto terms = std::make_unique<testing::SpringTerms>();
  for (std::uint32_t p = 0; p + 1 < kLanePoints; ++p) terms->springs.push_back({p, p + 1, 1.0, 4.0});
  for (std::uint32_t p = 0; p + 2 < kLanePoints; ++p) terms->springs.push_back({p, p + 2, 1.7, 1.5});
  return testing::field_over(xyz, std::move(terms));
}

struct LaneRun {
  std::vector<std::vector<double>> arrays;
  std::vector<ConformerResult> results;
  std::expected<void, MultiConformerOptimizationError> outcome;
};

// `conformers` chains, those listed in `short_ones` one point short.
LaneRun run_lanes(std::size_t conformers, const std::set<std::size_t>& short_ones,
                  std::uint32_t threads, std::uint32_t max_iterations = 200) {
  std::vector<double> base = lane_chain_start(kLanePoints, 99);
  const ForceField field = lane_template(base);
  LaneRun run;
  for (std::size_t c = 0; c < conformers; ++c) {
    run.arrays.push_back(lane_chain_start(short_ones.contains(c) ? kLanePoints - 1 : kLanePoints,
                                          static_cast<unsigned>(c + 1)));
  }
  std::vector<ConformerCoordinates> views;
  for (std::size_t c = 0; c < conformers; ++c) views.push_back({100 + c, run.arrays[c]});
  run.results.assign(conformers, ConformerResult{-7.0, 7});
  run.outcome = optimize_conformers_threaded(field, views, run.results, max_iterations, threads);
  return run;
}

TEST(ConformerLanes, EveryThreadCountGivesTheSerialResults) {
  const LaneRun serial = run_lanes(11, {}, 1);
  ASSERT_TRUE(serial.outcome.has_value());
  // Thread counts past the conformers or the machine only ask for lanes
  // that hold one conformer each.
  for (std::uint32_t threads : {2u, 3u, 4u, 16u, 100000u, 0xFFFFFFFFu}) {
    const LaneRun threaded = run_lanes(11, {}, threads);
    ASSERT_TRUE(threaded.outcome.has_value()) << threads;
    for (std::size_t c = 0; c < 11; ++c) {
      EXPECT_EQ(threaded.results[c].energy, serial.results[c].energy) << threads << " " << c;
      EXPECT_EQ(threaded.results[c].status, serial.results[c].status);
      EXPECT_EQ(threaded.arrays[c], serial.arrays[c]);
    }
  }
  for (const ConformerResult& r : serial.results) {
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(r.energy, 1e-3);
  }
}

// A lane stops at its first failing conformer: the conformers before it in
// that lane and those of the other lanes are minimised, its later ones keep
// their slots and coordinates; the error is that of the first failing lane
// in lane order, not the lowest failing index.
TEST(ConformerLanes, ALaneStopsAtItsFirstFailure) {
  const struct {
    std::uint32_t threads;
    std::set<std::size_t> short_ones;
    std::uint32_t error_index;
    std::set<std::size_t> untouched;
  } cases[] = {
      {1, {2}, 2, {2, 3, 4, 5, 6}},
      {2, {2}, 2, {2, 4, 6}},
      {3, {2}, 2, {2, 5}},
      {2, {1, 2}, 2, {1, 2, 3, 4, 5, 6}},
      {3, {4, 5}, 4, {4, 5}},
      {8, {6}, 6, {6}},
      {0xFFFFFFFF, {3, 6}, 3, {3, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "threads " << c.threads);
    const LaneRun run = run_lanes(7, c.short_ones, c.threads);
    ASSERT_FALSE(run.outcome.has_value());
    const auto* count =
        run.outcome.error().get_if<MultiConformerOptimizationError::CoordinateCount>();
    ASSERT_NE(count, nullptr) << run.outcome.error().message();
    EXPECT_EQ(count->input_index, c.error_index);
    EXPECT_EQ(count->conformer_id, 100 + c.error_index);
    EXPECT_EQ(count->atoms, kLanePoints);
    EXPECT_EQ(count->coordinates, kLanePoints - 1);
    for (std::size_t k = 0; k < 7; ++k) {
      const std::size_t points = c.short_ones.contains(k) ? kLanePoints - 1 : kLanePoints;
      const bool start = run.arrays[k] == lane_chain_start(points, static_cast<unsigned>(k + 1));
      EXPECT_EQ(c.untouched.contains(k), start) << "conformer " << k;
      EXPECT_EQ(c.untouched.contains(k), run.results[k].status == 7) << "conformer " << k;
    }
  }
}

// A Ctrl-C fails the run on every thread count: the conformer being
// minimised fails with the minimiser's Interrupted, in its phase error.
TEST(ConformerLanes, AnInterruptFailsTheRun) {
  for (std::uint32_t threads : {1u, 3u}) {
    const InterruptScope scope;
    request_interrupt();
    const LaneRun run = run_lanes(7, {}, threads);
    ASSERT_FALSE(run.outcome.has_value()) << threads;
    const auto* failed = run.outcome.error().get_if<MultiConformerOptimizationError::Optimization>();
    ASSERT_NE(failed, nullptr) << run.outcome.error().message();
    EXPECT_EQ(failed->input_index, 0u);
    EXPECT_EQ(run.outcome.error().message(),
              "Optimization { input_index: 0, conformer_id: 100, source: Minimize(Interrupted) }");
  }
  EXPECT_FALSE(interrupt_requested());
  EXPECT_TRUE(run_lanes(7, {}, 3).outcome.has_value());
}

TEST(ConformerLanes, EdgeCases) {
  // No iterations: the energy at the unchanged start, status 1.
  for (std::uint32_t threads : {1u, 3u}) {
    const LaneRun still = run_lanes(4, {}, threads, 0);
    ASSERT_TRUE(still.outcome.has_value());
    for (std::size_t k = 0; k < 4; ++k) {
      std::vector<double> start = lane_chain_start(kLanePoints, static_cast<unsigned>(k + 1));
      EXPECT_EQ(still.arrays[k], start);
      ForceField field = lane_template(start);
      EXPECT_EQ(still.results[k].energy, *force_field_calc_energy(field));
      EXPECT_EQ(still.results[k].status, 1);
    }
  }
  // Fewer slots than conformers: refused before any conformer is touched.
  std::vector<double> base = lane_chain_start(kLanePoints, 5);
  const ForceField field = lane_template(base);
  std::vector<double> xyz = lane_chain_start(kLanePoints, 6);
  const std::vector<double> before = xyz;
  std::vector<ConformerCoordinates> two{{0, xyz}, {1, xyz}};
  std::vector<ConformerResult> one(1);
  auto refused = optimize_conformers_threaded(field, two, one, 10, 2);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "ResultCapacity(SerialResultCapacityError { conformers: 2, result_slots: 1 })");
  EXPECT_EQ(xyz, before);
  // A template without points gives its conformers none: Initialize fails.
  ForceField empty;
  std::vector<ConformerCoordinates> single{{42, xyz}};
  for (std::uint32_t threads : {1u, 2u}) {
    auto none = optimize_conformers_threaded(empty, single, one, 10, threads);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(),
              "Optimization { input_index: 0, conformer_id: 42, source: Initialize(NoPoints) }");
  }
}

}  // namespace
}  // namespace tarvex::forcefield

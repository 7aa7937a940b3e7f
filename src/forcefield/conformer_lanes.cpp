#include "forcefield/conformer_lanes.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "base/interrupt.hpp"
#include "base/worker_pool.hpp"

namespace tarvex::forcefield {

namespace {

// One conformer on `field`: re-pointed at `xyz`, re-initialised, minimised
// and evaluated. `xyz` holds the minimised coordinates on success and is
// left as it was on failure.
std::expected<ConformerResult, MultiConformerOptimizationError> minimize_one_conformer(
    ForceField& field, std::uint32_t expected_points, std::uint32_t index, std::uint64_t id,
    std::span<double> xyz, std::uint32_t max_iterations) {
  const std::uint64_t points = xyz.size() / 3;
  if (expected_points != 0 && points != expected_points) {
    return std::unexpected(
        MultiConformerOptimizationError::CoordinateCount{index, id, expected_points, points});
  }
  field.points.clear();
  if (expected_points != 0) field.points = points_over(xyz);
  if (auto done = force_field_initialize_in_place(field); !done) {
    return std::unexpected(MultiConformerOptimizationError::Optimization{
        index, id, OptimizationPhaseError::Initialize{done.error()}});
  }
  auto minimised =
      force_field_minimize_bfgs(field, max_iterations, 1e-4, NonFiniteStart::Refuse, {}, OnInterrupt::Fail);
  if (!minimised) {
    return std::unexpected(MultiConformerOptimizationError::Optimization{
        index, id, OptimizationPhaseError::Minimize{minimised.error()}});
  }
  // The minimiser may have left the cache at a rejected trial point: the
  // energy reported is that of the coordinates returned.
  force_field_reset_distances(field);
  auto energy = force_field_calc_finite_energy(field);
  if (!energy) {
    return std::unexpected(MultiConformerOptimizationError::Optimization{
        index, id, OptimizationPhaseError::FinalEnergy{energy.error()}});
  }
  return ConformerResult{*energy, static_cast<std::int32_t>(minimised->status)};
}

// What one conformer of a threaded run left: its result and minimised
// coordinates, or its failure; nothing when its lane had failed before it.
struct ConformerOutcome {
  std::optional<std::expected<ConformerResult, MultiConformerOptimizationError>> outcome;
  std::vector<double> xyz;
};

}  // namespace

// Conformer k belongs to lane k mod T, and a lane stops at its first
// failure. The threads do not run the lanes as fixed blocks, though: each
// takes the next conformer not yet taken, so that a slow conformer, or a
// core shared with other work, holds up one conformer's worth of time rather
// than a whole lane. Every conformer is minimised over a private copy of
// its coordinates; once all threads are done, the lanes are committed in
// order, each up to its first failure, which gives exactly the slots,
// coordinates and error of lanes run one after another.
std::expected<void, MultiConformerOptimizationError> optimize_conformers_threaded(
    const ForceField& field, std::span<const ConformerCoordinates> conformers,
    std::span<ConformerResult> results, std::uint32_t max_iterations, std::uint32_t threads) {
  if (results.size() < conformers.size()) {
    return std::unexpected(
        MultiConformerOptimizationError::ResultCapacity{conformers.size(), results.size()});
  }
  // A Ctrl-C fails the conformer being minimised on every thread, and so
  // the run (its conformers, in the caller's hands, are not to be kept).
  const InterruptScope interrupt_scope;
  const std::uint32_t expected_points = field.num_points;
  // More lanes than conformers change nothing (each conformer is a lane of
  // its own either way), so a thread count of any size costs no more than
  // one lane per conformer.
  const std::size_t lanes = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, conformers.size()));
  if (lanes == 1) {
    ForceField own = clone_force_field(field);
    for (std::size_t k = 0; k < conformers.size(); ++k) {
      auto done = minimize_one_conformer(own, expected_points, static_cast<std::uint32_t>(k),
                                         conformers[k].id, conformers[k].xyz, max_iterations);
      if (!done) return std::unexpected(std::move(done.error()));
      results[k] = *done;
    }
    return {};
  }

  std::vector<ConformerOutcome> outcomes(conformers.size());
  // The first conformer index at which each lane failed (conformers.size()
  // while it has not): later conformers of that lane are not started.
  std::vector<std::atomic<std::size_t>> lane_failed(lanes);
  for (auto& first : lane_failed) first.store(conformers.size(), std::memory_order_relaxed);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    ForceField own = clone_force_field(field);
    for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < conformers.size();
         k = next.fetch_add(1, std::memory_order_relaxed)) {
      std::atomic<std::size_t>& failed = lane_failed[k % lanes];
      if (failed.load(std::memory_order_relaxed) < k) continue;
      ConformerOutcome& slot = outcomes[k];
      slot.xyz.assign(conformers[k].xyz.begin(), conformers[k].xyz.end());
      slot.outcome = minimize_one_conformer(own, expected_points, static_cast<std::uint32_t>(k),
                                            conformers[k].id, slot.xyz, max_iterations);
      if (!*slot.outcome) {
        std::size_t seen = failed.load(std::memory_order_relaxed);
        while (k < seen && !failed.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
        }
      }
    }
  };
  // The calling thread works too, beside at most as many threads of the
  // worker pool as the machine runs at once; when the pool's threads cannot
  // be started, or the call already runs on a thread of a pool, the calling
  // thread takes every conformer (the results do not depend on how many
  // threads there are). An exception on any thread (a failed allocation)
  // leaves its conformer without an outcome: it is thrown again here once
  // every thread is done, as it would have been on one thread.
  const std::size_t machine = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t running = std::min(lanes, machine);
  std::mutex thrown_lock;
  std::exception_ptr thrown;
  const PoolOutcome ran = for_each_position(
      running, PoolOptions{static_cast<std::int32_t>(running), false}, [&](std::size_t) {
        try {
          work();
        } catch (...) {
          const std::lock_guard lock(thrown_lock);
          if (!thrown) thrown = std::current_exception();
        }
        return true;
      });
  if (thrown) std::rethrow_exception(thrown);
  if (ran.stop == PoolStop::SpawnFailed) work();

  std::optional<MultiConformerOptimizationError> first_failure;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    for (std::size_t k = lane; k < conformers.size(); k += lanes) {
      // A failing conformer's copy is as it was, except after a failed
      // final energy, when it holds the minimised coordinates, as in place.
      ConformerOutcome& slot = outcomes[k];
      std::copy(slot.xyz.begin(), slot.xyz.end(), conformers[k].xyz.begin());
      if (!*slot.outcome) {
        if (!first_failure) first_failure = std::move(slot.outcome->error());
        break;
      }
      results[k] = **slot.outcome;
    }
  }
  if (first_failure) return std::unexpected(std::move(*first_failure));
  return {};
}

}  // namespace tarvex::forcefield

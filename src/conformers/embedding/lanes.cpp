/*
 * Attempts each pending slot at most once, on the calling thread for a single lane and on the
 * worker pool for more. A run lends the failure counters to one tracker shared by its lanes, and
 * each lane derives a slot's seed, embeds into its own point buffer and copies the result into the
 * slot's rows. With several lanes an atomic counter gives each index to one lane, so the per-slot
 * lists need no lock. Errors and exceptions stay with their lane until the pool has returned, and
 * the tracker's limits are read last.
 */
#include "conformers/embedding/lanes.hpp"

#include "conformers/embedding/input_error.hpp"

#include <atomic>
#include <exception>
#include <limits>
#include <utility>

#include "base/interrupt.hpp"
#include "base/worker_pool.hpp"
#include "errors/platform_errors.hpp"

namespace tarvex::conformers {
namespace {


// Gives the counters back to the parameters on every way out of a run.
struct CountersLoan {
  std::vector<std::uint32_t>& owner;
  EmbedFailureTracker& tracker;
  CountersLoan(std::vector<std::uint32_t>& failures, EmbedFailureTracker& run_tracker)
      : owner(failures), tracker(run_tracker) {
    tracker.counters = std::move(owner);
    // A moved-from vector holds an unspecified value, so the clear makes it certainly empty while
    // the run has the counters.
    owner.clear();
  }
  // Every lane has been joined by then: nothing else holds the counters.
  ~CountersLoan() { owner = std::move(tracker.counters); }
  // A copy would write the counters back a second time, from a list already moved out.
  CountersLoan(const CountersLoan&) = delete;
  CountersLoan& operator=(const CountersLoan&) = delete;
};

// One lane's scratch and the slot step.
class LaneWorker {
 public:
  LaneWorker(const EmbeddingRun& run, const LaneSettings& settings, const SlotEmbedder& embed_slot,
             EmbedFailureTracker& tracker, std::atomic<bool>& attempted)
      : run_(run), settings_(settings), embed_slot_(embed_slot), tracker_(tracker), attempted_(attempted),
        points_(run.point_count * run.dimension) {}

  // An error returned here ends the lane, while a slot that merely gave up is a normal return with
  // its pending flag cleared. A slot that embedded keeps its pending flag at 1 and is told apart
  // by the finished list.
  std::expected<void, EmbeddingError> embed(std::size_t k) {
    auto seed = conformer_seed(settings_.random_seed, k, settings_.enable_sequential_random_seeds);
    if (!seed) return std::unexpected(std::move(seed.error()));
    ConformerSlot& slot = (*run_.slots)[k];
    if (run_.fragment_of_atom != nullptr) {
      if (slot.rows.size() != run_.fragment_of_atom->size()) {
        return std::unexpected(input_error("embedding fragment mapping count mismatch"));
      }
      // The copy below advances one point per atom of this fragment, so this count must equal the
      // point count or it would read past the buffer.
      std::size_t atoms = 0;
      for (const std::uint32_t fragment : *run_.fragment_of_atom) atoms += fragment == run_.fragment ? 1 : 0;
      if (atoms != run_.point_count) return std::unexpected(input_error("embedding fragment point count mismatch"));
    } else if (slot.rows.size() != run_.point_count) {
      return std::unexpected(input_error("embedding fragment point count mismatch"));
    }
    // Set after the checks and before the attempt, so a run refused for mismatched sizes does not
    // count as attempted, but one whose attempt gives up or fails does.
    attempted_.store(true, std::memory_order_relaxed);
    auto embedded = embed_slot_(points_, *seed, tracker_);
    if (!embedded) return std::unexpected(std::move(embedded.error()));
    if (!*embedded) {
      (*run_.pending)[k] = 0;
      return {};
    }
    // The stride is the embedding dimension, yet three values are taken: with d = 4, point 2 is
    // read from 8, 9 and 10, and its fourth coordinate at 11 is dropped.
    const std::size_t d = run_.dimension;
    if (run_.fragment_of_atom != nullptr) {
      // Points are numbered within the fragment, rows by atom of the molecule. With fragment ids
      // {0, 1, 0} and fragment 0, points 0 and 1 go to rows 0 and 2, and row 1 is left for the
      // other fragment's run.
      std::size_t point = 0;
      for (std::size_t atom = 0; atom < slot.rows.size(); ++atom) {
        if ((*run_.fragment_of_atom)[atom] != run_.fragment) continue;
        slot.rows[atom] = {points_[point * d], points_[point * d + 1], points_[point * d + 2]};
        ++point;
      }
    } else {
      for (std::size_t point = 0; point < run_.point_count; ++point) {
        slot.rows[point] = {points_[point * d], points_[point * d + 1], points_[point * d + 2]};
      }
    }
    if (run_.finished != nullptr) (*run_.finished)[k] = 1;
    return {};
  }

 private:
  const EmbeddingRun& run_;
  const LaneSettings& settings_;
  const SlotEmbedder& embed_slot_;
  EmbedFailureTracker& tracker_;
  std::atomic<bool>& attempted_;
  std::vector<double> points_;
};

// Slots go to whichever lane is free next, in index order: a conformer's
// coordinates depend on its seed alone, and conformers differ enough in cost
// that fixed shares would leave lanes idle.
std::expected<void, EmbeddingError> run_embedding_lane(std::atomic<std::size_t>& next_slot, const EmbeddingRun& run,
                                                       const LaneSettings& settings, const SlotEmbedder& embed_slot,
                                                       EmbedFailureTracker& tracker, std::atomic<bool>& attempted,
                                                       const RunDeadline& deadline) {
  LaneWorker worker(run, settings, embed_slot, tracker, attempted);
  for (;;) {
    // Tested before a slot is taken, so a lane that stops early leaves no slot claimed but
    // unattempted.
    if (interrupt_requested() || deadline_passed(deadline)) return {};
    // Relaxed order is enough, as the counter only has to give out distinct indices and publishes
    // no other data. It may run past the slot count, by one for each lane that finds nothing left.
    const std::size_t k = next_slot.fetch_add(1, std::memory_order_relaxed);
    if (k >= run.slots->size()) return {};
    if ((*run.pending)[k] != 1) continue;
    auto done = worker.embed(k);
    if (!done) return done;
  }
}

}  // namespace

std::expected<std::int32_t, EmbeddingError> conformer_seed(std::int32_t random_seed, std::size_t slot,
                                                           bool sequential) {
  using errors::SeedError;
  // -1 is the only negative seed with a meaning. It is passed through unchanged, before any
  // arithmetic could turn it into an ordinary seed.
  if (random_seed < -1) {
    return std::unexpected(EmbeddingError(EmbeddingError::Seed{SeedError(SeedError::InvalidRandomSeed{random_seed})}));
  }
  if (random_seed == -1) return -1;
  const std::int64_t s = random_seed;
  const std::int64_t m = static_cast<std::int64_t>(slot) + 1;
  std::int32_t seed = 0;
  if (sequential) {
    // The sum is taken unsigned, where wrapping is defined. Seed 2147483647 with slot 0 wraps to
    // -2147483648, which the check below reports as an error.
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(m));
  } else if (s != 0 && 2147483647 / s < m) {
    const std::int64_t v = s + m * (s > m ? s : m);
    return static_cast<std::int32_t>(((v >> 31) ^ v) & 0x7fffffff);
  } else {
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) * static_cast<std::uint32_t>(m));
  }
  if (seed < -1) {
    return std::unexpected(EmbeddingError(
        EmbeddingError::Seed{SeedError(SeedError::ResultInvariant{static_cast<std::uint64_t>(slot), seed})}));
  }
  return seed;
}

std::expected<LaneOutcome, EmbeddingError> run_embedding_lanes(const EmbeddingRun& run,
                                                               const LaneSettings& settings,
                                                               std::vector<std::uint32_t>& failures,
                                                               const SlotEmbedder& embed_slot,
                                                               const RunDeadline& deadline) {
  using errors::ThreadCountError;
  const std::int32_t threads = settings.num_threads;
  if (threads <= 0) {
    // The minimum gets its own error because its negation does not fit in 32 bits. Zero and the
    // other negative counts ask for an automatic count, which is refused here.
    if (threads == std::numeric_limits<std::int32_t>::min()) {
      return std::unexpected(EmbeddingError(EmbeddingError::ThreadCount{ThreadCountError(ThreadCountError::UndefinedSignedNegation{})}));
    }
    return std::unexpected(EmbeddingError(
        EmbeddingError::ThreadCount{ThreadCountError(ThreadCountError::AutomaticObservationUnavailable{"linux"})}));
  }
  if (run.pending == nullptr || run.slots == nullptr || run.pending->size() != run.slots->size() ||
      (run.finished != nullptr && run.finished->size() != run.slots->size())) {
    return std::unexpected(input_error("embedding conformer status count mismatch"));
  }
  // Declared outside the block below, so that the iteration limit and basin threshold can still be
  // read after the loan has returned the counters.
  EmbedFailureTracker tracker;
  std::atomic<bool> attempted{false};
  std::expected<void, EmbeddingError> outcome;
  {
    CountersLoan loan(failures, tracker);
    const auto lanes = static_cast<std::size_t>(threads);
    if (lanes == 1) {
      LaneWorker worker(run, settings, embed_slot, tracker, attempted);
      for (std::size_t k = 0; k < run.slots->size() && outcome; ++k) {
        if (interrupt_requested() || deadline_passed(deadline)) break;
        if ((*run.pending)[k] != 1) continue;
        outcome = worker.embed(k);
      }
    } else {
      // Lanes beyond the slot count would find nothing to take: at most one
      // per slot. The lanes run on the worker pool, whose threads are all
      // started before any lane runs; a pool that cannot start fails the
      // run before any slot is embedded.
      const std::size_t started_lanes = std::min(lanes, run.slots->size());
      // Each lane writes only its own entry. The entries start out as successes, so only a lane
      // that reports an error changes the outcome.
      std::vector<std::expected<void, EmbeddingError>> results(started_lanes);
      std::vector<std::exception_ptr> crashes(started_lanes);
      std::atomic<std::size_t> next_slot{0};
      const PoolOutcome ran =
          for_each_position(started_lanes, PoolOptions{threads, false}, [&](std::size_t lane) {
            try {
              results[lane] = run_embedding_lane(next_slot, run, settings, embed_slot, tracker, attempted, deadline);
            } catch (...) {
              // The exception is kept here and rethrown on the calling thread, once the pool call
              // has returned.
              crashes[lane] = std::current_exception();
            }
            return true;
          });
      if (ran.stop == PoolStop::SpawnFailed) {
        // Leaving from here still runs the loan's destructor, so the caller gets its counters
        // back.
        return std::unexpected(EmbeddingError(EmbeddingError::WorkerLaunch{
            errors::IoError(errors::IoError::Record{ran.spawn_reason, ran.spawn_code})}));
      }
      // The lowest lane number decides what is reported, not the earliest failure in time. An
      // error ends only its own lane, so the others may have embedded further slots meanwhile.
      for (std::size_t lane = 0; lane < started_lanes; ++lane) {
        if (crashes[lane]) std::rethrow_exception(crashes[lane]);
        if (!results[lane]) {
          outcome = std::move(results[lane]);
          break;
        }
      }
    }
  }
  LaneOutcome result;
  result.attempted = attempted.load();
  result.max_iterations = tracker.max_iterations;
  result.basin_thresh = tracker.basin_thresh;
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return result;
}

}  // namespace tarvex::conformers

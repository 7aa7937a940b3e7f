#include "base/worker_pool.hpp"

#include "base/interrupt.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace tarvex::pool_detail {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Set while this thread runs positions of a pool: a task that runs the pool
// again runs inline rather than waiting on threads its own run occupies.
thread_local bool on_pool_thread = false;

class PoolThreadMark {
 public:
  PoolThreadMark() : previous_(on_pool_thread) { on_pool_thread = true; }
  ~PoolThreadMark() { on_pool_thread = previous_; }
  PoolThreadMark(const PoolThreadMark&) = delete;
  PoolThreadMark& operator=(const PoolThreadMark&) = delete;

 private:
  bool previous_;
};

// One arena per thread count, kept for the life of the process (never
// destroyed: the scheduler may already be gone at exit), with the shared
// pool handle that names it.
struct ArenaSlot {
  std::unique_ptr<tbb::task_arena> arena;
  std::shared_ptr<const WorkerPool> pool;
};

// oneTBB starts no more workers than the machine has cores unless told
// otherwise; a pool of more threads than that (asked for by its caller) gets
// them. The one control in force is the largest count asked so far, kept for
// the life of the process like the arenas. Called under the arenas' lock.
void allow_parallelism(std::size_t threads) {
  static tbb::global_control* control = nullptr;
  static std::size_t allowed = 0;
  const auto machine = static_cast<std::size_t>(tbb::info::default_concurrency());
  if (threads <= std::max(machine, allowed)) return;
  auto* wider = new tbb::global_control(tbb::global_control::max_allowed_parallelism, threads);
  delete control;
  control = wider;
  allowed = threads;
}

ArenaSlot& arena_slot_for(std::size_t threads) {
  static std::mutex mutex;
  static auto* arenas = new std::map<std::size_t, ArenaSlot>();
  std::lock_guard lock(mutex);
  ArenaSlot& slot = (*arenas)[threads];
  if (!slot.arena) {
    allow_parallelism(threads);
    // A failed start leaves the slot empty, for the next call to try again.
    auto arena = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
    arena->initialize();
    slot.pool = std::make_shared<const WorkerPool>(threads, arena.get());
    slot.arena = std::move(arena);
  }
  return slot;
}

tbb::task_arena& arena_for(std::size_t threads) { return *arena_slot_for(threads).arena; }

// The pool whose `run_every` the calling thread is working in.
thread_local const WorkerPool* serving_pool = nullptr;

class ServingMark {
 public:
  explicit ServingMark(const WorkerPool* pool) : previous_(serving_pool) { serving_pool = pool; }
  ~ServingMark() { serving_pool = previous_; }
  ServingMark(const ServingMark&) = delete;
  ServingMark& operator=(const ServingMark&) = delete;

 private:
  const WorkerPool* previous_;
};

class Run {
 public:
  Run(std::size_t count, std::size_t threads, const PoolOptions& options, void* context,
      PositionFn position)
      : count_(count),
        // Chunks small enough to even out positions of unequal cost, large
        // enough to keep the counter and the results of one chunk with one
        // thread.
        chunk_(std::clamp<std::size_t>(count / (threads * 8), 1, 64)),
        interruptible_(options.interruptible),
        context_(context),
        position_(position) {}

  // The loop of one thread: takes chunks until none is left or the run stops.
  void work() {
    PoolThreadMark mark;
    try {
      while (failed_at_.load(std::memory_order_relaxed) == kNone &&
             !panicked_.load(std::memory_order_relaxed)) {
        if (next_.load(std::memory_order_relaxed) >= count_) break;
        if (interruptible_ && interrupt_requested()) {
          interrupted_.store(true, std::memory_order_relaxed);
          break;
        }
        const std::size_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
        if (first >= count_) break;
        const std::size_t end = std::min(first + chunk_, count_);
        for (std::size_t i = first; i < end; ++i) {
          // A position past a known failure cannot change the outcome.
          if (i >= failed_at_.load(std::memory_order_relaxed)) break;
          if (!position_(context_, i)) record_failure(i);
        }
      }
    } catch (...) {
      panicked_.store(true);
    }
  }

  [[nodiscard]] PoolOutcome outcome() const {
    PoolOutcome out;
    const std::size_t failed = failed_at_.load();
    if (failed != kNone) out.failed_at = failed;
    if (panicked_.load()) {
      out.stop = PoolStop::Panicked;
    } else if (interrupted_.load() && next_.load() < count_) {
      // Chunks handed out always finish: only when some were not handed
      // out did positions go unreached.
      out.stop = PoolStop::Interrupted;
    }
    return out;
  }

 private:
  void record_failure(std::size_t i) {
    std::size_t known = failed_at_.load(std::memory_order_relaxed);
    while (i < known && !failed_at_.compare_exchange_weak(known, i, std::memory_order_relaxed)) {
    }
  }

  const std::size_t count_;
  const std::size_t chunk_;
  const bool interruptible_;
  void* const context_;
  const PositionFn position_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> failed_at_{kNone};
  std::atomic<bool> panicked_{false};
  std::atomic<bool> interrupted_{false};
};

}  // namespace

PoolOutcome run(std::size_t count, const PoolOptions& options, void* context, PositionFn position) {
  const std::size_t requested =
      options.n_jobs <= 1 ? 1 : std::min(static_cast<std::size_t>(options.n_jobs), kMaxPoolThreads);
  const std::size_t threads =
      on_pool_thread ? 1 : std::min(requested, std::max<std::size_t>(count, 1));
  Run state(count, threads, options, context, position);
  if (threads == 1) {
    state.work();
    return state.outcome();
  }
  try {
    arena_for(requested).execute([&] {
      tbb::parallel_for(
          std::size_t{0}, threads, [&](std::size_t) { state.work(); }, tbb::simple_partitioner{});
    });
  } catch (const std::exception& error) {
    // Tasks never throw out of `work`: what reaches here is the scheduler
    // failing to start its threads.
    PoolOutcome out;
    out.stop = PoolStop::SpawnFailed;
    out.spawn_failure = error.what();
    return out;
  }
  return state.outcome();
}

}  // namespace tarvex::pool_detail

namespace tarvex {

std::expected<std::shared_ptr<const WorkerPool>, std::string> worker_pool(std::size_t threads) {
  const std::size_t count = std::clamp<std::size_t>(threads, 1, kMaxPoolThreads);
  try {
    return pool_detail::arena_slot_for(count).pool;
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::optional<std::size_t> current_worker_pool_threads() {
  if (pool_detail::serving_pool == nullptr) return std::nullopt;
  return pool_detail::serving_pool->threads();
}

void WorkerPool::run_every_impl(std::size_t count, void* context, EveryFn position) const {
  if (count == 0) return;
  if (threads_ == 1) {
    pool_detail::ServingMark mark(this);
    for (std::size_t i = 0; i < count; ++i) position(context, i);
    return;
  }
  auto& arena = *static_cast<tbb::task_arena*>(arena_);
  // Executing in the arena the caller already works in runs directly; from
  // another arena the caller joins this one until the run ends.
  arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          pool_detail::ServingMark mark(this);
          for (std::size_t i = range.begin(); i != range.end(); ++i) position(context, i);
        },
        tbb::auto_partitioner{});
  });
}

}  // namespace tarvex

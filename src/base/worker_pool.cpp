#include "base/worker_pool.hpp"

#include "base/interrupt.hpp"

#include <pthread.h>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Set in the child of a fork: the arenas and their threads are the
// parent's (the child has none of those threads, while the arenas may count
// them as taking part), so a run in the child waits for threads that never
// come. Every run there takes its positions on the calling thread instead,
// which changes no result.
std::atomic<bool> forked_child{false};

void mark_forked_child() { forked_child.store(true, std::memory_order_relaxed); }

bool in_forked_child() {
  static const bool watched = ::pthread_atfork(nullptr, nullptr, &mark_forked_child) == 0;
  // Without the watch a fork goes unseen: the pool then runs as before.
  return watched && forked_child.load(std::memory_order_relaxed);
}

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

// Threads started to see whether the process can run them, each waiting
// until the last has been started (or one could not be), so that all of
// them exist at once.
class ThreadTrial {
 public:
  // Whether `count` threads with stacks of `stack_size` bytes can run
  // alongside the process's others; the system's reason when they cannot.
  std::optional<std::string> run(std::size_t count, std::size_t stack_size) {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return std::string("thread attributes unavailable");
    if (stack_size != 0) ::pthread_attr_setstacksize(&attributes, stack_size);
    std::vector<pthread_t> started;
    std::optional<std::string> failure;
    try {
      started.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        pthread_t thread;
        const int code = ::pthread_create(&thread, &attributes, &ThreadTrial::wait, this);
        if (code != 0) {
          failure = std::string(std::strerror(code));
          break;
        }
        started.push_back(thread);
      }
    } catch (const std::bad_alloc&) {
      failure = std::string(std::strerror(ENOMEM));
    }
    ::pthread_attr_destroy(&attributes);
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_changed_.notify_all();
    for (pthread_t thread : started) ::pthread_join(thread, nullptr);
    return failure;
  }

 private:
  static void* wait(void* context) {
    auto& trial = *static_cast<ThreadTrial*>(context);
    std::unique_lock lock(trial.mutex_);
    trial.released_changed_.wait(lock, [&] { return trial.released_; });
    return nullptr;
  }

  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
};

// The scheduler starts a pool's workers on demand from threads of its own,
// and a worker it cannot start ends the process there: no caller is left
// to be told. So before an arena of more threads than any arena so far is
// made, as many threads as its workers (one less than its count) are
// started and joined here, with the stack the scheduler gives its
// workers; a count the process cannot run (an address-space or
// thread-count limit) then fails the call that asked for it. The largest
// count that could run is kept: smaller arenas share its workers. Called
// under the arenas' lock.
std::optional<std::string> refusal_of_thread_count(std::size_t threads) {
  static std::size_t proven = 1;
  if (threads <= proven) return std::nullopt;
  const auto stack =
      tbb::global_control::active_value(tbb::global_control::thread_stack_size);
  if (auto failure = ThreadTrial().run(threads - 1, stack)) {
    return "cannot start " + std::to_string(threads - 1) + " worker threads: " + *failure;
  }
  proven = threads;
  return std::nullopt;
}

// The slot of an arena of `threads` threads, made on first use; the
// failure's text when the threads cannot be started (the slot then stays
// empty, for a later call to try again).
std::expected<ArenaSlot*, std::string> arena_slot_for(std::size_t threads) {
  // The fork watch is set up before the first arena exists, so that no
  // child inherits an arena unseen.
  (void)in_forked_child();
  static std::mutex mutex;
  static auto* arenas = new std::map<std::size_t, ArenaSlot>();
  std::lock_guard lock(mutex);
  ArenaSlot& slot = (*arenas)[threads];
  if (!slot.arena) {
    if (auto refused = refusal_of_thread_count(threads)) return std::unexpected(std::move(*refused));
    try {
      allow_parallelism(threads);
      auto arena = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
      arena->initialize();
      slot.pool = std::make_shared<const WorkerPool>(threads, arena.get());
      slot.arena = std::move(arena);
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }
  return &slot;
}

std::expected<tbb::task_arena*, std::string> arena_for(std::size_t threads) {
  auto slot = arena_slot_for(threads);
  if (!slot) return std::unexpected(std::move(slot.error()));
  return (*slot)->arena.get();
}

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

// Positions go out in chunks from one shared counter, in increasing order.
// A chunk is small enough to even out positions of unequal cost and large
// enough to keep the counter and the results of one chunk with one thread;
// chunks shrink as the positions run out, down to one position, so that the
// threads finish together instead of all but one waiting on the last full
// chunk. A thread that starts late (woken late by the system) takes what is
// left rather than a share set aside for it.
class ChunkCounter {
 public:
  ChunkCounter(std::size_t count, std::size_t threads)
      : count_(count), threads_(threads), largest_(std::clamp<std::size_t>(count / (threads * 8), 1, 64)) {}

  // The next chunk [first, end), or none (first >= end) once every position
  // is handed out.
  std::pair<std::size_t, std::size_t> take() {
    const std::size_t seen = next_.load(std::memory_order_relaxed);
    if (seen >= count_) return {count_, count_};
    const std::size_t chunk = std::clamp<std::size_t>((count_ - seen) / (threads_ * 4), 1, largest_);
    const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
    if (first >= count_) return {count_, count_};
    return {first, std::min(first + chunk, count_)};
  }

  [[nodiscard]] bool exhausted() const { return next_.load(std::memory_order_relaxed) >= count_; }

 private:
  // The counter every hand-out writes sits on a cache line of its own: the
  // fields read before every position then stay shared in each core's cache
  // instead of moving with it.
  static constexpr std::size_t kLine = 64;
  const std::size_t count_;
  const std::size_t threads_;
  const std::size_t largest_;
  alignas(kLine) std::atomic<std::size_t> next_{0};
  char after_next_[kLine - sizeof(std::atomic<std::size_t>)] = {};
};

class Run {
 public:
  Run(std::size_t count, std::size_t threads, const PoolOptions& options, void* context,
      PositionFn position)
      : chunks_(count, threads),
        interruptible_(options.interruptible),
        context_(context),
        position_(position) {}

  // The loop of one thread: takes chunks until none is left or the run stops.
  void work() {
    PoolThreadMark mark;
    try {
      while (failed_at_.load(std::memory_order_relaxed) == kNone &&
             !panicked_.load(std::memory_order_relaxed)) {
        if (chunks_.exhausted()) break;
        if (interruptible_ && interrupt_requested()) {
          interrupted_.store(true, std::memory_order_relaxed);
          break;
        }
        const auto [first, end] = chunks_.take();
        if (first >= end) break;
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
    } else if (interrupted_.load() && !chunks_.exhausted()) {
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

  ChunkCounter chunks_;
  const bool interruptible_;
  void* const context_;
  const PositionFn position_;
  std::atomic<std::size_t> failed_at_{kNone};
  std::atomic<bool> panicked_{false};
  std::atomic<bool> interrupted_{false};
};

MakerGroups one_group(std::size_t count) {
  MakerGroups out;
  out.tags.push_back(0);
  out.starts = {0, count};
  out.positions.resize(count);
  for (std::size_t i = 0; i < count; ++i) out.positions[i] = i;
  return out;
}

}  // namespace

PoolOutcome run(std::size_t count, const PoolOptions& options, void* context, PositionFn position) {
  const std::size_t requested =
      options.n_jobs <= 1 ? 1 : std::min(static_cast<std::size_t>(options.n_jobs), kMaxPoolThreads);
  const std::size_t threads = on_pool_thread || in_forked_child()
                                  ? 1
                                  : std::min(requested, std::max<std::size_t>(count, 1));
  Run state(count, threads, options, context, position);
  if (threads == 1) {
    state.work();
    return state.outcome();
  }
  auto arena = arena_for(requested);
  if (!arena) {
    PoolOutcome out;
    out.stop = PoolStop::SpawnFailed;
    out.spawn_failure = std::move(arena.error());
    return out;
  }
  try {
    (*arena)->execute([&] {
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

void release_by_maker(std::span<const std::uint32_t> makers, std::int32_t n_jobs, void* context,
                      ReleaseFn release) {
  const std::size_t count = makers.size();
  const std::size_t threads =
      n_jobs <= 1 ? 1 : std::min(static_cast<std::size_t>(n_jobs), kMaxPoolThreads);
  std::optional<MakerGroups> groups;
  if (threads > 1 && !on_pool_thread && !in_forked_child()) {
    try {
      groups = group_by_maker(makers);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!groups) {
    for (std::size_t i = 0; i < count; ++i) release(context, i);
    return;
  }
  // Each group is taken in small chunks from a counter of its own: its maker
  // starts on it, and a thread done with its own group helps with the
  // others, so that the run ends together even when the makers built
  // unequal shares (or some maker takes no part in this run).
  constexpr std::size_t kChunk = 16;
  struct alignas(64) Cursor {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
  };
  const std::size_t group_count = groups->tags.size();
  std::vector<Cursor> cursors(group_count);
  for (std::size_t g = 0; g < group_count; ++g) {
    cursors[g].next.store(groups->starts[g], std::memory_order_relaxed);
    cursors[g].end = groups->starts[g + 1];
  }
  const auto drain = [&](std::size_t g) {
    Cursor& cursor = cursors[g];
    while (true) {
      const std::size_t first = cursor.next.fetch_add(kChunk, std::memory_order_relaxed);
      if (first >= cursor.end) return;
      const std::size_t end = std::min(first + kChunk, cursor.end);
      for (std::size_t k = first; k < end; ++k) release(context, groups->positions[k]);
    }
  };
  const auto work = [&] {
    PoolThreadMark mark;
    const auto found = std::find(groups->tags.begin(), groups->tags.end(), pool_thread_tag());
    const std::size_t own =
        found == groups->tags.end() ? 0 : static_cast<std::size_t>(found - groups->tags.begin());
    for (std::size_t step = 0; step < group_count; ++step) drain((own + step) % group_count);
  };
  auto arena = arena_for(threads);
  if (!arena) {
    // The threads cannot be started: everything is released here.
    work();
    return;
  }
  try {
    (*arena)->execute([&] {
      tbb::parallel_for(
          std::size_t{0}, threads, [&](std::size_t) { work(); }, tbb::simple_partitioner{});
    });
  } catch (const std::exception&) {
    // The scheduler could not start its threads: what is left is released
    // here.
    work();
  }
}

}  // namespace tarvex::pool_detail

namespace tarvex {

MakerGroups group_by_maker(std::span<const std::uint32_t> makers) {
  MakerGroups out;
  std::vector<std::uint32_t> group_of(makers.size());
  std::vector<std::size_t> sizes;
  std::size_t last = 0;
  for (std::size_t i = 0; i < makers.size(); ++i) {
    // Neighbouring positions were mostly made by one thread (positions go
    // out in chunks), so the last group found is tried first.
    if (out.tags.empty() || out.tags[last] != makers[i]) {
      const auto found = std::find(out.tags.begin(), out.tags.end(), makers[i]);
      if (found == out.tags.end()) {
        if (out.tags.size() == kMaxMakerGroups) return pool_detail::one_group(makers.size());
        out.tags.push_back(makers[i]);
        sizes.push_back(0);
        last = out.tags.size() - 1;
      } else {
        last = static_cast<std::size_t>(found - out.tags.begin());
      }
    }
    group_of[i] = static_cast<std::uint32_t>(last);
    ++sizes[last];
  }
  out.starts.assign(out.tags.size() + 1, 0);
  for (std::size_t g = 0; g < sizes.size(); ++g) out.starts[g + 1] = out.starts[g] + sizes[g];
  std::vector<std::size_t> next(out.starts.begin(), out.starts.end() - 1);
  out.positions.resize(makers.size());
  for (std::size_t i = 0; i < makers.size(); ++i) out.positions[next[group_of[i]]++] = i;
  return out;
}

std::uint32_t pool_thread_tag() {
  static std::atomic<std::uint32_t> issued{0};
  // Tags wrap only after four billion threads; 0 stays free for "unknown".
  thread_local const std::uint32_t tag = [] {
    std::uint32_t made = issued.fetch_add(1, std::memory_order_relaxed) + 1;
    while (made == 0) made = issued.fetch_add(1, std::memory_order_relaxed) + 1;
    return made;
  }();
  return tag;
}

std::expected<std::shared_ptr<const WorkerPool>, std::string> worker_pool(std::size_t threads) {
  const std::size_t count = std::clamp<std::size_t>(threads, 1, kMaxPoolThreads);
  auto slot = pool_detail::arena_slot_for(count);
  if (!slot) return std::unexpected(std::move(slot.error()));
  return (*slot)->pool;
}

std::optional<std::size_t> current_worker_pool_threads() {
  if (pool_detail::serving_pool == nullptr) return std::nullopt;
  return pool_detail::serving_pool->threads();
}

void WorkerPool::wake() const {
  if (threads_ == 1 || pool_detail::in_forked_child()) return;
  auto& arena = *static_cast<tbb::task_arena*>(arena_);
  // Work put in the arena calls its threads in; finding no more, they spin
  // a while before sleeping again.
  try {
    arena.enqueue([] {});
  } catch (const std::exception&) {
    // A pool that cannot take the task wakes with its run instead.
  }
}

void WorkerPool::run_every_impl(std::size_t count, void* context, EveryFn position) const {
  if (count == 0) return;
  if (threads_ == 1 || pool_detail::in_forked_child()) {
    pool_detail::ServingMark mark(this);
    for (std::size_t i = 0; i < count; ++i) position(context, i);
    return;
  }
  auto& arena = *static_cast<tbb::task_arena*>(arena_);
  // Each thread takes chunks from one counter until none is left, rather
  // than ranges split ahead: on a host that wakes some threads milliseconds
  // late, a range set aside for a late thread (or held by one the system
  // stops) is what the others would wait on at the end.
  const std::size_t workers = std::min(threads_, count);
  pool_detail::ChunkCounter chunks(count, workers);
  // Executing in the arena the caller already works in runs directly; from
  // another arena the caller joins this one until the run ends.
  arena.execute([&] {
    tbb::parallel_for(
        std::size_t{0}, workers,
        [&](std::size_t) {
          pool_detail::ServingMark mark(this);
          while (true) {
            const auto [first, end] = chunks.take();
            if (first >= end) break;
            for (std::size_t i = first; i < end; ++i) position(context, i);
          }
        },
        tbb::simple_partitioner{});
  });
}

}  // namespace tarvex

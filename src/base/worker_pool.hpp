// The worker pool: one call runs a task over the positions 0 .. count-1 of
// an input on several threads and hands back what each position gave, in
// input order.
//
// - Ordering: a position's result is stored at its own index, so results
//   come back in input order whatever thread computed them and however
//   uneven the work; they never depend on the thread count.
// - Chunking: positions are handed out in chunks, in increasing order, from
//   one shared counter; a chunk is small enough to even out positions of
//   unequal cost and large enough that its results stay with one thread,
//   and chunks shrink to single positions as the positions run out, so
//   that the threads finish together.
// - Errors: a position that fails stops the handing out of further chunks;
//   chunks already handed out finish, skipping positions past the lowest
//   failure known, so the caller gets the first error in input order (every
//   position before it ran). A task that throws stops the run the same way
//   and is reported as `PoolStop::Panicked`.
// - Interruption: while `interruptible`, the pool polls the process-wide
//   interrupt flag (`interrupt_requested`) before each chunk and stops
//   handing out chunks once it is set (`PoolStop::Interrupted`); results of
//   positions not reached are then absent. Every thread working in a run
//   (and a helper thread, from its start) has the interrupt use of the
//   thread that started it (base/interrupt.hpp), so that the pool, and
//   every computation of its tasks, stops at Ctrl-C exactly when the
//   caller's own would.
// - Thread counts: `n_jobs` is the number of threads, the calling thread
//   one of them; 1 runs every position on the calling thread. A count of 0
//   or less asks for a count from the processor count, which this platform
//   does not offer: callers refuse it with their own thread-count error
//   before running (the pool itself runs such a count on the calling
//   thread). No more threads work than there are positions, nor more than
//   `kMaxPoolThreads`: a huge count costs nothing, and results never
//   depend on it. A caller already on a pool thread (a task that runs the
//   pool again) runs inline on its own thread instead of nesting.
// - Threads: the pool of a thread count is made on first use and kept, its
//   threads sleeping between runs, so that later calls with that count run
//   on the same threads. Every thread of a pool is started when the pool is
//   made, by the call that asks for it, on the calling thread, before any
//   position is handed out; a run never starts a thread, so nothing that
//   happens later in the process (an address-space or thread limit
//   reached) can fail one. Each thread makes its thread-local storage and
//   its heap before the next is started, and under an address-space limit
//   a pool starts only where the limit leaves room for every thread's
//   stack (4 MiB) and heap (64 MiB, the C library's per-thread heap) and
//   64 MiB more: the C library ends the process when a thread cannot
//   allocate its thread-local storage later. A pool whose threads cannot
//   all be started is torn down (the threads that did start are stopped
//   and joined) and the call is refused with the system's reason
//   (`PoolStop::SpawnFailed`, the error of `worker_pool`); a later call
//   tries again. Pools no run holds are let go, their threads joined, when
//   the pools kept would otherwise hold more than `kMaxKeptPoolThreads`
//   threads.
// - Thread-local storage: every pool thread makes its share of this
//   library's thread-local storage and of the C++ runtime's when it starts,
//   before the pool is reported started, and a calling thread makes its own
//   before it takes part in a run (`prepare_thread_storage`): the C library
//   ends the process when a thread's first use of it finds no memory.
// - Forks: in the child of a fork the pools are the parent's and their
//   threads are not there, so every run in the child (of any kind below)
//   takes its positions on the calling thread.
#pragma once

#include <pthread.h>

#include "base/thread_storage.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kMaxPoolThreads = 256;
inline constexpr std::size_t kMaxKeptPoolThreads = 2 * kMaxPoolThreads;

enum class PoolStop : std::uint8_t {
  Completed,    // every position ran, or the run stopped at a failing position
  Interrupted,  // the interrupt flag was set before every chunk was handed out
  Panicked,     // a task threw
  SpawnFailed,  // the threads could not be started
};

struct PoolOptions {
  std::int32_t n_jobs = 1;
  // Whether the interrupt flag stops the run; off for callers whose results
  // have no interrupted form.
  bool interruptible = true;
};

// How a run ended: `failed_at` is the lowest failing position, if any;
// `spawn_failure` says why threads could not be started ("cannot start N
// worker threads: " and the system's reason), `spawn_reason` is the
// system's reason alone and `spawn_code` its error number.
struct PoolOutcome {
  PoolStop stop = PoolStop::Completed;
  std::optional<std::size_t> failed_at;
  std::string spawn_failure;
  std::string spawn_reason;
  int spawn_code = 0;
};

namespace pool_detail {
// Runs `position(context, i)` for the positions of `count`; it returns
// false when position i failed.
using PositionFn = bool (*)(void* context, std::size_t i);
PoolOutcome run(std::size_t count, const PoolOptions& options, void* context, PositionFn position);
}  // namespace pool_detail

// Runs `task(i)` for every position; `task` returns true when the position
// succeeded and false when it failed (the task keeps its own results and
// errors).
template <class Task>
PoolOutcome for_each_position(std::size_t count, const PoolOptions& options, Task&& task) {
  using Bare = std::remove_reference_t<Task>;
  return pool_detail::run(count, options, const_cast<void*>(static_cast<const void*>(&task)),
                          [](void* context, std::size_t i) -> bool {
                            return (*static_cast<Bare*>(context))(i);
                          });
}

// A number naming the calling thread, fixed for the life of the thread and
// never given to another thread (never 0).
std::uint32_t pool_thread_tag();

// The positions of `makers` grouped by the thread that made them (their
// `pool_thread_tag`s, 0 for one not known), in input order within a group:
// group g is `positions[starts[g] .. starts[g + 1])`, made by `tags[g]`.
// Past `kMaxMakerGroups` distinct makers there is no pool behind them to
// speak of, and every position is in one group of tag 0.
struct MakerGroups {
  std::vector<std::uint32_t> tags;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> positions;
};
inline constexpr std::size_t kMaxMakerGroups = 2 * kMaxPoolThreads;
MakerGroups group_by_maker(std::span<const std::uint32_t> makers);

namespace pool_detail {
using ReleaseFn = void (*)(void* context, std::size_t i);
void release_by_maker(std::span<const std::uint32_t> makers, std::int32_t n_jobs, void* context,
                      ReleaseFn release);
}  // namespace pool_detail

// Runs `release(i)` once for every position of `makers` on the pool of
// `n_jobs` threads, each position on the thread whose `pool_thread_tag` is
// `makers[i]` where that thread takes part in the run, else on any thread of
// it. Only a pool kept for that count serves (the makers are its threads);
// without one every position is released on the calling thread, and no
// thread is started. Meant for dropping what a pool run built: memory freed by the thread
// that allocated it goes back to that thread's own heap without a lock,
// while memory freed by another thread contends for the owner's heap (and
// with the owner itself when it is allocating). `release` must not throw.
template <class Release>
void release_by_maker(std::span<const std::uint32_t> makers, std::int32_t n_jobs,
                      Release&& release) {
  using Bare = std::remove_reference_t<Release>;
  pool_detail::release_by_maker(makers, n_jobs,
                                const_cast<void*>(static_cast<const void*>(&release)),
                                [](void* context, std::size_t i) {
                                  (*static_cast<Bare*>(context))(i);
                                });
}

namespace pool_detail {
class Crew;
}  // namespace pool_detail

// A pool of a fixed thread count, shared: one per thread count, made on
// first use with all its threads and kept (the same pools
// `for_each_position` runs on), so that successive runs of one count reuse
// the same threads. `run_every` maps every position 0 .. count-1 through
// `position`, all of them whatever they give, and returns once all ran; the
// positions go out in chunks from one counter, as `for_each_position`'s do.
// The caller takes part: a thread that is no worker of the pool works in
// the run beside the pool's threads until every position ran, and a worker
// of this pool running it again (nested) works in the inner run with those
// of its fellows that are free. A position that throws ends the run: the
// positions handed out finish and the exception reaches the caller.
class WorkerPool {
 public:
  [[nodiscard]] std::size_t threads() const { return threads_; }

  template <class Task>
  void run_every(std::size_t count, Task&& task) const {
    using Bare = std::remove_reference_t<Task>;
    run_every_impl(count, const_cast<void*>(static_cast<const void*>(&task)),
                   [](void* context, std::size_t i) { (*static_cast<Bare*>(context))(i); });
  }

  // Starts waking the pool's sleeping threads without waiting for them, so
  // that a caller with serial work to do before a run (laying out its
  // result slots) overlaps it with their wake-up; the run then finds them
  // awake. Changes no result and may be called at any time.
  void wake() const;

  // Internal: made only by `worker_pool`, which starts the crew's threads;
  // the pool owns them and stops and joins them when it goes.
  WorkerPool(std::size_t threads, pool_detail::Crew* crew) : threads_(threads), crew_(crew) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  [[nodiscard]] pool_detail::Crew* crew() const { return crew_; }

 private:
  using EveryFn = void (*)(void* context, std::size_t i);
  void run_every_impl(std::size_t count, void* context, EveryFn position) const;

  std::size_t threads_;
  pool_detail::Crew* crew_;  // the pool's threads; none in a forked child or at one thread
};

// The pool of `threads` threads (1 .. kMaxPoolThreads; larger counts get
// kMaxPoolThreads, 0 counts as 1), or the text of the failure to start it.
std::expected<std::shared_ptr<const WorkerPool>, std::string> worker_pool(std::size_t threads);

// Starts `run(context)` on a thread of its own, started as the pool starts
// its threads (the pool's stack size, asynchronous signals blocked, its
// thread-local storage set up before `run` runs, room kept under an
// address-space limit), for a thread that serves one caller beside the pool
// (reading batches ahead); the caller joins it. 0, or the error number when
// the thread cannot be started.
int start_helper_thread(pthread_t& thread, void (*run)(void*), void* context);

// The thread count of the `WorkerPool` whose run the calling thread is
// working in, if any.
std::optional<std::size_t> current_worker_pool_threads();

// The error of a `parallel_map` run: the first failing position's error,
// or how the pool stopped short of every position.
template <class E>
struct PoolError {
  PoolOutcome outcome;
  std::optional<E> error;  // set when a position failed
};

// `task(i)` gives `std::expected<T, E>`; the result holds every value in
// input order, else the first error in input order (or the pool's stop).
template <class T, class E, class Task>
std::expected<std::vector<T>, PoolError<E>> parallel_map(std::size_t count,
                                                         const PoolOptions& options, Task&& task) {
  std::vector<std::optional<T>> values(count);
  std::vector<std::optional<E>> errors(count);
  PoolOutcome outcome = for_each_position(count, options, [&](std::size_t i) {
    std::expected<T, E> made = task(i);
    if (!made) {
      errors[i].emplace(std::move(made.error()));
      return false;
    }
    values[i].emplace(std::move(*made));
    return true;
  });
  const bool broke = outcome.stop == PoolStop::Panicked || outcome.stop == PoolStop::SpawnFailed;
  if (!broke && outcome.failed_at) {
    std::optional<E> first = std::move(errors[*outcome.failed_at]);
    return std::unexpected(PoolError<E>{std::move(outcome), std::move(first)});
  }
  if (outcome.stop != PoolStop::Completed) {
    return std::unexpected(PoolError<E>{std::move(outcome), std::nullopt});
  }
  std::vector<T> out;
  out.reserve(count);
  for (std::optional<T>& value : values) out.push_back(std::move(*value));
  return out;
}

}  // namespace tarvex

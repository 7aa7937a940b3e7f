#include "base/worker_pool.hpp"

#include "base/interrupt.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvex {
namespace {

// Uneven work: some positions cost a thousand times more than others, so
// threads finish their chunks out of order.
std::uint64_t uneven_value(std::size_t i) {
  std::uint64_t value = i;
  const std::size_t rounds = (i % 7 == 0) ? 20000 : 20;
  for (std::size_t r = 0; r < rounds; ++r) {
    value = value * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  return value;
}

std::vector<std::uint64_t> uneven_serial(std::size_t count) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(uneven_value(i));
  return out;
}

TEST(WorkerPool, ResultsKeepInputOrderForEveryThreadCount) {
  for (const std::size_t count : {0u, 1u, 5u, 1000u}) {
    const std::vector<std::uint64_t> expected = uneven_serial(count);
    for (const std::int32_t n_jobs : {-3, 0, 1, 2, 8, 300}) {
      auto got = parallel_map<std::uint64_t, std::string>(
          count, {.n_jobs = n_jobs},
          [](std::size_t i) -> std::expected<std::uint64_t, std::string> { return uneven_value(i); });
      ASSERT_TRUE(got) << count << " " << n_jobs;
      EXPECT_EQ(*got, expected) << count << " " << n_jobs;
    }
  }
}

// Chunks shrink as the positions run out: every position still runs once,
// whatever the count against the thread count and the largest chunk.
TEST(WorkerPool, EveryPositionRunsExactlyOnce) {
  for (const std::size_t count : {1u, 3u, 63u, 64u, 65u, 1025u, 4097u}) {
    for (const std::int32_t n_jobs : {2, 3, 8}) {
      std::vector<std::atomic<int>> runs(count);
      const PoolOutcome outcome = for_each_position(count, {.n_jobs = n_jobs}, [&](std::size_t i) {
        runs[i].fetch_add(1);
        return true;
      });
      EXPECT_EQ(outcome.stop, PoolStop::Completed);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " " << n_jobs << " " << i;
      // A shared pool hands out its positions the same way, to as many
      // threads as it has, fewer positions than threads included.
      auto pool = worker_pool(static_cast<std::size_t>(n_jobs));
      ASSERT_TRUE(pool);
      (*pool)->wake();
      std::vector<std::atomic<int>> every(count);
      (*pool)->run_every(count, [&](std::size_t i) {
        EXPECT_EQ(current_worker_pool_threads(), std::optional<std::size_t>(n_jobs));
        every[i].fetch_add(1);
      });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(every[i].load(), 1) << count << " " << n_jobs << " " << i;
    }
  }
}

TEST(WorkerPool, TheFirstErrorInInputOrderWins) {
  // Position 700 fails quickly; 300 fails only after long work, so another
  // thread usually sees 700 first. Positions past the first failure run or
  // not, but never decide the outcome.
  for (const std::int32_t n_jobs : {1, 4, 16}) {
    auto got = parallel_map<std::uint64_t, std::string>(
        1000, {.n_jobs = n_jobs}, [](std::size_t i) -> std::expected<std::uint64_t, std::string> {
          if (i == 700) return std::unexpected("late " + std::to_string(i));
          if (i == 300) {
            volatile std::uint64_t sink = uneven_value(7 * 10);
            (void)sink;
            return std::unexpected("early " + std::to_string(i));
          }
          return uneven_value(i);
        });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().outcome.stop, PoolStop::Completed);
    ASSERT_TRUE(got.error().error);
    EXPECT_EQ(*got.error().error, "early 300") << n_jobs;
    EXPECT_EQ(got.error().outcome.failed_at, 300u);
  }
}

TEST(WorkerPool, AFailureStopsHandingOutChunks) {
  std::atomic<std::size_t> ran{0};
  const PoolOutcome outcome = for_each_position(100000, {.n_jobs = 4}, [&](std::size_t i) {
    ran.fetch_add(1);
    return i != 10;
  });
  EXPECT_EQ(outcome.failed_at, 10u);
  EXPECT_LT(ran.load(), 100000u / 2);
}

TEST(WorkerPool, AThrowingTaskIsReportedAsAPanic) {
  for (const std::int32_t n_jobs : {1, 4}) {
    const auto task = [](std::size_t i) -> bool {
      if (i == 42) throw std::runtime_error("boom");
      return true;
    };
    const PoolOutcome outcome = for_each_position(500, {.n_jobs = n_jobs}, task);
    EXPECT_EQ(outcome.stop, PoolStop::Panicked) << n_jobs;
  }
}

TEST(WorkerPool, AnInterruptStopsTheRunEarly) {
  for (const std::int32_t n_jobs : {1, 4}) {
    std::atomic<std::size_t> ran{0};
    PoolOutcome outcome;
    {
      // The scope stands in for the long computation that Ctrl-C reaches.
      const InterruptScope scope;
      outcome = for_each_position(100000, {.n_jobs = n_jobs}, [&](std::size_t i) {
        ran.fetch_add(1);
        if (i == 100) request_interrupt();
        return true;
      });
    }
    EXPECT_EQ(outcome.stop, PoolStop::Interrupted) << n_jobs;
    EXPECT_FALSE(outcome.failed_at);
    EXPECT_LT(ran.load(), 100000u / 2) << n_jobs;
    EXPECT_FALSE(interrupt_requested());
  }
  // A caller that does not poll the flag runs every position.
  std::atomic<std::size_t> ran{0};
  {
    const InterruptScope scope;
    request_interrupt();
    const PoolOutcome outcome =
        for_each_position(1000, {.n_jobs = 4, .interruptible = false}, [&](std::size_t) {
          ran.fetch_add(1);
          return true;
        });
    EXPECT_EQ(outcome.stop, PoolStop::Completed);
  }
  EXPECT_EQ(ran.load(), 1000u);
}

TEST(WorkerPool, ANestedRunStaysOnItsThread) {
  // Each outer position runs an inner pool; every inner position must run on
  // the thread of its outer position.
  auto got = parallel_map<bool, std::string>(
      64, {.n_jobs = 4}, [](std::size_t outer) -> std::expected<bool, std::string> {
        const auto self = std::this_thread::get_id();
        auto inner = parallel_map<std::uint64_t, std::string>(
            50, {.n_jobs = 4}, [&](std::size_t i) -> std::expected<std::uint64_t, std::string> {
              if (std::this_thread::get_id() != self) {
                return std::unexpected("nested on another thread");
              }
              return uneven_value(outer + i);
            });
        if (!inner) return std::unexpected(inner.error().error.value_or("inner stopped"));
        return true;
      });
  ASSERT_TRUE(got) << got.error().error.value_or("");
  EXPECT_EQ(got->size(), 64u);
}

TEST(WorkerPool, ARunEveryInsideARunEveryGivesEveryPositionOnce) {
  // A position of a shared pool's run runs the same pool again (nested on
  // its worker) and a pool of another count (which it joins): each inner
  // position runs once, with uneven work so that threads take chunks out of
  // turn.
  auto outer_pool = worker_pool(4);
  auto other_pool = worker_pool(3);
  ASSERT_TRUE(outer_pool && other_pool);
  constexpr std::size_t kOuter = 40;
  constexpr std::size_t kInner = 70;
  std::vector<std::atomic<int>> same(kOuter * kInner);
  std::vector<std::atomic<int>> other(kOuter * kInner);
  std::atomic<std::uint64_t> sink{0};
  (*outer_pool)->run_every(kOuter, [&](std::size_t outer) {
    (*outer_pool)->run_every(kInner, [&](std::size_t i) {
      sink.fetch_add(uneven_value(outer * kInner + i) & 1);
      same[outer * kInner + i].fetch_add(1);
    });
    (*other_pool)->run_every(kInner, [&](std::size_t i) { other[outer * kInner + i].fetch_add(1); });
  });
  for (std::size_t k = 0; k < kOuter * kInner; ++k) {
    ASSERT_EQ(same[k].load(), 1) << k;
    ASSERT_EQ(other[k].load(), 1) << k;
  }
}

TEST(WorkerPool, ReleaseByMakerReleasesEveryPositionOnce) {
  // Makers from a real run, none known, and more distinct makers than a
  // pool has threads; from a plain thread and from inside a pool run.
  constexpr std::size_t kCount = 5000;
  std::vector<std::uint32_t> from_run(kCount);
  (void)for_each_position(kCount, {.n_jobs = 4}, [&](std::size_t i) {
    from_run[i] = pool_thread_tag();
    return true;
  });
  std::vector<std::uint32_t> unknown(kCount, 0);
  std::vector<std::uint32_t> many(kCount);
  for (std::size_t i = 0; i < kCount; ++i) many[i] = static_cast<std::uint32_t>(i % 997 + 1);
  for (const auto* makers : {&from_run, &unknown, &many}) {
    for (const std::int32_t n_jobs : {1, 2, 8}) {
      for (const bool nested : {false, true}) {
        std::vector<std::atomic<int>> released(kCount);
        const auto release_all = [&] {
          release_by_maker(*makers, n_jobs, [&](std::size_t i) { released[i].fetch_add(1); });
        };
        if (nested) {
          (void)for_each_position(1, {.n_jobs = 2}, [&](std::size_t) {
            release_all();
            return true;
          });
        } else {
          release_all();
        }
        for (std::size_t i = 0; i < kCount; ++i) {
          ASSERT_EQ(released[i].load(), 1) << "position " << i << " n_jobs " << n_jobs;
        }
      }
    }
  }
  EXPECT_NE(pool_thread_tag(), 0u);
}

// A fork taken while a run holds every thread of a pool leaves the child
// none of those threads: runs in the child, of every kind, still give every
// position (a child that hangs instead is stopped by its alarm and fails).
TEST(WorkerPool, RunsInAForkedChildGiveEveryPosition) {
  constexpr std::int32_t kJobs = 4;
  std::atomic<int> inside{0};
  std::atomic<bool> done{false};
  std::thread busy([&] {
    (void)for_each_position(kJobs, {.n_jobs = kJobs, .interruptible = false}, [&](std::size_t) {
      inside.fetch_add(1);
      while (!done.load()) std::this_thread::yield();
      return true;
    });
  });
  // Each position holds its thread, so all of them are in the run.
  while (inside.load() < kJobs) std::this_thread::yield();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    int failures = 0;
    auto mapped = parallel_map<std::uint64_t, std::string>(
        1000, {.n_jobs = kJobs}, [](std::size_t i) -> std::expected<std::uint64_t, std::string> {
          return uneven_value(i);
        });
    if (!mapped || *mapped != uneven_serial(1000)) ++failures;
    auto pool = worker_pool(kJobs);
    std::vector<std::atomic<int>> seen(1000);
    if (pool) (*pool)->run_every(1000, [&](std::size_t i) { seen[i].fetch_add(1); });
    std::vector<std::uint32_t> makers(1000, 0);
    release_by_maker(makers, kJobs, [&](std::size_t i) { seen[i].fetch_add(1); });
    for (const auto& count : seen) failures += count.load() != (pool ? 2 : 1);
    ::_exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  done.store(true);
  busy.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// A figure of this process from /proc/self/status ("VmSize", "Threads").
std::size_t process_status(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  const std::string pattern = std::string(field) + ": %zu";
  std::size_t value = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, pattern.c_str(), &value) == 1) break;
  }
  std::fclose(status);
  return value;
}

std::size_t threads_now() { return process_status("Threads"); }

// Runs of every kind under an address space with room for few threads: a
// pool of more threads than fit is refused with the system's reason before
// any of its threads starts (the release runs its positions on the calling
// thread instead), and leaves no thread behind; a count that fits runs as
// before, and once the limit is raised the pool refused before is made.
// The number of checks that failed.
int runs_under_a_small_address_space() {
  const std::size_t room = process_status("VmSize") * 1024 + (std::size_t{512} << 20);
  if (const rlimit limit{room, RLIM_INFINITY}; ::setrlimit(RLIMIT_AS, &limit) != 0) return 100;
  int failures = 0;
  const std::size_t threads_before = threads_now();
  const PoolOutcome outcome =
      for_each_position(1000, {.n_jobs = 256, .interruptible = false}, [](std::size_t) { return true; });
  failures += outcome.stop != PoolStop::SpawnFailed;
  failures += outcome.spawn_failure != "cannot start 255 worker threads: " + outcome.spawn_reason;
  failures += outcome.spawn_reason != std::strerror(EAGAIN) || outcome.spawn_code != EAGAIN;
  auto pool = worker_pool(100000);
  failures += pool.has_value() || !pool.error().starts_with("cannot start 255 worker threads: ");
  failures += threads_now() != threads_before;
  std::vector<std::uint32_t> makers(1000, 0);
  std::vector<int> seen(1000, 0);
  release_by_maker(makers, 256, [&](std::size_t i) { ++seen[i]; });
  for (const int count : seen) failures += count != 1;
  failures += threads_now() != threads_before;
  auto mapped = parallel_map<std::uint64_t, std::string>(
      1000, {.n_jobs = 2}, [](std::size_t i) -> std::expected<std::uint64_t, std::string> {
        return uneven_value(i);
      });
  failures += !mapped || *mapped != uneven_serial(1000);
  if (const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY}; ::setrlimit(RLIMIT_AS, &unlimited) != 0) return 100;
  auto again = worker_pool(256);
  failures += !again || (*again)->threads() != 256;
  return failures;
}

// In a process of its own, started afresh, so that no pool of the test
// binary exists yet.
TEST(WorkerPool, APoolThatCannotStartIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(runs_under_a_small_address_space()), ::testing::ExitedWithCode(0), "");
}

// A pool's threads are all there once it is made, and runs start none: the
// threads of a second run of the same count are those of the first.
TEST(WorkerPool, APoolStartsEveryThreadWhenMadeAndRunsStartNone) {
  constexpr std::int32_t kJobs = 7;
  const std::size_t before = threads_now();
  auto pool = worker_pool(kJobs);
  ASSERT_TRUE(pool);
  const std::size_t made = threads_now();
  // The pool may have been made by an earlier test of this binary.
  EXPECT_TRUE(made == before || made == before + kJobs - 1) << before << " " << made;
  std::vector<std::set<std::uint32_t>> tags(2);
  std::mutex tags_lock;
  for (std::set<std::uint32_t>& seen : tags) {
    (void)for_each_position(5000, {.n_jobs = kJobs}, [&](std::size_t i) {
      (void)uneven_value(i);
      const std::lock_guard lock(tags_lock);
      seen.insert(pool_thread_tag());
      return true;
    });
    (*pool)->run_every(5000, [&](std::size_t i) {
      (void)uneven_value(i);
      const std::lock_guard lock(tags_lock);
      seen.insert(pool_thread_tag());
    });
  }
  EXPECT_EQ(threads_now(), made);
  std::set<std::uint32_t> own = tags[0];
  own.insert(tags[1].begin(), tags[1].end());
  EXPECT_LE(own.size(), static_cast<std::size_t>(kJobs) + 1);  // the pool's threads and this one
}

// The pools kept hold a bounded number of threads: pools nobody holds are
// let go (their threads joined) to make room, a pool still held is not.
TEST(WorkerPool, IdlePoolsAreLetGoToKeepTheThreadsKeptBounded) {
  auto held = worker_pool(kMaxPoolThreads);
  ASSERT_TRUE(held);
  for (const std::size_t count : {kMaxPoolThreads - 1, kMaxPoolThreads - 2}) {
    ASSERT_TRUE(worker_pool(count));
    // The test binary runs a few threads of its own beside the pools.
    EXPECT_LE(threads_now(), kMaxKeptPoolThreads + 8) << count;
  }
  // The held pool and the last one made are both there.
  EXPECT_GE(threads_now(), 1 + (kMaxPoolThreads - 1) + (kMaxPoolThreads - 3));
}

// A position of a shared pool's run that throws ends the run: the exception
// reaches the caller, whichever thread ran the position.
TEST(WorkerPool, AThrowInARunEveryReachesTheCaller) {
  auto pool = worker_pool(4);
  ASSERT_TRUE(pool);
  for (const std::size_t failing : {0u, 3u, 999u}) {
    EXPECT_THROW((*pool)->run_every(1000,
                                    [&](std::size_t i) {
                                      (void)uneven_value(i);
                                      if (i == failing) throw std::runtime_error("boom");
                                    }),
                 std::runtime_error)
        << failing;
  }
  // The pool runs on as before.
  std::vector<std::atomic<int>> runs(1000);
  (*pool)->run_every(1000, [&](std::size_t i) { runs[i].fetch_add(1); });
  for (const auto& count : runs) ASSERT_EQ(count.load(), 1);
}

// A helper thread starts with its signals as the pool's threads have them
// and runs its function once.
TEST(WorkerPool, AHelperThreadRunsItsFunction) {
  struct Seen {
    std::atomic<int> runs{0};
    std::atomic<bool> interrupt_blocked{false};
  } seen;
  pthread_t thread;
  ASSERT_EQ(start_helper_thread(
                thread,
                [](void* context) {
                  auto& into = *static_cast<Seen*>(context);
                  sigset_t mask;
                  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                  into.interrupt_blocked.store(::sigismember(&mask, SIGINT) == 1);
                  into.runs.fetch_add(1);
                },
                &seen),
            0);
  ::pthread_join(thread, nullptr);
  EXPECT_EQ(seen.runs.load(), 1);
  EXPECT_TRUE(seen.interrupt_blocked.load());
}

}  // namespace
}  // namespace tarvex

/*
 * Drives run_batch, which calls a step for each index and returns the results in index order or
 * one failure for the call, and the settings, pools and progress line around it. A BatchRun
 * carries the label used in errors, the bar title, the worker count and the progress options.
 * Pools are kept per thread count and shared between calls, so several tests end a bad run and
 * then start a plain one of the same size to show that the pool still works. Steps run on several
 * threads at once, so what they count is atomic.
 */
#include "batch/batch_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "batch/progress_bar.hpp"

namespace tarvex::batch {
namespace {

constexpr std::size_t kThreadCounts[] = {1, 2, 4, 8, 15};

// No bar and no callback, so what a test sees comes from the step and the worker count alone.
BatchRun run_with(std::size_t n_jobs) { return BatchRun{"batch.test", "Testing", n_jobs, false, nullptr}; }

// Uneven work, so that late items often finish before early ones.
std::uint64_t uneven(std::size_t i) {
  std::uint64_t value = i;
  // The rounds follow i % 7: item 7 does none and item 13 does 12000. Unsigned arithmetic wraps on
  // overflow, so the value depends on i alone and can be compared between threads.
  for (std::size_t k = 0; k < (i % 7) * 2000; ++k) value = value * 6364136223846793005ULL + 1;
  return value;
}

TEST(BatchRun, ResultsComeBackInInputOrderForEveryThreadCount) {
  std::vector<std::uint64_t> expected;
  for (std::size_t i = 0; i < 3000; ++i) expected.push_back(uneven(i));
  for (std::size_t n_jobs : kThreadCounts) {
    auto results = run_batch(expected.size(), run_with(n_jobs), [](std::size_t i) { return uneven(i); });
    ASSERT_TRUE(results.has_value()) << n_jobs;
    EXPECT_EQ(*results, expected) << n_jobs;
  }
  // No items is a success with an empty list, even with three workers asked for.
  auto empty = run_batch(0, run_with(3), [](std::size_t i) { return i; });
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(BatchRun, SettingsResolveCallThenBatchThenDefault) {
  MoleculeBatch plain;
  // With nothing set on the call or the batch, the fallbacks are one worker, no bar and Raise.
  EXPECT_EQ(resolve_n_jobs(std::nullopt, plain), 1u);
  EXPECT_FALSE(resolve_progress_bar(std::nullopt, plain));
  EXPECT_EQ(resolve_error_mode(std::nullopt, plain), BatchErrorMode::Raise);
  MoleculeBatch own;
  own.n_jobs = 6;
  own.progress_bar = true;
  own.error_mode = BatchErrorMode::Keep;
  EXPECT_EQ(resolve_n_jobs(std::nullopt, own), 6u);
  EXPECT_EQ(resolve_n_jobs(2, own), 2u);
  EXPECT_TRUE(resolve_progress_bar(std::nullopt, own));
  // An explicit false on the call is a setting of its own and beats the true of the batch; only
  // nullopt falls through to the next level.
  EXPECT_FALSE(resolve_progress_bar(false, own));
  EXPECT_EQ(resolve_error_mode(std::nullopt, own), BatchErrorMode::Keep);
  EXPECT_EQ(resolve_error_mode(BatchErrorMode::Raise, own), BatchErrorMode::Raise);
}

TEST(BatchRun, ZeroWorkersFailBeforeAnyItemRuns) {
  MoleculeBatch zero;
  zero.n_jobs = 0;
  // Zero reaches the run by three ways: from the batch, from the call parameters and from a run
  // built by hand. The check must therefore sit in run_batch or be carried to it, and all three
  // must give the same text.
  for (const BatchRun& run : {batch_run_for("batch.test", "Testing", BatchParams{}, zero),
                              batch_run_for("batch.test", "Testing", BatchParams{0, {}, {}}, MoleculeBatch{}),
                              // The bar is made before the count is tested.
                              BatchRun{"batch.test", "Testing", 0, true, nullptr}}) {
    std::atomic<int> ran{0};
    auto results = run_batch(5, run, [&](std::size_t) { return ++ran; });
    ASSERT_FALSE(results.has_value());
    EXPECT_EQ(results.error().error.message(),
              "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1");
    const auto& listed = results.error().error.record().record_errors;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].record().index, 0u);
    EXPECT_EQ(listed[0].record().operation, "n_jobs");
    EXPECT_EQ(ran.load(), 0);
  }
}

TEST(BatchRun, OnePoolPerThreadCountKeptBetweenCalls) {
  auto three = batch_thread_pool(3);
  auto again = batch_thread_pool(3);
  auto five = batch_thread_pool(5);
  ASSERT_TRUE(three && again && five);
  // The same pointer means the same pool, so its threads are reused and not started again for each
  // call.
  EXPECT_EQ(three->get(), again->get());
  EXPECT_NE(three->get(), five->get());
  EXPECT_EQ((*three)->threads(), 3u);
  EXPECT_EQ(batch_thread_pool(3)->get(), three->get());
}

TEST(BatchRun, AThrowingStepFailsTheCallAndThePoolServesTheNext) {
  for (std::size_t n_jobs : {1u, 4u}) {
    std::atomic<std::size_t> visited{0};
    auto thrown = run_batch(200, run_with(n_jobs), [&](std::size_t i) -> int {
      ++visited;
      // Two items throw, and on four threads 150 may do so before 37. The call still reports one
      // error, that of the lowest index, so the outcome does not depend on timing.
      if (i == 37 || i == 150) throw std::runtime_error("step " + std::to_string(i) + " broke");
      return static_cast<int>(i);
    });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_EQ(visited.load(), 200u);  // the run still covers every item
    EXPECT_EQ(thrown.error().error.message(),
              "batch validation failed with 1 errors; first error at batch.test: batch worker "
              "failed: step 37 broke");
    EXPECT_EQ(thrown.error().error.record().record_errors[0].record().index, 37u);
    auto next = run_batch(100, run_with(n_jobs), [](std::size_t i) { return i * 2; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)[99], 198u);
  }
}

TEST(BatchRun, AStepOutOfMemoryIsThrownAgainOnTheCallingThread) {
  // A failed allocation is no fault of its item: the call throws it as it
  // would have on one thread (the binding raises MemoryError), never a
  // worker failure; the items not yet begun are skipped, and the pool
  // serves the next call.
  std::atomic<std::size_t> visited{0};
  const auto out_of_memory = [&](std::size_t i) -> int {
    ++visited;
    if (i == 37) throw std::bad_alloc();
    return static_cast<int>(i);
  };
  const auto too_long = [](std::size_t i) -> int {
    // Asking for more than max_size throws length_error before any memory is requested, so this
    // case needs no real shortage.
    if (i == 37) std::vector<int>().reserve(std::vector<int>().max_size() + 1);
    return static_cast<int>(i);
  };
  for (std::size_t n_jobs : {1u, 2u, 4u}) {
    visited = 0;
    EXPECT_THROW((void)run_batch(20000, run_with(n_jobs), out_of_memory), std::bad_alloc) << n_jobs;
    // One thread takes the items in order, so it visits 0 to 37, which is 38 items. With more
    // threads others may have begun later items, so no exact count holds.
    if (n_jobs == 1) EXPECT_EQ(visited.load(), 38u);
    EXPECT_THROW((void)run_batch(20000, run_with(n_jobs), too_long), std::length_error) << n_jobs;
    std::atomic<int> called{0};
    BatchRun counted = run_with(n_jobs);
    const ProgressCallback callback = [&] {
      // The atomic increment gives each call its own number, so exactly one call sees 5 and
      // throws, whichever thread it is on.
      if (++called == 5) throw std::bad_alloc();
    };
    // The run holds only a pointer, so the callback must outlive every run_batch call that uses
    // it.
    counted.progress_callback = &callback;
    EXPECT_THROW((void)run_batch(100, counted, [](std::size_t i) { return i; }), std::bad_alloc)
        << n_jobs;
    auto next = run_batch(100, run_with(n_jobs), [](std::size_t i) { return i * 2; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)[99], 198u);
  }
}

// A Ctrl-C mid-run skips the items not begun and fails the call as
// interrupted, whatever the thread count; the pool serves the next call.
TEST(BatchRun, AnInterruptStopsTheRunAndFailsTheCall) {
  for (std::size_t n_jobs : {1u, 4u}) {
    std::atomic<std::size_t> visited{0};
    auto stopped = run_batch(5000, run_with(n_jobs), [&](std::size_t i) {
      ++visited;
      if (i == 100) request_interrupt();
      return uneven(i);
    });
    ASSERT_FALSE(stopped.has_value()) << n_jobs;
    EXPECT_TRUE(stopped.error().interrupted);
    EXPECT_EQ(stopped.error().error.message(),
              "batch validation failed with 1 errors; first error at batch.test: interrupted");
    // Items already begun are allowed to finish, so the bound is loose: well above 100 but far
    // below the 5000 of a full run.
    EXPECT_LT(visited.load(), 1000u);
    // The request must be used up by the run it stopped, or the next run would end as interrupted
    // too.
    EXPECT_FALSE(interrupt_requested());
    auto next = run_batch(100, run_with(n_jobs), [](std::size_t i) { return i * 2; });
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)[99], 198u);
  }
}

TEST(BatchRun, NestedRunsOnTheSameOrAnotherPoolFinish) {
  // A step that runs a batch itself, on the pool it works for (4) or another
  // (2): neither waits on threads its own run holds.
  for (std::size_t inner : {4u, 2u}) {
    auto outer = run_batch(16, run_with(4), [&](std::size_t i) {
      EXPECT_EQ(current_worker_pool_threads(), std::optional<std::size_t>(4));
      auto nested = run_batch(50, run_with(inner), [i](std::size_t k) { return i * 100 + k; });
      std::size_t sum = 0;
      // A failed inner run leaves the sum at 0. The smallest sum expected below is 1225, for item
      // 0, so such a failure cannot pass unseen.
      if (nested) {
        for (std::size_t value : *nested) sum += value;
      }
      return sum;
    });
    ASSERT_TRUE(outer.has_value());
    // The inner values are i * 100 + k for k from 0 to 49. For i = 2 that is 200 * 50 + 1225 =
    // 11225.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*outer)[i], i * 100 * 50 + 49 * 50 / 2) << inner;
  }
  // The worker mark belongs to the threads of a pool while they work, so the calling thread must
  // show none after the runs.
  EXPECT_FALSE(current_worker_pool_threads().has_value());
}

TEST(BatchRun, ProgressCallbackRunsOncePerItem) {
  std::atomic<int> calls{0};
  const ProgressCallback callback = [&] { ++calls; };
  const BatchRun run{"batch.test", "Testing", 4, false, &callback};
  auto results = run_batch(321, run, [](std::size_t i) { return i; });
  ASSERT_TRUE(results.has_value());
  EXPECT_EQ(calls.load(), 321);
}

TEST(ProgressBar, DrawsOnlyOnATerminalWhoseTermIsNotDumb) {
  struct Case {
    bool terminal;
    const char* term;
    ProgressTarget expected;
  };
  // Only the exact text "dumb" hides the bar: "dumber" still draws, and so does an unset TERM,
  // passed here as null. Without a terminal TERM does not matter.
  for (const Case& c : {Case{true, "xterm-256color", ProgressTarget::StandardError},
                        Case{true, nullptr, ProgressTarget::StandardError},
                        Case{true, "dumb", ProgressTarget::Hidden},
                        Case{true, "dumber", ProgressTarget::StandardError},
                        Case{false, "xterm", ProgressTarget::Hidden}}) {
    EXPECT_EQ(progress_target_for(c.terminal, c.term), c.expected) << (c.term ? c.term : "unset");
  }
  ProgressBar hidden(10, "Counting", ProgressTarget::Hidden);
  // A hidden bar draws nothing but still counts, so its position can be read in either case.
  for (int i = 0; i < 10; ++i) hidden.advance();
  hidden.finish();
  EXPECT_EQ(hidden.position(), 10u);
  EXPECT_TRUE(hidden.hidden());
}

TEST(ProgressBar, LineFollowsTheTemplateAndFillsTheWidth) {
  const std::string half =
      ProgressBar::render_line("Adding hydrogens", 5, 10, std::chrono::seconds(3725), 60, 0, false);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The fixed text takes 37 of the 59 columns,
  // which leaves 22 cells, and 5 of 10 fills 11 of them.
  EXPECT_EQ(half, "⠁ Adding hydrogens [01:02:05] [███████████░░░░░░░░░░░] 5/10");
  // Full width minus one column, counting each cell and the spinner as one.
  std::size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so skipping them counts characters and
  // not bytes.
  for (unsigned char c : half) columns += (c & 0xC0) != 0x80;
  EXPECT_EQ(columns, 59u);
  // A total of 0 must not lead to a division by zero: 0 of 0 is drawn as full, here with all 5
  // cells that fit in 39 columns.
  EXPECT_EQ(ProgressBar::render_line("Parsing SMILES", 0, 0, std::chrono::seconds(0), 40, 1, false),
            "⠂ Parsing SMILES [00:00:00] [█████] 0/0");
  // Too narrow for any cells: the rest of the line stays whole.
  EXPECT_EQ(ProgressBar::render_line("Parsing SMILES", 3, 4, std::chrono::seconds(0), 10, 2, false),
            "⠄ Parsing SMILES [00:00:00] [] 3/4");
  const std::string coloured =
      ProgressBar::render_line("x", 1, 2, std::chrono::seconds(0), 30, 0, true);
  // These are the terminal codes for green, cyan and blue. Only their presence is checked, not
  // what each one colours.
  EXPECT_NE(coloured.find("\x1b[32m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[36m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[34m"), std::string::npos);
}

}  // namespace
}  // namespace tarvex::batch

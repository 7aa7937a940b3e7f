// One batch run: a task per record on the worker pool of the resolved
// worker count, results stored at their own positions so that they come
// back in input order whatever the thread count.
//
// A Ctrl-C during the run stops the handing out of further records and is
// raised as KeyboardInterrupt; a task that throws is raised as RuntimeError.
// The pool itself survives both and serves the next run.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "batch/batch.hpp"
#include "python/src/batch/batch_objects.hpp"

namespace tarvex::py {

struct BatchRun {
  std::uint64_t n_jobs = 1;
  bool progress_bar = false;
  std::string_view label;  // the bar's text
};

namespace batch_run_detail {
// The bar of a run when it is on: drawn on standard error only when that
// is a terminal (batch/progress_bar.hpp).
std::unique_ptr<batch::ProgressBar> progress_bar_for(bool shown, std::string_view label,
                                                     std::size_t total);

// KeyboardInterrupt or RuntimeError for a run that did not complete; true
// when it did.
bool finish_run(const PoolOutcome& outcome, std::uint64_t interrupts_before);
std::uint64_t interrupts_so_far();
// Keeps the Ctrl-C handler of interruptible runs installed for a run.
class RunInterruptScope {
 public:
  RunInterruptScope();
  ~RunInterruptScope();
  RunInterruptScope(const RunInterruptScope&) = delete;
  RunInterruptScope& operator=(const RunInterruptScope&) = delete;

 private:
  void* scope_;
};
}  // namespace batch_run_detail

// Runs `task(i)` for every position; false with the Python error set when
// the run was interrupted or a task threw.
template <class Task>
bool run_batch_positions(std::size_t count, const BatchRun& run, Task&& task) {
  using namespace batch_run_detail;
  const std::unique_ptr<batch::ProgressBar> bar = progress_bar_for(run.progress_bar, run.label, count);
  const PoolOptions options{
      static_cast<std::int32_t>(
          std::min<std::uint64_t>(run.n_jobs, std::numeric_limits<std::int32_t>::max())),
      true};
  RunInterruptScope interrupt;
  const std::uint64_t before = interrupts_so_far();
  const PoolOutcome outcome = for_each_position(count, options, [&](std::size_t i) {
    task(i);
    if (bar) bar->advance();
    return true;
  });
  if (bar) bar->finish();
  return finish_run(outcome, before);
}

// The outcomes of a run in input order; MemoryError when a position has none.
template <class T>
std::optional<std::vector<T>> take_slots(std::vector<std::optional<T>>& made) {
  std::vector<T> out;
  out.reserve(made.size());
  for (std::optional<T>& slot : made) {
    if (!slot) {
      PyErr_NoMemory();
      return std::nullopt;
    }
    out.push_back(std::move(*slot));
  }
  return out;
}

}  // namespace tarvex::py

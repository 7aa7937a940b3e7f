// One batch run: a task per record on the worker pool of the resolved
// worker count, results stored at their own positions so that they come
// back in input order whatever the thread count.
//
// A Ctrl-C during the run, where it may stop the call (machinery/
// interrupts.hpp), stops the handing out of further records and is raised
// as KeyboardInterrupt. A task that runs out of memory (a failed
// allocation, or a container asked for more than it can hold) stops it too
// and is raised as MemoryError, whatever the error mode: no record is at
// fault. A task that throws anything else is raised as RuntimeError. The
// pool itself survives all three and serves the next run. A pool whose
// threads cannot be started fails the call with BatchValidationError, one
// record {0, "n_jobs", the system's reason}.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/base.hpp"
#include "batch/batch.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/interrupts.hpp"

namespace tarvex::py {

struct BatchRun {
  std::uint64_t n_jobs = 1;
  bool progress_bar = false;
  std::string_view label;  // the bar's text
  // Run without the interpreter lock (taken back before any error is set).
  bool release_interpreter = false;
  // When set, gets the `pool_thread_tag` of the thread that ran each
  // position, so that what the run built can be released there
  // (`release_by_maker`).
  std::vector<std::uint32_t>* makers = nullptr;
};

namespace batch_run_detail {
// The bar of a run when it is on: drawn on standard error only when that
// is a terminal (batch/progress_bar.hpp).
std::unique_ptr<batch::ProgressBar> progress_bar_for(bool shown, std::string_view label,
                                                     std::size_t total);

// KeyboardInterrupt or RuntimeError for a run that did not complete; true
// when it did.
bool finish_run(const PoolOutcome& outcome, const InterruptWatch& watch);
// Keeps the Ctrl-C handler of interruptible runs installed for a run that
// may be stopped by one.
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

// Runs `task(i)` for every position; false with the Python error set (the
// interpreter lock held again) when the run was interrupted, ran out of
// memory or a task threw.
template <class Task>
bool run_batch_positions(std::size_t count, const BatchRun& run, Task&& task) {
  using namespace batch_run_detail;
  const PoolOptions options{
      static_cast<std::int32_t>(
          std::min<std::uint64_t>(run.n_jobs, std::numeric_limits<std::int32_t>::max())),
      true};
  PoolOutcome outcome;
  // Decided while the interpreter lock is held.
  const InterruptWatch watch;
  std::atomic<bool> out_of_memory{false};
  {
    std::optional<InterpreterReleased> released;
    if (run.release_interpreter) released.emplace();
    const std::unique_ptr<batch::ProgressBar> bar =
        progress_bar_for(run.progress_bar, run.label, count);
    RunInterruptScope interrupt;
    std::uint32_t* makers = nullptr;
    if (run.makers != nullptr) {
      run.makers->assign(count, 0);
      makers = run.makers->data();
    }
    outcome = for_each_position(count, options, [&](std::size_t i) {
      try {
        task(i);
      } catch (const std::bad_alloc&) {
        out_of_memory.store(true, std::memory_order_relaxed);
        return false;
      } catch (const std::length_error&) {
        out_of_memory.store(true, std::memory_order_relaxed);
        return false;
      }
      if (makers != nullptr) makers[i] = pool_thread_tag();
      if (bar) bar->advance();
      return true;
    });
    if (bar) bar->finish();
  }
  if (out_of_memory.load()) {
    PyErr_NoMemory();
    return false;
  }
  return finish_run(outcome, watch);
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

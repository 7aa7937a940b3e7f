// The run frame every batch operation shares: one step per input item on
// the cached worker pool, results handed back in input order.
//
// A run, in order:
// 1. The bar: when the resolved setting is on, a progress bar of length n
//    with the operation's progress text is made and drawn at once (hidden
//    unless standard error is a terminal, progress_bar.hpp).
// 2. The worker count: a resolved count of 0 fails the call with the single
//    record {0, "n_jobs", "n_jobs must be >= 1"}.
// 3. The pool: the cached pool of that many threads (`batch_thread_pool`;
//    one per thread count, kept between calls, so successive calls reuse its
//    threads). A caller that is itself a worker of that pool runs the items
//    on it directly; a worker of another pool joins this one for the run.
// 4. Ordered map: item i goes through the step and its result into slot i
//    of a list of n slots; the step never sees another item's slot. After
//    each item the bar advances and the progress callback, if any, is
//    called (from the worker, possibly several at once).
// 5. The bar is finished, shown complete, on every path after step 1.
//
// A Ctrl-C during the run (the frame holds an `InterruptScope`) stops it:
// items not begun are skipped, and the call fails with
// `interrupted_batch_run`, whatever the error mode.
//
// A step that throws does not take the pool down: the run still ends when
// every item was processed, and the call then fails with one record
// {index of the lowest item that threw, the operation's label, "batch worker
// failed: " and the exception's text}. A step (or progress callback) that
// runs out of memory (`std::bad_alloc`, or `std::length_error` from a
// container asked for more than it can hold) is no fault of its item: the
// items not yet begun are skipped and the exception is thrown again on the
// calling thread once the run has ended, as it would have been without
// workers. The pool serves the next call as before.
//
// Settings resolve against the batch: the call's worker count, else the
// batch's, else 1; the call's bar setting, else the batch's (unset is off);
// the call's error mode, else the batch's. A call without a batch (a list of
// texts) uses its own settings alone, an unset mode meaning Raise.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/worker_pool.hpp"
#include "batch/batch_results.hpp"

namespace tarvex::batch {

// Settings of a call that produces a batch; unset fields defer to the batch.
struct BatchParams {
  std::optional<std::size_t> n_jobs;
  std::optional<BatchErrorMode> errors;
  std::optional<bool> progress_bar;
};

// Called once per finished item, from any worker thread.
using ProgressCallback = std::function<void()>;

// Settings of a call that returns one value per record.
struct BatchQueryParams {
  std::optional<std::size_t> n_jobs;
  std::shared_ptr<const ProgressCallback> progress_callback;
  std::optional<bool> progress_bar;
};

// What a run needs: the operation's constants and its resolved settings.
struct BatchRun {
  std::string_view label;          // the operation of its failure records, "batch.<name>"
  std::string_view progress_text;  // the bar's message
  std::size_t n_jobs = 1;          // resolved; 0 fails the call
  bool progress_bar = false;
  const ProgressCallback* progress_callback = nullptr;
};

// The resolved settings of a call on `batch`.
std::size_t resolve_n_jobs(std::optional<std::size_t> call, const MoleculeBatch& batch);
bool resolve_progress_bar(std::optional<bool> call, const MoleculeBatch& batch);
BatchErrorMode resolve_error_mode(std::optional<BatchErrorMode> call, const MoleculeBatch& batch);
BatchRun batch_run_for(std::string_view label, std::string_view progress_text,
                       const BatchParams& call, const MoleculeBatch& batch);
BatchRun batch_run_for(std::string_view label, std::string_view progress_text,
                       const BatchQueryParams& call, const MoleculeBatch& batch);

// The cached pool of exactly `n_jobs` threads (at most kMaxPoolThreads), or
// a failure record {0, "n_jobs", the text of the failure to start it}.
std::expected<std::shared_ptr<const WorkerPool>, BatchFailure> batch_thread_pool(std::size_t n_jobs);

namespace run_detail {
// Starts waking the threads of the run's pool (`WorkerPool::wake`) when it
// has more than one; a pool that cannot be had is left to the run to report.
void wake_pool(const BatchRun& run);

using SlotFn = void (*)(void* context, std::size_t i);
std::expected<void, BatchFailure> run_slots(std::size_t count, const BatchRun& run, void* context,
                                            SlotFn slot);

// The lowest item whose step threw, with the exception's text; noted from
// any worker.
class ThrownStep {
 public:
  void note(std::size_t i, std::string what);
  [[nodiscard]] bool any() const { return index_ != kNone; }
  [[nodiscard]] std::size_t index() const { return index_; }
  [[nodiscard]] const std::string& what() const { return what_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::mutex mutex_;
  std::size_t index_ = kNone;
  std::string what_;
};

// The first failed allocation of a run's steps, noted from any worker.
class OutOfMemory {
 public:
  // Keeps the exception being handled, when it is the first.
  void note();
  [[nodiscard]] bool happened() const { return happened_.load(std::memory_order_relaxed); }
  // Throws the kept exception, if any; called once the run has ended.
  void throw_again() const;

 private:
  std::atomic<bool> happened_{false};
  std::mutex mutex_;
  std::exception_ptr first_;
};

// The failure of a run whose step at `thrown.index()` threw (see above).
BatchFailure worker_failure(std::string_view label, const ThrownStep& thrown);
}  // namespace run_detail

// Runs `step(i)` for i in 0 .. count-1 and returns the results in input
// order, or the failure of the settings, the pool or a throwing step.
template <class Step>
auto run_batch(std::size_t count, const BatchRun& run, Step&& step)
    -> std::expected<std::vector<std::invoke_result_t<Step&, std::size_t>>, BatchFailure> {
  using T = std::invoke_result_t<Step&, std::size_t>;
  std::vector<std::optional<T>> slots(count);
  auto fill = [&](std::size_t i) { slots[i].emplace(step(i)); };
  auto ran = run_detail::run_slots(count, run, &fill, [](void* context, std::size_t i) {
    (*static_cast<decltype(fill)*>(context))(i);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  std::vector<T> results;
  results.reserve(count);
  for (std::optional<T>& slot : slots) results.push_back(std::move(*slot));
  return results;
}

// As `run_batch`, with `step(i)` assigned over `results[i]` for i in
// 0 .. results.size()-1. A list filled beforehand with values that cost
// nothing to make takes the results where they stay: no list of optional
// slots is made, moved out of and destroyed on the calling thread alone
// after the run. A throwing step leaves its slot as it was filled.
template <class T, class Step>
std::expected<void, BatchFailure> run_batch_into(std::vector<T>& results, const BatchRun& run,
                                                 Step&& step) {
  auto fill = [&](std::size_t i) { results[i] = step(i); };
  return run_detail::run_slots(results.size(), run, &fill, [](void* context, std::size_t i) {
    (*static_cast<decltype(fill)*>(context))(i);
  });
}

// The per-record step of an operation that maps a molecule to a molecule:
// a failure record passes through unchanged; otherwise `operation(molecule)`
// gives the new molecule or an error, which becomes {index i, `label`, the
// error's text, the error as source}.
template <class Operation>
BatchRecord map_batch_record(const BatchRecord& input, std::size_t i, std::string_view label,
                             Operation&& operation) {
  if (!input) return input;
  auto made = operation(*input);
  if (made) return std::move(*made);
  std::string message = made.error().message();
  return std::unexpected(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{label, i, std::move(message)}),
      errors::AnyError(std::move(made.error()))});
}

// A batch-producing operation on `batch` from start to end: the frame over
// its records with `operation`, then the collection under the resolved
// mode; the new batch keeps the input batch's own worker count and bar.
template <class Operation>
std::expected<MoleculeBatch, BatchFailure> map_batch(const MoleculeBatch& batch,
                                                     std::string_view label,
                                                     std::string_view progress_text,
                                                     const BatchParams& call,
                                                     Operation&& operation) {
  const BatchRun run = batch_run_for(label, progress_text, call, batch);
  // The slots are laid out on this thread alone: the pool's threads wake
  // meanwhile instead of after it.
  run_detail::wake_pool(run);
  // Each slot starts as an empty failure record, which allocates nothing,
  // and takes its record in place.
  const BatchRecord unset = std::unexpected(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{label, 0, {}}), std::nullopt});
  std::vector<BatchRecord> records(batch.records.size(), unset);
  // On several threads each slot notes its maker, for the new batch's
  // release (MoleculeBatch).
  std::vector<std::uint32_t> makers(run.n_jobs > 1 ? records.size() : 0, 0);
  auto ran = run_batch_into(records, run, [&](std::size_t i) {
    if (!makers.empty()) makers[i] = pool_thread_tag();
    return map_batch_record(batch.records[i], i, label, operation);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  auto collected = collect_batch_results(std::move(records), resolve_error_mode(call.errors, batch));
  if (!collected) return collected;
  collected->n_jobs = batch.n_jobs;
  collected->progress_bar = batch.progress_bar;
  if (!makers.empty()) collected->makers = RecordMakers{std::move(makers), run.n_jobs};
  return collected;
}

// An operation that returns one value per record: the frame over the
// records with `compute(molecule)` giving `std::expected<T, E>`. A failure
// record of the input gives an empty slot and is not reported again; any
// new failure {index, `label`, the error's text, the error} fails the call
// with every new failure in input order, whatever the error mode.
template <class T, class Compute>
std::expected<std::vector<std::optional<T>>, BatchFailure> map_batch_values(
    const MoleculeBatch& batch, std::string_view label, std::string_view progress_text,
    const BatchQueryParams& call, Compute&& compute) {
  using Outcome = std::expected<std::optional<T>, BatchRecordFailure>;
  const BatchRun run = batch_run_for(label, progress_text, call, batch);
  auto outcomes = run_batch(batch.records.size(), run, [&](std::size_t i) -> Outcome {
    const BatchRecord& record = batch.records[i];
    if (!record) return std::optional<T>();
    auto made = compute(*record);
    if (made) return std::optional<T>(std::move(*made));
    std::string message = made.error().message();
    return std::unexpected(BatchRecordFailure{
        errors::BatchRecordError(errors::BatchRecordError::Record{label, i, std::move(message)}),
        errors::AnyError(std::move(made.error()))});
  });
  if (!outcomes) return std::unexpected(std::move(outcomes.error()));
  std::vector<std::optional<T>> slots;
  std::vector<BatchRecordFailure> failures;
  slots.reserve(outcomes->size());
  for (Outcome& outcome : *outcomes) {
    if (outcome) {
      slots.push_back(std::move(*outcome));
    } else {
      failures.push_back(std::move(outcome.error()));
      slots.emplace_back();
    }
  }
  if (!failures.empty()) return std::unexpected(batch_validation_error_from_errors(std::move(failures)));
  return slots;
}

}  // namespace tarvex::batch

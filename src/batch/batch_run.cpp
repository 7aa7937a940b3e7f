/*
 * Resolves the settings of a batch call and runs its steps on a cached pool. The templates in the
 * header pass run_slots a type-erased step, which writes its own result; run_slots returns only
 * whether the run as a whole succeeded. Workers share two collectors, one for exceptions blamed on
 * an item and one for exhausted memory, and these are turned into an outcome after the run. Memory
 * failures take precedence over interrupts, and interrupts over throwing steps.
 */
#include "batch/batch_run.hpp"

#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "base/interrupt.hpp"
#include "base/text_error.hpp"
#include "batch/progress_bar.hpp"

namespace tarvex::batch {

namespace {

constexpr std::string_view kWorkerFailed = "batch worker failed: ";

// Finishes the bar on every way out of the run; a last frame that finds no
// memory to be drawn in is left undrawn.
class BarFinisher {
 public:
  explicit BarFinisher(ProgressBar* bar) : bar_(bar) {}
  // Destructors are noexcept by default, so a bad_alloc leaving this one would end the program.
  ~BarFinisher() {
    if (bar_ == nullptr) return;
    try {
      bar_->finish();
    } catch (const std::bad_alloc&) {
    }
  }
  // A copy would finish the same bar a second time.
  BarFinisher(const BarFinisher&) = delete;
  BarFinisher& operator=(const BarFinisher&) = delete;

 private:
  ProgressBar* bar_;
};

}  // namespace

std::size_t resolve_n_jobs(std::optional<std::size_t> call, const MoleculeBatch& batch) {
  // Any set value wins, including 0: a call with 0 on a batch with 4 resolves to 0, which
  // run_slots refuses.
  return call.value_or(batch.n_jobs.value_or(1));
}

bool resolve_progress_bar(std::optional<bool> call, const MoleculeBatch& batch) {
  // An explicit false in the call turns off a bar that the batch has switched on.
  return call.value_or(batch.progress_bar.value_or(false));
}

BatchErrorMode resolve_error_mode(std::optional<BatchErrorMode> call, const MoleculeBatch& batch) {
  return call.value_or(batch.error_mode);
}

BatchRun batch_run_for(std::string_view label, std::string_view progress_text,
                       const BatchParams& call, const MoleculeBatch& batch) {
  return BatchRun{label, progress_text, resolve_n_jobs(call.n_jobs, batch),
                  resolve_progress_bar(call.progress_bar, batch), nullptr};
}

BatchRun batch_run_for(std::string_view label, std::string_view progress_text,
                       const BatchQueryParams& call, const MoleculeBatch& batch) {
  // The callback pointer is borrowed from call, which must therefore outlive the run.
  return BatchRun{label, progress_text, resolve_n_jobs(call.n_jobs, batch),
                  resolve_progress_bar(call.progress_bar, batch), call.progress_callback.get()};
}

std::expected<std::shared_ptr<const WorkerPool>, BatchFailure> batch_thread_pool(std::size_t n_jobs) {
  auto pool = worker_pool(n_jobs);
  if (pool) return std::move(*pool);
  std::vector<BatchRecordFailure> one;
  // The start failure's text serves twice, as the record's message and as the text of its source.
  one.push_back(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{"n_jobs", 0, pool.error()}),
      errors::AnyError(TextError("BatchError", "PoolStart", pool.error()))});
  return std::unexpected(batch_validation_error_from_errors(std::move(one)));
}

namespace run_detail {

void wake_pool(const BatchRun& run) {
  // A count of 0 also stops here and is left for run_slots to refuse.
  if (run.n_jobs < 2) return;
  auto pool = worker_pool(run.n_jobs);
  if (pool) (*pool)->wake();
}

std::expected<void, BatchFailure> run_slots(std::size_t count, const BatchRun& run, void* context,
                                            SlotFn slot) {
  std::optional<ProgressBar> bar;
  if (run.progress_bar) bar.emplace(count, run.progress_text, progress_target_from_environment());
  // Declared after the bar, the finisher is destroyed before it and so still finds it alive.
  BarFinisher finisher(bar ? &*bar : nullptr);
  // Checked before the pool is requested, but after the bar is made, so a refused call still
  // finishes its bar.
  if (run.n_jobs == 0) return std::unexpected(invalid_batch_argument("n_jobs", "n_jobs must be >= 1"));
  auto pool = batch_thread_pool(run.n_jobs);
  if (!pool) return std::unexpected(std::move(pool.error()));

  ThrownStep thrown;
  OutOfMemory out_of_memory;
  ProgressBar* shown = bar ? &*bar : nullptr;
  const ProgressCallback* callback = run.progress_callback;
  // Every item polls the interrupt flag first: after a Ctrl-C the items
  // not begun are skipped, so the run ends once the items under way are.
  const InterruptScope interrupt_scope;
  std::atomic<bool> cut_short{false};
  (*pool)->run_every(count, [&](std::size_t i) {
    // Once memory has run out, the remaining items return at once, without moving the bar or
    // calling the callback.
    if (out_of_memory.happened()) return;
    if (interrupt_requested()) {
      // The flag guards no other data, so relaxed ordering is enough.
      cut_short.store(true, std::memory_order_relaxed);
      return;
    }
    try {
      slot(context, i);
    } catch (const std::bad_alloc&) {
      // This handler and the next must precede the one for std::exception, their common base,
      // which would otherwise blame the item.
      out_of_memory.note();
      return;
    } catch (const std::length_error&) {
      out_of_memory.note();
      return;
    } catch (const std::exception& error) {
      // Unlike the memory cases, a throwing step falls through, so its item still advances the bar
      // and reaches the callback.
      thrown.note(i, error.what());
    } catch (...) {
      thrown.note(i, "unknown exception");
    }
    if (shown != nullptr) shown->advance();
    // Exceptions from the callback are caught here as well and noted under the item that had just
    // finished.
    if (callback != nullptr && *callback) {
      try {
        (*callback)();
      } catch (const std::bad_alloc&) {
        out_of_memory.note();
      } catch (const std::length_error&) {
        out_of_memory.note();
      } catch (const std::exception& error) {
        thrown.note(i, error.what());
      } catch (...) {
        thrown.note(i, "unknown exception");
      }
    }
  });
  // Comes first so that exhausted memory is not reported as an interrupt or a worker failure. The
  // finisher completes the bar while the exception unwinds.
  out_of_memory.throw_again();
  // An item that a Ctrl-C cut short in its own right (a long smoothing, say)
  // skips none after it, but the flag stays set while the scope is open.
  if (cut_short.load(std::memory_order_relaxed) || interrupt_requested()) {
    return std::unexpected(interrupted_batch_run(run.label));
  }
  if (thrown.any()) return std::unexpected(worker_failure(run.label, thrown));
  return {};
}

void OutOfMemory::note() {
  // Set before taking the lock, so other workers can stop early. The exception itself is kept
  // under the mutex, and current_exception is meaningful only because callers are inside a catch
  // block.
  happened_.store(true, std::memory_order_relaxed);
  const std::lock_guard lock(mutex_);
  if (!first_) first_ = std::current_exception();
}

void OutOfMemory::throw_again() const {
  // Reads without the lock, which is why it must wait until the workers are done.
  if (first_) std::rethrow_exception(first_);
}

void ThrownStep::note(std::size_t i, std::string what) {
  std::lock_guard lock(mutex_);
  // The index starts at the largest size_t, so the first note is kept. Notes for items 7, 3 and 5
  // in that order leave 3. An equal index is ignored, so a step's text survives when the callback
  // of the same item throws too.
  if (i >= index_) return;
  index_ = i;
  what_ = std::move(what);
}

BatchFailure worker_failure(std::string_view label, const ThrownStep& thrown) {
  std::vector<BatchRecordFailure> one;
  std::string message = std::string(kWorkerFailed) + thrown.what();
  // Braced initializers are evaluated left to right, so the record copies the message before the
  // source moves it away.
  one.push_back(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{label, thrown.index(), message}),
      errors::AnyError(TextError("BatchError", "WorkerFailed", std::move(message)))});
  return batch_validation_error_from_errors(std::move(one));
}

}  // namespace run_detail

}  // namespace tarvex::batch

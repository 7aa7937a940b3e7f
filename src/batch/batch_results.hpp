// The batch value and the collection of a run's per-record outcomes: every
// record is a molecule or the failure that replaced it, and the error mode
// decides whether failures stay in their slots or refuse the whole batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_errors.hpp"
#include "errors/error_type.hpp"
#include "ops/molecule.hpp"

namespace tarvex::batch {

// One failed record of a batch: its position, operation and message, and the
// failure behind it (none for a failed argument), shared with whoever else
// holds it and never changed.
struct BatchRecordFailure {
  errors::BatchRecordError error;
  std::optional<errors::AnyError> source;
};

// A batch record: the molecule it holds or why it failed. A failed record
// keeps its slot, so indices never shift.
using BatchRecord = std::expected<ops::Molecule, BatchRecordFailure>;

// Under Raise a call that ends with any failure record fails as a whole;
// under Keep failure records stay in their slots.
enum class BatchErrorMode : std::uint8_t { Raise = 0, Keep = 1 };

// The threads that made the records of a batch on the pool: the
// `pool_thread_tag` of each record's maker, in record order, and the worker
// count of the run.
struct RecordMakers {
  std::vector<std::uint32_t> tags;
  std::size_t n_jobs = 1;
};

// A batch of records in input order, with its own settings: the worker
// count and progress-bar setting its operations fall back on (unset: one
// worker, no bar) and its error mode. Operations return new batches.
//
// A batch whose records were made on several threads knows their makers:
// dropping it, or assigning over it, then releases its molecules on the
// pool of that run, each on its maker where that thread takes part
// (`release_by_maker`), so that memory goes back to the heap of the thread
// that allocated it, warm for that thread's next run, and the caller does
// not free every record alone. Makers whose count no longer matches the
// records are ignored; copies share the molecules and keep the makers.
struct MoleculeBatch {
  std::optional<std::size_t> n_jobs;
  std::vector<BatchRecord> records;
  BatchErrorMode error_mode = BatchErrorMode::Raise;
  std::optional<bool> progress_bar;
  RecordMakers makers;

  MoleculeBatch() = default;
  MoleculeBatch(const MoleculeBatch&) = default;
  MoleculeBatch(MoleculeBatch&&) noexcept = default;
  MoleculeBatch& operator=(const MoleculeBatch& other);
  MoleculeBatch& operator=(MoleculeBatch&& other) noexcept;
  ~MoleculeBatch();

  // Lets go of every record as dropping the batch would, leaving none.
  void release_records() noexcept;
};

// The failure of a whole batch call: every failure record in input order,
// the count and the summary "; first error at {operation}: {message}" (in
// `error`), and the failure behind each record error, in the same order.
// `interrupted` marks a call that a Ctrl-C stopped before every record was
// processed (`interrupted_batch_run`), which callers report as the
// interrupt it is rather than as failed records.
struct BatchFailure {
  errors::BatchValidationError error;
  std::vector<std::optional<errors::AnyError>> sources;
  bool interrupted = false;
};

// A call failure from failure records taken over; the summary comes from
// the first (empty for none).
BatchFailure batch_validation_error_from_errors(std::vector<BatchRecordFailure> failures);

// A whole-call failure for the argument `name`: one record at index 0, no
// source.
BatchFailure invalid_batch_argument(std::string_view name, std::string_view message);

// The failure of a run of `label` that a Ctrl-C stopped: `interrupted`, with
// one record {0, `label`, "interrupted"} and no source.
BatchFailure interrupted_batch_run(std::string_view label);

// A new batch of `records` under `mode` (worker count and bar unset), or,
// under Raise with any failure record among them, the failure listing every
// one of them in input order; the records are then released.
std::expected<MoleculeBatch, BatchFailure> collect_batch_results(std::vector<BatchRecord> records,
                                                                 BatchErrorMode mode);

}  // namespace tarvex::batch

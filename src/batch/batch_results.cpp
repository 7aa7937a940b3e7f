/*
 * Manages the lifetime of a batch's records and turns failure records into the failure of a call.
 * Destruction and move assignment both go through release_records, which may spread the frees over
 * the pool, and copy assignment reaches it through the move. Argument errors, interrupts and
 * collected record failures all end in batch_validation_error_from_errors, so they share one
 * shape.
 */
#include "batch/batch_results.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "base/worker_pool.hpp"

namespace tarvex::batch {

MoleculeBatch& MoleculeBatch::operator=(const MoleculeBatch& other) {
  // The copy is made before anything is released, so a copy that throws leaves this batch as it
  // was.
  if (this != &other) *this = MoleculeBatch(other);
  return *this;
}

MoleculeBatch& MoleculeBatch::operator=(MoleculeBatch&& other) noexcept {
  // Without this test, self-assignment would release the very records it is about to take.
  if (this == &other) return *this;
  // The release pairs makers with records by index, so it must run before either is replaced.
  release_records();
  n_jobs = other.n_jobs;
  records = std::move(other.records);
  error_mode = other.error_mode;
  progress_bar = other.progress_bar;
  makers = std::move(other.makers);
  other.records.clear();
  // Moving the makers copies their plain n_jobs, so the source is reset to have no tags and a
  // count of 1.
  other.makers = {};
  return *this;
}

MoleculeBatch::~MoleculeBatch() { release_records(); }

void MoleculeBatch::release_records() noexcept {
  // Below this many records the hand-over to the pool costs more than the
  // frees it spreads.
  constexpr std::size_t kPooledRelease = 256;
  // Tags are looked up by record index, so the two sizes must agree. With 4 makers, 256 records go
  // to the pool and 255 are freed here.
  if (makers.n_jobs > 1 && makers.tags.size() == records.size() &&
      records.size() >= kPooledRelease) {
    const auto jobs = static_cast<std::int32_t>(std::min(makers.n_jobs, kMaxPoolThreads));
    // A molecule moved from keeps its blocks (moving shares them), so the
    // record is overwritten instead. Failure records go with the list, and
    // so does everything when the hand-over finds no memory.
    try {
      release_by_maker(makers.tags, jobs, [&](std::size_t i) {
        if (BatchRecord& record = records[i]; record) {
          *record = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
        }
      });
    } catch (const std::exception&) {
    }
  }
  // Frees whatever the pool did not. Clearing the makers as well keeps old tags from being applied
  // to later records, and makes a second call harmless.
  records.clear();
  makers = {};
}

// Splits the failures into two parallel lists: sources[k] is what lies behind listed[k], so an
// absent source still takes a place.
BatchFailure batch_validation_error_from_errors(std::vector<BatchRecordFailure> failures) {
  std::vector<errors::BatchRecordError> listed;
  std::vector<std::optional<errors::AnyError>> sources;
  listed.reserve(failures.size());
  sources.reserve(failures.size());
  for (BatchRecordFailure& failure : failures) {
    listed.push_back(std::move(failure.error));
    sources.push_back(std::move(failure.source));
  }
  std::string summary;
  // First means first in the list, not lowest index, so callers pass failures in input order. The
  // summary must be built before the list is moved away.
  if (!listed.empty()) {
    const auto& first = listed.front().record();
    summary = "; first error at " + std::string(first.operation) + ": " + first.message;
  }
  const std::uint64_t count = listed.size();
  return BatchFailure{errors::BatchValidationError(errors::BatchValidationError::Record{
                          count, std::move(listed), std::move(summary)}),
                      std::move(sources)};
}

BatchFailure invalid_batch_argument(std::string_view name, std::string_view message) {
  std::vector<BatchRecordFailure> one;
  one.push_back(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{name, 0, std::string(message)}),
      std::nullopt});
  return batch_validation_error_from_errors(std::move(one));
}

BatchFailure interrupted_batch_run(std::string_view label) {
  BatchFailure failure = invalid_batch_argument(label, "interrupted");
  failure.interrupted = true;
  return failure;
}

std::expected<MoleculeBatch, BatchFailure> collect_batch_results(std::vector<BatchRecord> records,
                                                                 BatchErrorMode mode) {
  if (mode == BatchErrorMode::Raise) {
    std::vector<BatchRecordFailure> failures;
    for (const BatchRecord& record : records) {
      // Errors are copied and the scan goes on past the first one, so that the failure can list
      // them all.
      if (!record) failures.push_back(record.error());
    }
    if (!failures.empty()) {
      records.clear();
      return std::unexpected(batch_validation_error_from_errors(std::move(failures)));
    }
  }
  // Makers stay empty here; map_batch adds them afterwards when it ran on several threads.
  MoleculeBatch batch;
  batch.records = std::move(records);
  batch.error_mode = mode;
  return batch;
}

}  // namespace tarvex::batch

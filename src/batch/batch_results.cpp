#include "batch/batch_results.hpp"

#include <string>
#include <utility>

namespace tarvex::batch {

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

std::expected<MoleculeBatch, BatchFailure> collect_batch_results(std::vector<BatchRecord> records,
                                                                 BatchErrorMode mode) {
  if (mode == BatchErrorMode::Raise) {
    std::vector<BatchRecordFailure> failures;
    for (const BatchRecord& record : records) {
      if (!record) failures.push_back(record.error());
    }
    if (!failures.empty()) {
      records.clear();
      return std::unexpected(batch_validation_error_from_errors(std::move(failures)));
    }
  }
  MoleculeBatch batch;
  batch.records = std::move(records);
  batch.error_mode = mode;
  return batch;
}

}  // namespace tarvex::batch

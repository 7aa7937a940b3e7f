#include "batch/batch_results.hpp"

#include <string>
#include <utility>

namespace tarvex::batch {

std::expected<std::vector<BatchRecord>, BatchFailure> collect_batch_results(
    std::vector<BatchRecord> records, BatchErrorMode mode) {
  if (mode == BatchErrorMode::Keep) return records;
  std::vector<errors::BatchRecordError> collected;
  std::vector<errors::AnyError> sources;
  for (const BatchRecord& record : records) {
    if (record) continue;
    collected.push_back(record.error().error);
    sources.push_back(record.error().source);
  }
  if (collected.empty()) return records;
  records.clear();
  const auto& first = collected.front().record();
  std::string suffix = "; first error at " + std::to_string(first.index) + ": " + first.message;
  const std::uint64_t count = collected.size();
  return std::unexpected(
      BatchFailure{errors::BatchValidationError(errors::BatchValidationError::Record{
                       count, std::move(collected), std::move(suffix)}),
                   std::move(sources)});
}

}  // namespace tarvex::batch

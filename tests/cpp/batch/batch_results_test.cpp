/*
 * Runs lists of per-slot records, each a molecule or a failure, through the step that turns them
 * into a batch or into one error for the whole call. Records are moved in together with a mode:
 * Keep returns the slots as they are, while Raise gathers the failures into a validation error
 * with a parallel list of causes. A bad argument takes that same error shape, so a caller has one
 * form to handle.
 */
#include "batch/batch_results.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ops/molecules.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::batch {
namespace {

// The index is stored in the failure and not worked out from the slot, so a test must pass the
// position at which it places the record.
BatchRecord failed(std::uint64_t index, std::string message) {
  ops::OperationError cause = ops::OperationError::Unsupported{"to_smiles"};
  return std::unexpected(BatchRecordFailure{
      errors::BatchRecordError({"to_smiles", index, std::move(message)}), std::move(cause)});
}

TEST(BatchResults, AllSucceededComesBackUnderBothModes) {
  for (BatchErrorMode mode : {BatchErrorMode::Raise, BatchErrorMode::Keep}) {
    const ops::Molecule first = ops_test::chain(2);
    std::vector<BatchRecord> records{first, ops_test::chain(3)};
    auto result = collect_batch_results(std::move(records), mode);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->records.size(), 2u);
    // The blocks compare by pointer, so this holds only if the molecule went through collection
    // without its data being duplicated.
    EXPECT_EQ(result->records[0]->blocks(), first.blocks());
    EXPECT_EQ(result->records[1]->topology().atoms.size(), 3u);
    EXPECT_EQ(result->error_mode, mode);
    EXPECT_FALSE(result->n_jobs.has_value());
    EXPECT_FALSE(result->progress_bar.has_value());
  }
}

TEST(BatchResults, KeepLeavesFailuresInTheirSlots) {
  std::vector<BatchRecord> records{ops_test::chain(2), failed(1, "bad"), ops_test::chain(2)};
  auto kept = collect_batch_results(std::move(records), BatchErrorMode::Keep);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->records.size(), 3u);
  EXPECT_TRUE(kept->records[0].has_value());
  ASSERT_FALSE(kept->records[1].has_value());
  EXPECT_EQ(kept->records[1].error().error.message(), "to_smiles at 1: bad");
}

TEST(BatchResults, RaiseReportsEveryFailureAndTheFirst) {
  std::vector<BatchRecord> records{ops_test::chain(2), failed(1, "kekulize failed"),
                                   ops_test::chain(2), failed(3, "worse")};
  // Taken before the move below, after which the records can no longer be read.
  const errors::AnyError first_cause = *records[1].error().source;
  auto raised = collect_batch_results(std::move(records), BatchErrorMode::Raise);
  ASSERT_FALSE(raised.has_value());
  const errors::BatchValidationError& error = raised.error().error;
  EXPECT_EQ(error.message(),
            "batch validation failed with 2 errors; first error at to_smiles: kekulize failed");
  const auto& record_errors = error.record().record_errors;
  ASSERT_EQ(record_errors.size(), 2u);
  EXPECT_EQ(record_errors[1].record().index, 3u);
  ASSERT_EQ(raised.error().sources.size(), 2u);
  // Shared, not copied.
  EXPECT_EQ(&raised.error().sources[0]->get(), &first_cause.get());
}

TEST(BatchResults, ArgumentFailuresAreOneRecordAtIndexZero) {
  const BatchFailure failure = invalid_batch_argument("n_jobs", "n_jobs must be >= 1");
  EXPECT_EQ(failure.error.message(),
            "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1");
  ASSERT_EQ(failure.error.record().record_errors.size(), 1u);
  EXPECT_EQ(failure.error.record().record_errors[0].message(), "n_jobs at 0: n_jobs must be >= 1");
  ASSERT_EQ(failure.sources.size(), 1u);
  EXPECT_FALSE(failure.sources[0].has_value());
  // With no errors listed, the message ends after the count, as there is no first error to quote.
  EXPECT_EQ(batch_validation_error_from_errors({}).error.message(),
            "batch validation failed with 0 errors");
}

}  // namespace
}  // namespace tarvex::batch

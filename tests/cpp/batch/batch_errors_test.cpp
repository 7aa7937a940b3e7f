/*
 * Checks the message text of both error types: operation, index and reason are joined for one
 * record, while a validation error gives its count and appends the suffix unchanged.
 */
#include "batch/batch_errors.hpp"

#include <gtest/gtest.h>

namespace tarvex::errors {
namespace {

TEST(BatchErrors, RecordAndValidationMessages) {
  const BatchRecordError record{{"to_smiles", 4, "kekulize failed"}};
  EXPECT_EQ(record.message(), "to_smiles at 4: kekulize failed");
  EXPECT_EQ(BatchValidationError({2, {record, record}, ""}).message(),
            "batch validation failed with 2 errors");
  EXPECT_EQ(BatchValidationError({1, {record}, " (first at 4)"}).message(),
            "batch validation failed with 1 errors (first at 4)");
}

}  // namespace
}  // namespace tarvex::errors

// The collection of a batch's per-record outcomes: every record is a
// molecule or the failure that replaced it, and the error policy decides
// whether failures stay in their slots or refuse the whole batch.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "batch/batch_errors.hpp"
#include "errors/error_type.hpp"
#include "ops/molecule.hpp"

namespace tarvex::batch {

// One failed record of a batch: its position, operation and message, and the
// failure behind it, shared with whoever else holds it.
struct BatchRecordFailure {
  errors::BatchRecordError error;
  errors::AnyError source;
};

// A batch record: the molecule it produced or why it failed.
using BatchRecord = std::expected<ops::Molecule, BatchRecordFailure>;

enum class BatchErrorMode : std::uint8_t { Raise = 1, Keep = 2 };

// A batch refused under Raise: every record error in input order, the count
// and the text "; first error at {index}: {message}"; `sources` holds the
// underlying failure of each record error, in the same order.
struct BatchFailure {
  errors::BatchValidationError error;
  std::vector<errors::AnyError> sources;
};

// Under Keep the records come back unchanged, failures in their slots; under
// Raise any failed record turns the whole batch into a BatchFailure and the
// records are released.
std::expected<std::vector<BatchRecord>, BatchFailure> collect_batch_results(
    std::vector<BatchRecord> records, BatchErrorMode mode);

}  // namespace tarvex::batch

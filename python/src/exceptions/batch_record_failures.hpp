// The Python form of failed batch records: BatchError objects, the
// exception a failure becomes as a cause, and BatchValidationError over the
// failures of a run.
//
// A failed record keeps its input index, the operation that failed, the
// message and the library error behind it (shared by every copy); the first
// failure of a raised batch becomes the exception's cause, and the record's
// own source the cause of that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_errors.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

// One failed record: its index, operation and message, and the library
// error that caused it, shared by every copy.
struct RecordFailure {
  errors::BatchRecordError error;
  std::optional<AnyError> source;
};

// A failure of record `index` under `operation` (a name with static
// storage: the operation names are literals).
RecordFailure record_failure(std::string_view operation, std::uint64_t index, std::string message,
                             std::optional<AnyError> source = std::nullopt);

ClassTypeCell& batch_error_cell();

// A new BatchError object holding a copy of `failure`.
Ref batch_error_object(const RecordFailure& failure);
// A new list of BatchError objects, in order.
Ref batch_error_list(const std::vector<RecordFailure>& failures);
// The failure held by a BatchError object (which must be one).
const RecordFailure& batch_error_value(PyObject* object);

// The exception a record failure becomes as a cause: ValueError
// "<operation> at <index>: <message>" with domain "batch", kind "Record",
// the source as its own cause, then index, operation and message.
Ref record_failure_exception(const RecordFailure& failure);
// Sets BatchValidationError over `failures` (at least one): "batch validation
// failed with <n> errors; first error at <operation>: <message>".
void raise_batch_failures(const std::vector<RecordFailure>& failures);
// The same for one failure, as bad batch arguments are refused.
void raise_batch_argument(std::string_view name, std::string message);

}  // namespace tarvex::py

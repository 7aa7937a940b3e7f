// The batch value a MoleculeBatch holds and its collection under the error
// mode (the failed records themselves: exceptions/batch_record_failures.hpp).
//
// - A slot of a batch is a molecule (blocks shared copy-on-write, so putting
//   a molecule in or taking it out copies nothing) or the failure that took
//   its place, with the library error behind it when there is one.
// - Under RAISE a batch never holds a failure: collecting outcomes that hold
//   any raises BatchValidationError over all of them, in input order, and
//   the first one becomes the exception's cause.
// - A batch value never changes once built; operations make new ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ops/ops.hpp"
#include "python/src/machinery/argument_rules.hpp"
#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

using BatchSlot = std::variant<ops::Molecule, RecordFailure>;

struct MoleculeBatchValue {
  std::vector<BatchSlot> records;
  BatchErrorPolicy mode = BatchErrorPolicy::raise_errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress_bar;
};

ClassTypeCell& molecule_batch_cell();
// The per-record operations of MoleculeBatch (molecule_batch_ops.cpp).
PyMethodDef* molecule_batch_operation_methods();

// A new MoleculeBatch object around `value`.
Ref molecule_batch_object(MoleculeBatchValue value);
// Collects outcomes in input order under `mode`: the batch value, or nothing
// with BatchValidationError raised when `mode` is RAISE and any failed.
std::optional<MoleculeBatchValue> collect_batch(std::vector<BatchSlot> records,
                                                BatchErrorPolicy mode);

}  // namespace tarvex::py

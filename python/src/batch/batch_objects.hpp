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
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ops/ops.hpp"
#include "python/src/machinery/argument_rules.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::batch {
struct MoleculeBatch;
struct BatchFailure;
}  // namespace tarvex::batch

namespace tarvex::py {

using BatchSlot = std::variant<ops::Molecule, RecordFailure>;

struct MoleculeBatchValue {
  std::vector<BatchSlot> records;
  BatchErrorPolicy mode = BatchErrorPolicy::raise_errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  // The worker count of the run that made the records: they are released
  // on as many threads, so that dropping a batch made on the pool does not
  // cost its caller one thread's worth of frees.
  std::uint64_t release_jobs = 1;
  // The `pool_thread_tag` of the thread that built each record, when known
  // (empty otherwise): each record is released on its own maker where it
  // can be.
  std::vector<std::uint32_t> makers;
};

// Releases the molecules of a batch made on several workers on the worker
// pool, without the interpreter; the batch is left with empty slots.
void release_parts(MoleculeBatchValue& value);

ClassTypeCell& molecule_batch_cell();
// The per-record operations of MoleculeBatch (molecule_batch_ops.cpp).
PyMethodDef* molecule_batch_operation_methods();
// Its SVG list, image and SD writers (batch_exports_binding.cpp).
PyMethodDef* molecule_batch_export_methods();
// Its fingerprint lists, and the classes of their metadata outputs
// (batch_fingerprints_binding.cpp).
PyMethodDef* molecule_batch_fingerprint_methods();
ClassTypeCell& batch_fingerprint_output_cell();
ClassTypeCell& batch_fingerprint_additional_output_cell();

// The constructors that read SD text and files (sdf_batches_binding.cpp).
PyObject* molecule_batch_from_sdf_records(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames);
PyObject* molecule_batch_from_sdf_records_with_params(PyObject*, PyObject* const* args,
                                                      Py_ssize_t nargs, PyObject* kwnames);
PyObject* molecule_batch_read_sdf(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames);
PyObject* molecule_batch_read_sdf_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames);
PyObject* molecule_batch_from_dataset_indices(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames);

// What an export wrote: the failures in the order recorded and the counts.
struct ExportReportValue {
  std::vector<RecordFailure> errors;
  std::uint64_t written = 0;
  std::uint64_t failed = 0;
};

ClassTypeCell& batch_export_report_cell();
Ref batch_export_report_object(ExportReportValue value);
// Writes the counts to `path` as it stands (no "~", no directories): CSV
// when its extension is "csv" in any case, JSON otherwise; the one failure
// "write error report" with the system's text when it cannot.
std::expected<void, RecordFailure> write_export_report(const std::string& path,
                                                       const ExportReportValue& report);

// One value per record of a batch, in input order, on the pool: None for a
// failed input, the text `step` makes for a molecule; any new failure
// raises BatchValidationError over the new failures, whatever the batch's
// mode. `release` runs without the interpreter lock (the progress callback
// takes it back); the callback's first exception is raised after the run.
using TextStep =
    std::function<std::expected<std::string, RecordFailure>(std::size_t, const ops::Molecule&)>;
PyObject* run_text_list(PyObject* self, const BatchQueryRecord& params, bool release,
                        std::string_view label, const TextStep& step);
// The worker count of a call on `batch`: the call's, else the batch's, else
// one; nothing with the one-record BatchValidationError of a zero count.
std::optional<std::uint64_t> batch_resolved_jobs(std::optional<std::uint64_t> call,
                                                 const MoleculeBatchValue& batch);

// A new MoleculeBatch object around `value`.
Ref molecule_batch_object(MoleculeBatchValue value);

// The batch value in the library's form, for the library's batch entries:
// the records (molecules sharing their blocks), the error mode, the worker
// count and the progress flag.
batch::MoleculeBatch library_batch(const MoleculeBatchValue& value);
// Raises a library batch failure as BatchValidationError, each record error
// with the failure behind it; a run that a Ctrl-C stopped as
// KeyboardInterrupt.
void raise_library_failure(const batch::BatchFailure& failure);
// Collects outcomes in input order under `mode`: the batch value, or nothing
// with BatchValidationError raised when `mode` is RAISE and any failed.
std::optional<MoleculeBatchValue> collect_batch(std::vector<BatchSlot> records,
                                                BatchErrorPolicy mode,
                                                std::uint64_t release_jobs = 1,
                                                std::vector<std::uint32_t> makers = {});

}  // namespace tarvex::py

// SD files into batches: MoleculeBatch.from_sdf_records (SD text),
// read_sdf (a file), from_dataset_indices (chosen records of an indexed
// file) and SdfBatchIterator, which reads an indexed file in bounded
// MoleculeBatch chunks.
//
// Slot i belongs to record i of the input (for from_dataset_indices, to
// the i-th requested index); a record that cannot be read or whose molecule
// cannot be assembled fails in its own slot with the reader's message. A
// Ctrl-C while records are read raises KeyboardInterrupt; an iterator's
// step so stopped reads the same records again when called again.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "molfile/molfile.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/batch/batch_runs.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"

namespace tarvex::py {
namespace {

using errors::SdfError;

// A failed record: the reader's message, the error as its source.
BatchSlot sdf_failure(std::string_view operation, std::uint64_t index, const SdfError& error) {
  return record_failure(operation, index, error.message(), AnyError(error));
}

// The slot of a read record: its molecule, or an assembly failure.
BatchSlot assembled(std::expected<molfile::ParsedSdfRecord, errors::MolfileReadError> read,
                    std::uint64_t index, std::string_view read_operation) {
  if (!read) return sdf_failure(read_operation, index, sdf_error_of(read.error()));
  auto molecule = sdf_record_molecule(*read);
  if (!molecule) return sdf_failure("read_sdf", index, molecule.error());
  return std::move(*molecule);
}

// `errors` of a constructor: absent or None is RAISE.
std::optional<BatchErrorPolicy> optional_mode(PyObject* errors) {
  return parse_batch_errors_mode(errors == nullptr ? Py_None : errors);
}

// `n_jobs`: absent or None is one worker; 0 is kept for the caller to refuse.
std::optional<std::uint64_t> jobs_argument(PyObject* given) {
  if (given == nullptr || given == Py_None) return std::uint64_t{1};
  auto jobs = to_u64(given);
  if (!jobs) note_argument("n_jobs");
  return jobs;
}

// A zero worker count: ValueError from the plain forms, the one-record
// BatchValidationError from the `_with_params` forms.
bool refuse_zero_jobs(std::uint64_t jobs, bool with_params) {
  if (jobs != 0) return true;
  if (with_params) {
    raise_batch_argument("n_jobs", "n_jobs must be >= 1");
  } else {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
  }
  return false;
}

PyObject* batch_of_slots(std::vector<std::optional<BatchSlot>>& made, BatchErrorPolicy mode,
                         std::uint64_t release_jobs, std::vector<std::uint32_t> makers) {
  auto slots = take_slots(made);
  if (!slots) return nullptr;
  auto collected = collect_batch(std::move(*slots), mode, release_jobs, std::move(makers));
  if (!collected) return nullptr;
  return molecule_batch_object(std::move(*collected)).release();
}

// ---- from_sdf_records ----------------------------------------------------------------

PyObject* sdf_records_batch(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            bool with_params) {
  static const char* const kPlain[] = {"text", "errors", "n_jobs"};
  static const char* const kParams[] = {"text", "read", "errors", "n_jobs"};
  PyObject* given[4] = {nullptr, nullptr, nullptr, nullptr};
  const std::span<const char* const> names = with_params ? std::span<const char* const>(kParams) : std::span<const char* const>(kPlain);
  const ArgumentNames spec{with_params ? "MoleculeBatch.from_sdf_records_with_params"
                                       : "MoleculeBatch.from_sdf_records",
                           names, names.size(), with_params ? 2u : 1u};
  if (!bind_arguments(spec, args, nargs, kwnames, {given, names.size()})) return nullptr;
  PyObject* const* rest = with_params ? given + 2 : given + 1;
  auto text = str_argument(given[0], "text");
  if (!text) return nullptr;
  SdfReadRecord read;
  if (with_params) {
    auto params = sdf_read_params_argument(given[1], "read");
    if (!params) return nullptr;
    read = std::move(*params);
  }
  auto jobs = jobs_argument(rest[1]);
  if (!jobs) return nullptr;
  auto mode = optional_mode(rest[0]);
  if (!mode) return nullptr;
  if (!refuse_zero_jobs(*jobs, with_params)) return nullptr;

  const std::vector<std::string> records = molfile::sdf_record_texts(*text);
  const molfile::SdfParseOptions options = parse_options(read);
  std::vector<std::optional<BatchSlot>> made(records.size());
  std::vector<std::uint32_t> makers;
  const bool ran = run_batch_positions(
      records.size(), {*jobs, false, "", false, *jobs > 1 ? &makers : nullptr}, [&](std::size_t i) {
    made[i].emplace(
        assembled(molfile::parse_sdf_record(records[i], options), i,
                  "batch.read_sdf_records_from_str"));
  });
  if (!ran) return nullptr;
  return batch_of_slots(made, *mode, *jobs, std::move(makers));
}

// ---- read_sdf ------------------------------------------------------------------------

// A file that cannot be expanded, opened or indexed: one failure, whatever
// the mode.
PyObject* refuse_file(std::string message) {
  raise_batch_failures({record_failure("read_sdf", 0, std::move(message))});
  return nullptr;
}

PyObject* read_sdf_batch(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         bool with_params) {
  static const char* const kPlain[] = {"path", "errors", "n_jobs", "progress_bar"};
  static const char* const kParams[] = {"path", "read", "errors", "n_jobs", "progress_bar"};
  PyObject* given[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  const std::span<const char* const> names = with_params ? std::span<const char* const>(kParams) : std::span<const char* const>(kPlain);
  const ArgumentNames spec{with_params ? "MoleculeBatch.read_sdf_with_params"
                                       : "MoleculeBatch.read_sdf",
                           names, names.size(), with_params ? 2u : 1u};
  if (!bind_arguments(spec, args, nargs, kwnames, {given, names.size()})) return nullptr;
  PyObject* const* rest = with_params ? given + 2 : given + 1;
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  SdfReadRecord read;
  if (with_params) {
    auto params = sdf_read_params_argument(given[1], "read");
    if (!params) return nullptr;
    read = std::move(*params);
  }
  auto jobs = jobs_argument(rest[1]);
  if (!jobs) return nullptr;
  bool progress = false;
  if (rest[2] != nullptr) {
    auto flag = to_flag(rest[2]);
    if (!flag) {
      note_argument("progress_bar");
      return nullptr;
    }
    progress = *flag;
  }
  auto mode = optional_mode(rest[0]);
  if (!mode) return nullptr;
  if (!refuse_zero_jobs(*jobs, with_params)) return nullptr;

  auto expanded = molfile::expand_home_path(*path);
  if (!expanded) return refuse_file(expanded.error().message());
  const molfile::SdfParseOptions options = parse_options(read);
  std::vector<std::optional<BatchSlot>> made;
  // The indexed form reads each record again from the path, which a FIFO
  // cannot serve; the stream form opens the file once.
  if (progress) {
    if (auto refused = molfile::open_for_reading_failure(*expanded, InputReading::positioned)) {
      return refuse_file(refused->message());
    }
    auto indexed = molfile::index_sdf_file(*expanded);
    if (!indexed) return refuse_file(sdf_error_of(indexed.error()).message());
    made.resize(indexed->entries.size());
    std::vector<std::uint32_t> makers;
    const bool ran = run_batch_positions(
        made.size(), {*jobs, true, "Reading SDF dataset", false, *jobs > 1 ? &makers : nullptr},
        [&](std::size_t i) {
          made[i].emplace(assembled(molfile::read_indexed_sdf_record(*indexed, i, options), i,
                                    "batch.read_sdf_dataset"));
        });
    if (!ran) return nullptr;
    return batch_of_slots(made, *mode, *jobs, std::move(makers));
  }
  auto file = molfile::open_input_path(*expanded);
  if (!file) return refuse_file(file.error().message());
  molfile::SdfStreamReader reader = molfile::open_sdf_stream(std::move(*file), options);
  // A Ctrl-C ends the read between two records (a file read costs system
  // calls anyway; the handler's are few beside them).
  // A wait for the writer of a FIFO ends at the interrupt too.
  const InterruptWatch watch;
  const InterruptScope interrupt_scope;
  const molfile::InterruptibleWaits waits(reader);
  // A file that cannot be read finishes the reader after its failure.
  while (!reader.finished) {
    if (interrupt_requested()) {
      if (!watch.interrupted()) PyErr_SetNone(PyExc_KeyboardInterrupt);
      return nullptr;
    }
    const std::uint64_t index = reader.records_consumed;
    auto next = molfile::read_next_sdf_record(reader);
    if (std::exchange(reader.wait_interrupted, false)) continue;
    if (!next) {
      made.emplace_back(sdf_failure("read_sdf", index, sdf_error_of(next.error())));
      continue;
    }
    if (!*next) break;
    made.emplace_back(assembled(std::move((*next)->record), index, "read_sdf"));
  }
  return batch_of_slots(made, *mode, 1, {});
}

// ---- from_dataset_indices ------------------------------------------------------------

// The records read on the calling thread without the Ctrl-C handler of long
// computations: this few take moments.
constexpr std::size_t kRecordsWithoutInterruptScope = 64;

PyObject* dataset_indices_batch(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"dataset", "indices", "mode"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({"MoleculeBatch.from_dataset_indices", kNames, 3, 3}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  if (downcast_argument(given[0], sdf_dataset_cell(), "dataset") == nullptr) return nullptr;
  auto indices = to_u64_list(given[1]);
  if (!indices) {
    note_argument("indices");
    return nullptr;
  }
  if (given[2] == Py_None) {
    Ref refused = Ref::steal(PyNumber_Index(given[2]));
    return nullptr;
  }
  auto mode = parse_batch_errors_mode(given[2]);
  if (!mode) return nullptr;
  const SdfDatasetShare share = sdf_dataset_share(given[0]);
  const molfile::SdfParseOptions options = parse_options(share.params);
  std::vector<std::optional<BatchSlot>> made;
  made.reserve(indices->size());
  // Many indices are read under the Ctrl-C handler, and a Ctrl-C ends the
  // reading between two records; a few make no system call for it.
  const InterruptWatch watch;
  std::optional<InterruptScope> interrupt_scope;
  if (indices->size() > kRecordsWithoutInterruptScope) interrupt_scope.emplace();
  for (const std::uint64_t index : *indices) {
    if (interrupt_scope && interrupt_requested()) {
      interrupt_scope.reset();
      if (!watch.interrupted()) PyErr_SetNone(PyExc_KeyboardInterrupt);
      return nullptr;
    }
    made.emplace_back(
        assembled(molfile::read_indexed_sdf_record(*share.dataset, index, options), index,
                  "read_sdf"));
  }
  return batch_of_slots(made, *mode, 1, {});
}

// ---- SdfBatchIterator ----------------------------------------------------------------

struct DatasetBatchesValue {
  SdfDatasetShare share;
  std::uint64_t position = 0;
  std::uint64_t size = 1024;
  BatchErrorPolicy mode = BatchErrorPolicy::raise_errors;
  std::optional<std::uint64_t> n_jobs;
  std::unique_ptr<batch::ProgressBar> bar;
};

ClassTypeCell& dataset_batches_cell();

// The next batch, or null without an error when no record remains.
PyObject* dataset_batches_step(PyObject* self) {
  // A Ctrl-C that came between two steps, with no handler of ours in place,
  // is Python's to raise: a loop over the iterator in C (list(), say) would
  // never let it.
  if (PyErr_CheckSignals() < 0) return nullptr;
  ExclusiveBorrow borrow(self, dataset_batches_cell().description());
  if (!borrow.ok()) return nullptr;
  auto& value = instance_value<DatasetBatchesValue>(self);
  const std::uint64_t count = value.share.dataset->entries.size();
  if (value.position >= count) {
    if (value.bar) {
      value.bar->finish();
      value.bar.reset();
    }
    return nullptr;
  }
  const std::uint64_t start = value.position;
  const std::uint64_t end = start + std::min(value.size, count - start);
  value.position = end;
  const molfile::SdfParseOptions options = parse_options(value.share.params);
  std::vector<std::optional<BatchSlot>> made(end - start);
  const std::uint64_t jobs = value.n_jobs.value_or(1);
  const bool pooled = jobs > 1 && made.size() > 1;
  std::vector<std::uint32_t> makers(pooled ? made.size() : 0, 0);
  // Neighbouring records are read in runs, with one open and one read of
  // the file per run rather than per record; on the pool the runs stay
  // short enough that the threads finish together.
  const std::size_t run =
      pooled ? std::clamp<std::size_t>(made.size() / (16 * std::min<std::uint64_t>(jobs, 256)), 1, 16)
             : 64;
  const std::size_t runs = (made.size() + run - 1) / run;
  const auto read = [&](std::size_t r) {
    const std::size_t first = r * run;
    const std::size_t last = std::min(first + run, made.size());
    auto records =
        molfile::read_indexed_sdf_records(*value.share.dataset, start + first, last - first, options);
    for (std::size_t j = first; j < last; ++j) {
      made[j].emplace(assembled(std::move(records[j - first]), start + j, "read_sdf"));
      if (pooled) makers[j] = pool_thread_tag();
      if (value.bar) value.bar->advance();
    }
  };
  // A step that a Ctrl-C (or a failing task) stops gives no batch and
  // leaves the position where it was: the next step reads the same records
  // again, as the dataset is indexed.
  if (pooled) {
    // The records are read and parsed on the pool without the interpreter;
    // the slots, and so the batch, are the same as one after the other.
    if (!run_batch_positions(runs, {jobs, false, "", true, nullptr}, read)) {
      value.position = start;
      return nullptr;
    }
  } else {
    // A long step (of many runs) reads under the Ctrl-C handler, and a
    // Ctrl-C ends it between two runs; a short one makes no system call.
    const InterruptWatch watch;
    std::optional<InterruptScope> interrupt_scope;
    if (runs > 1) interrupt_scope.emplace();
    for (std::size_t r = 0; r < runs; ++r) {
      if (interrupt_scope && interrupt_requested()) {
        interrupt_scope.reset();
        if (!watch.interrupted()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        value.position = start;
        return nullptr;
      }
      read(r);
    }
  }
  auto slots = take_slots(made);
  if (!slots) return nullptr;
  auto collected = collect_batch(std::move(*slots), value.mode, jobs, std::move(makers));
  if (!collected) return nullptr;
  collected->n_jobs = value.n_jobs;
  return molecule_batch_object(std::move(*collected)).release();
}

PyObject* dataset_batches_next_batch(PyObject* self, PyObject*) {
  PyObject* batch = dataset_batches_step(self);
  if (batch == nullptr && !PyErr_Occurred()) Py_RETURN_NONE;
  return batch;
}

PyObject* dataset_batches_iter(PyObject* self) {
  SharedBorrow borrow(self, dataset_batches_cell().description());
  if (!borrow.ok()) return nullptr;
  return Ref::borrow(self).release();
}

PyMethodDef kDatasetBatchesMethods[] = {
    {"next_batch", TARVEX_NOARGS(dataset_batches_next_batch),
     "next_batch($self)\n--\n\nReturn the next batch of records, or None when the input is "
     "exhausted."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kDatasetBatchesSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(dataset_batches_iter)},
    {Py_tp_iternext, TARVEX_SLOT(dataset_batches_step)},
    {0, nullptr},
};

const ClassDescription kDatasetBatches = [] {
  ClassItems declared;
  declared.methods = kDatasetBatchesMethods;
  declared.slots = kDatasetBatchesSlots;
  return ClassDescription{"SdfBatchIterator",
                          "tarvex",
                          "Iterator over bounded batches from an indexed SDF dataset.",
                          instance_layout<DatasetBatchesValue, InstanceKind::mutable_value>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& dataset_batches_cell() {
  static ClassTypeCell cell(kDatasetBatches);
  return cell;
}

}  // namespace

ClassTypeCell& sdf_batch_iterator_cell() { return dataset_batches_cell(); }

Ref sdf_dataset_batch_iterator(SdfDatasetShare share, std::uint64_t size, BatchErrorPolicy mode,
                               std::optional<std::uint64_t> n_jobs, bool progress_bar) {
  const std::size_t count = share.dataset->entries.size();
  DatasetBatchesValue value{std::move(share), 0, size, mode, n_jobs, nullptr};
  if (progress_bar) {
    value.bar = batch_run_detail::progress_bar_for(true, "read_sdf_batches", count);
  }
  return create_object(dataset_batches_cell(), std::move(value));
}

Ref sdf_molecule_batch(std::vector<SdfBatchSlot> slots, BatchErrorPolicy mode,
                       std::optional<std::uint64_t> n_jobs, std::uint64_t release_jobs,
                       std::vector<std::uint32_t> makers) {
  static_assert(std::is_same_v<SdfBatchSlot, BatchSlot>);
  std::vector<RecordFailure> failures;
  if (mode == BatchErrorPolicy::raise_errors) {
    for (const BatchSlot& slot : slots) {
      if (const auto* failure = std::get_if<RecordFailure>(&slot)) failures.push_back(*failure);
    }
  }
  if (makers.size() != slots.size()) makers.clear();
  MoleculeBatchValue value{std::move(slots), mode, n_jobs, std::nullopt, release_jobs,
                           std::move(makers)};
  if (!failures.empty()) {
    // The molecules read go as a dropped batch's do.
    release_parts(value);
    raise_batch_failures(failures);
    return {};
  }
  return molecule_batch_object(std::move(value));
}

PyObject* molecule_batch_from_sdf_records(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  return sdf_records_batch(args, nargs, kwnames, false);
}
PyObject* molecule_batch_from_sdf_records_with_params(PyObject*, PyObject* const* args,
                                                      Py_ssize_t nargs, PyObject* kwnames) {
  return sdf_records_batch(args, nargs, kwnames, true);
}
PyObject* molecule_batch_read_sdf(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return read_sdf_batch(args, nargs, kwnames, false);
}
PyObject* molecule_batch_read_sdf_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames) {
  return read_sdf_batch(args, nargs, kwnames, true);
}
PyObject* molecule_batch_from_dataset_indices(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                              PyObject* kwnames) {
  return dataset_indices_batch(args, nargs, kwnames);
}

}  // namespace tarvex::py

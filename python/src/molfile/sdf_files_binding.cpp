// SD files from Python: SdfRecordStream (one record at a time with its
// counters), SdfReader (forward batches), SdfDataset (an index built once,
// records by position, slice, list or mask) and their iterators.
//
// An SdfDataset holds its file open until the dataset and every iterator
// over it are gone: records come from the file that was indexed, even
// after another file was renamed over its path.
//
// A batch is a MoleculeBatch of the records in order. In keep mode a record
// that failed stays in its place as a failed record (its index, "read_sdf"
// and the SD error's text); in raise mode a batch with failures raises
// BatchValidationError listing them. The batch carries the iterator's
// n_jobs as its own worker count.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "base/base.hpp"
#include "batch/batch_errors.hpp"
#include "molfile/file_errors.hpp"
#include "molfile/molfile.hpp"
#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/argument_rules.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/molfile_op.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

using errors::MolecularIoError;
using errors::SdfError;

constexpr const char* kTransferred = "SDF stream has been transferred to a batch iterator";

PyObject* raise_error(const tarvex::Error& error) {
  raise_library_error(error);
  return nullptr;
}

// A path with a leading "~" expanded from HOME; nothing with MolecularIoError
// set when it cannot be.
std::optional<std::filesystem::path> expanded_path(const std::string& path) {
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) {
    raise_library_error(expanded.error());
    return std::nullopt;
  }
  return std::move(*expanded);
}

// ---- batches ---------------------------------------------------------------------------

std::expected<ops::Molecule, SdfError> molecule_of_record(molfile::ParsedSdfRecord& record) {
  return sdf_record_molecule(record);
}

// The records of a batch being collected, in record order, and the
// `pool_thread_tag` of the thread that made each one when known.
struct BatchEntries {
  std::vector<SdfBatchSlot> slots;
  std::vector<std::uint32_t> makers;

  void add_read(std::expected<molfile::ParsedSdfRecord, errors::MolfileReadError> read,
                std::uint64_t index) {
    if (!read) return add_failure(index, sdf_error_of(read.error()));
    add_record(*read, index);
  }

  // Takes the record by reference so that it is moved once, into the
  // molecule, rather than through a parameter first.
  void add_record(molfile::ParsedSdfRecord& record, std::uint64_t index) {
    add_molecule(molecule_of_record(record), index);
  }

  // A molecule is moved into its slot once: a move shares the blocks, and
  // each share costs its count a change on the thread that made them.
  void add_molecule(std::expected<ops::Molecule, SdfError>&& molecule, std::uint64_t index,
                    std::uint32_t maker = 0) {
    if (!molecule) return add_failure(index, molecule.error());
    slots.emplace_back(std::in_place_type<ops::Molecule>, std::move(*molecule));
    makers.push_back(maker);
  }

  void add_failure(std::uint64_t index, const SdfError& error) {
    slots.emplace_back(record_failure("read_sdf", index, error.message(), AnyError(error)));
    makers.push_back(0);
  }

  // The MoleculeBatch of the records, or BatchValidationError in raise
  // mode; `release_jobs` threads free its molecules.
  PyObject* finish(BatchErrorPolicy mode, std::optional<std::uint64_t> n_jobs,
                   std::uint64_t release_jobs = 1) {
    return sdf_molecule_batch(std::move(slots), mode, n_jobs, release_jobs,
                              release_jobs > 1 ? std::move(makers) : std::vector<std::uint32_t>{})
        .release();
  }
};

// The common arguments of `batches`: size, errors mode, n_jobs.
struct BatchSettings {
  std::uint64_t size = 1024;
  BatchErrorPolicy mode = BatchErrorPolicy::raise_errors;
  std::optional<std::uint64_t> n_jobs;
  // The pool of n_jobs threads, held while the batches are read, so that
  // every batch runs on the threads started when its iterator was made,
  // also on a thread that reads batches ahead.
  std::shared_ptr<const WorkerPool> pool;
};

// ---- SdfRecordStream and the forward batch iterator ---------------------------------

struct StreamValue {
  std::optional<molfile::SdfStreamReader> state;
};

// One batch of a forward iterator read on the worker pool: the steps of the
// stream and the molecule of each record read.
struct ReadAhead {
  std::vector<molfile::SdfStreamStep> steps;
  std::vector<std::optional<std::expected<ops::Molecule, SdfError>>> made;
  // The `pool_thread_tag` of the thread that made each molecule.
  std::vector<std::uint32_t> makers;
  bool out_of_memory = false;
  // Records are left to read after this batch.
  bool reads_on = false;
  // A Ctrl-C (the interrupt flag) stopped the reading between two records:
  // the batch holds those read before it.
  bool cut_short = false;
};

// How many batches the reading thread keeps ready ahead of the caller: with
// two, the pool goes from one batch straight to the next while the caller
// takes the objects of a third, so neither waits on the other's hand-over.
constexpr std::size_t kBatchesAhead = 2;

// The batches of a forward iterator read on a thread of its own while the
// interpreter makes the objects of the current one and the caller uses
// them: the serial part of each batch (objects made and released one by
// one) overlaps the pool's work on the next ones, and the pool is not left
// idle while a thread is started or joined per batch. The thread reads
// until `kBatchesAhead` batches are ready, then waits for the caller to take
// one; it stops after a batch that leaves nothing to read. The stream is
// the thread's alone while it runs; everything it changes of the stream,
// `ready` and `dropped`, it changes while counted as background work (see
// `begin_background_work`), which a fork waits out, so a child process finds
// them whole. The thread itself is the parent's: a child takes the ready
// batches and lets go of the rest untouched (see `LookAheadRelease`).
struct ReaderLookAhead {
  std::optional<pthread_t> thread;
  // What the thread reads and how.
  molfile::SdfStreamReader* state = nullptr;
  BatchSettings settings;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ReadAhead> ready;
  // Molecules the caller dropped, freed on the pool with the next batch,
  // and the `pool_thread_tag` of the thread that made each (0: not known).
  std::vector<ops::Molecule> dropped;
  std::vector<std::uint32_t> dropped_makers;
  // The room of a batch's steps the caller is done with, emptied, for the
  // thread to lay out a next batch in (see `SdfStreamReader::spare_steps`).
  std::vector<molfile::SdfStreamStep> spare_steps;
  bool stop = false;   // asked by the caller
  bool ended = false;  // the thread reads no more batches
  // The caller took the last batch, handing over the molecules it dropped
  // before: the thread frees them and stops.
  bool last_taken = false;
  // The forks of the process the caller had seen when it last asked for a
  // batch (see `background_forks`). The thread reads no batch past a fork
  // until its caller asks for one: parent and child share the file's read
  // position, and a child that reads on from the batches ready when it
  // forked reads the file alone while the parent leaves its iterator be.
  std::uint64_t forks_seen = 0;
  pid_t owner = ::getpid();

  ReaderLookAhead() = default;
  ReaderLookAhead(const ReaderLookAhead&) = delete;
  ReaderLookAhead& operator=(const ReaderLookAhead&) = delete;
};

// Stops the reading thread and joins it. In a forked child the thread does
// not exist and its mutex and condition variable may hold the state the
// parent's thread left them in (a condition variable with a waiter that
// never wakes cannot even be destroyed), so the child leaves all of it as
// it is.
struct LookAheadRelease {
  void operator()(ReaderLookAhead* ahead) const {
    if (ahead->owner != ::getpid()) return;
    {
      const std::lock_guard lock(ahead->mutex);
      ahead->stop = true;
    }
    ahead->changed.notify_all();
    if (ahead->thread) ::pthread_join(*ahead->thread, nullptr);
    delete ahead;
  }
};

// A loop drops a batch once it has the next, so its molecules come back
// within a batch or two of being handed out; older ones are freed by any
// thread.
constexpr std::size_t kRecentBatches = 3;

struct ReaderBatchValue {
  std::optional<molfile::SdfStreamReader> state;
  BatchSettings settings;
  // Set while a thread reads batches ahead.
  std::unique_ptr<ReaderLookAhead, LookAheadRelease> ahead;
  // Batches read ahead by a thread of the parent process, taken over by a
  // forked child.
  std::deque<ReadAhead> carried{};
  // Started by the first step on the pool: molecules dropped meanwhile are
  // freed on the pool as the next batch is read.
  DeferredMoleculeRelease deferring{};
  // The molecules of the last `kRecentBatches` batches handed out, each
  // sorted by blocks: where the makers of the molecules the caller drops
  // are found.
  std::deque<std::vector<DroppedMolecule>> recent{};
  // The steps of the batch handed out last, handed back to the reading
  // thread with the next step.
  std::vector<molfile::SdfStreamStep> returned_steps{};
  // The batch handed out last was the last.
  bool last_given = false;
  // The records a step read on the calling thread before a Ctrl-C stopped
  // it: the start of the next step's batch.
  std::optional<BatchEntries> pending{};
};

// The records a step reads on the calling thread without the Ctrl-C
// handler of long computations: a batch this small takes moments.
constexpr std::uint64_t kRecordsWithoutInterruptScope = 64;

ClassTypeCell& stream_cell();
ClassTypeCell& reader_batch_cell();
ClassTypeCell& reader_cell();

std::optional<molfile::SdfStreamReader> open_stream(const std::filesystem::path& path,
                                                    const SdfReadRecord& params) {
  auto file = molfile::open_input_path(path);
  if (!file) {
    raise_library_error(file.error());
    return std::nullopt;
  }
  return molfile::open_sdf_stream(std::move(*file), parse_options(params));
}

PyObject* stream_open_common(const std::string& given_path, const SdfReadRecord& params) {
  auto path = expanded_path(given_path);
  if (!path) return nullptr;
  auto state = open_stream(*path, params);
  if (!state) return nullptr;
  return create_object(stream_cell(), StreamValue{std::move(*state)}).release();
}

PyObject* stream_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfRecordStream.open", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto path = path_argument(given, "path", PathForm::str);
  if (!path) return nullptr;
  return stream_open_common(*path, SdfReadRecord{});
}

PyObject* stream_open_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfRecordStream.open_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto path = path_argument(given[0], "path", PathForm::str);
  if (!path) return nullptr;
  auto params = sdf_read_params_argument(given[1], "params");
  if (!params) return nullptr;
  return stream_open_common(*path, *params);
}

// The next record of the stream as an SdfRecord; null with no error set at
// the end of input.
PyObject* stream_next_record(PyObject* self, bool stop_iteration) {
  ExclusiveBorrow borrow(self, stream_cell().description());
  if (!borrow.ok()) return nullptr;
  auto& value = instance_value<StreamValue>(self);
  if (!value.state) {
    PyErr_SetString(PyExc_RuntimeError, kTransferred);
    return nullptr;
  }
  auto& state = *value.state;
  if (state.finished) {
    if (stop_iteration) return nullptr;
    Py_RETURN_NONE;
  }
  const std::uint64_t index = state.records_consumed;
  // A record is read in moments, unless the stream waits for the writer of
  // a FIFO: then a Ctrl-C ends the wait, and the record is read whole by the
  // next step.
  const bool waits = state.source && state.source->waits_for_writer();
  std::optional<InterruptWatch> watch;
  std::optional<InterruptScope> interrupt_scope;
  if (waits) {
    watch.emplace();
    interrupt_scope.emplace();
  }
  std::expected<std::optional<molfile::StreamedSdfRecord>, errors::MolfileReadError> next;
  {
    const molfile::InterruptibleWaits waits_stop(state, waits);
    next = molfile::read_next_sdf_record(state);
  }
  if (std::exchange(state.wait_interrupted, false)) {
    interrupt_scope.reset();
    if (!watch->interrupted()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    return nullptr;
  }
  // A Ctrl-C caught while the record was read whole is not to cost it.
  interrupt_scope.reset();
  if (watch) watch->hand_back();
  if (!next) return raise_error(sdf_error_of(next.error()));
  if (!*next) {
    if (stop_iteration) return nullptr;
    Py_RETURN_NONE;
  }
  auto record = record_value(std::move((*next)->record), index);
  if (!record) return raise_error(record.error());
  return sdf_record_object(std::move(*record)).release();
}

PyObject* stream_next_record_method(PyObject* self, PyObject*) {
  return stream_next_record(self, false);
}
PyObject* stream_iternext(PyObject* self) {
  // A Ctrl-C that came between two steps, with no handler of ours in place,
  // is Python's to raise: a loop over the iterator in C (list(), say) would
  // never let it.
  if (PyErr_CheckSignals() < 0) return nullptr;
  return stream_next_record(self, true);
}

PyObject* stream_iter(PyObject* self) {
  Py_INCREF(self);
  return self;
}

template <class Read>
PyObject* stream_query(PyObject* self, Read read) {
  SharedBorrow borrow(self, stream_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& value = instance_value<StreamValue>(self);
  if (!value.state) {
    PyErr_SetString(PyExc_RuntimeError, kTransferred);
    return nullptr;
  }
  return read(*value.state).release();
}

PyObject* stream_is_end(PyObject* self, PyObject*) {
  return stream_query(self, [](const molfile::SdfStreamReader& s) { return to_python(s.finished); });
}
PyObject* stream_records(PyObject* self, PyObject*) {
  return stream_query(self,
                      [](const molfile::SdfStreamReader& s) { return to_python(s.records_consumed); });
}
PyObject* stream_bytes(PyObject* self, PyObject*) {
  return stream_query(self,
                      [](const molfile::SdfStreamReader& s) { return to_python(s.bytes_consumed); });
}
PyObject* stream_lines(PyObject* self, PyObject*) {
  return stream_query(self,
                      [](const molfile::SdfStreamReader& s) { return to_python(s.lines_consumed); });
}

// Batches read on several threads need the pool of that many: one the
// process cannot start fails the call before anything is read, as a bad
// worker count (BatchValidationError {0, "n_jobs", the system's reason}).
bool check_pool(BatchSettings& settings) {
  if (!settings.n_jobs || *settings.n_jobs <= 1) return true;
  auto pool = worker_pool(static_cast<std::size_t>(
      std::min<std::uint64_t>(*settings.n_jobs, std::numeric_limits<std::size_t>::max())));
  if (pool) {
    settings.pool = std::move(*pool);
    return true;
  }
  raise_batch_argument("n_jobs", pool.error());
  return false;
}

PyObject* stream_batches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"size", "mode", "n_jobs"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({"SdfRecordStream.batches", kNames, 3, 3}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  ExclusiveBorrow borrow(self, stream_cell().description());
  if (!borrow.ok()) return nullptr;
  BatchSettings settings;
  auto size = to_u64(given[0]);
  if (!size) {
    note_argument("size");
    return nullptr;
  }
  settings.size = *size;
  if (given[2] != Py_None) {
    auto jobs = to_u64(given[2]);
    if (!jobs) {
      note_argument("n_jobs");
      return nullptr;
    }
    settings.n_jobs = *jobs;
  }
  if (given[1] == Py_None) {
    // None is no mode here: the integer conversion refuses it.
    Ref refused = Ref::steal(PyNumber_Index(given[1]));
    note_argument("mode");
    return nullptr;
  }
  auto mode = parse_batch_errors_mode(given[1]);
  if (!mode) {
    note_argument("mode");
    return nullptr;
  }
  settings.mode = *mode;
  auto& value = instance_value<StreamValue>(self);
  if (!value.state) {
    PyErr_SetString(PyExc_RuntimeError, kTransferred);
    return nullptr;
  }
  // The stream is handed over whatever follows: refused settings close it.
  std::optional<molfile::SdfStreamReader> state = std::exchange(value.state, std::nullopt);
  if (settings.size == 0) {
    raise_batch_argument("size", "size must be >= 1");
    return nullptr;
  }
  if (settings.n_jobs && *settings.n_jobs == 0) {
    raise_batch_argument("n_jobs", "n_jobs must be >= 1");
    return nullptr;
  }
  if (!check_pool(settings)) return nullptr;
  ReaderBatchValue batch{std::move(state), settings, nullptr};
  return create_object(reader_batch_cell(), std::move(batch)).release();
}

PyMethodDef kStreamMethods[] = {
    {"open", TARVEX_FASTCALL(stream_open) | METH_STATIC,
     "open(path)\n--\n\nOpen the input SDF path for indexed or streaming access; does not "
     "interpret a text block as a path."},
    {"open_with_params", TARVEX_FASTCALL(stream_open_with_params) | METH_STATIC,
     "open_with_params(path, params)\n--\n\nOpen the input SDF path for indexed or streaming "
     "access; does not interpret a text block as a path. Uses the supplied configuration "
     "object."},
    {"next_record", TARVEX_NOARGS(stream_next_record_method),
     "next_record($self)\n--\n\nRead the next SDF record, or None at end of input; malformed "
     "input remains an error."},
    {"is_end", TARVEX_NOARGS(stream_is_end),
     "is_end($self)\n--\n\nReturn whether the SDF stream has reached end of input."},
    {"records_consumed", TARVEX_NOARGS(stream_records),
     "records_consumed($self)\n--\n\nNumber of records consumed from this stream."},
    {"bytes_consumed", TARVEX_NOARGS(stream_bytes),
     "bytes_consumed($self)\n--\n\nNumber of source bytes consumed from this stream."},
    {"lines_consumed", TARVEX_NOARGS(stream_lines),
     "lines_consumed($self)\n--\n\nNumber of source lines consumed from this stream."},
    {"batches", TARVEX_FASTCALL(stream_batches),
     "batches($self, size, mode, n_jobs)\n--\n\nReturn an iterator that reads records in bounded "
     "batches."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kStreamSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(stream_iter)},
    {Py_tp_iternext, TARVEX_SLOT(stream_iternext)},
    {0, nullptr},
};

const ClassDescription kStream = [] {
  ClassItems declared;
  declared.methods = kStreamMethods;
  declared.slots = kStreamSlots;
  return ClassDescription{
      "SdfRecordStream",
      "tarvex",
      "Incremental SDF record stream with read position and record/byte/line counters.",
      instance_layout<StreamValue, InstanceKind::mutable_value>(),
      false,
      declared,
      ClassItems{}};
}();

ClassTypeCell& stream_cell() {
  static ClassTypeCell cell(kStream);
  return cell;
}

// The molecules the caller dropped, to be freed on the pool while a batch
// is read, grouped by the thread that made them: a thread frees its own group
// the first time it takes a record, so that their memory goes back to its
// own heap without a lock, instead of every free of another thread's memory
// contending for that thread's heap while it allocates. The molecules of no
// known maker are shared out over the positions; those of a maker that
// takes no part in the run are freed after it by the reading thread.
struct DroppedByMaker {
  std::vector<ops::Molecule>& dropped;
  MakerGroups groups;
  // The group of the unknown makers (tag 0), if any.
  std::optional<std::size_t> unknown;
  std::unique_ptr<std::atomic<bool>[]> claimed;

  DroppedByMaker(std::vector<ops::Molecule>& molecules, const std::vector<std::uint32_t>& makers)
      : dropped(molecules),
        groups(makers.size() == molecules.size()
                   ? group_by_maker(makers)
                   : group_by_maker(std::vector<std::uint32_t>(molecules.size(), 0))) {
    const auto found = std::find(groups.tags.begin(), groups.tags.end(), 0u);
    if (found != groups.tags.end()) unknown = static_cast<std::size_t>(found - groups.tags.begin());
    claimed = std::make_unique<std::atomic<bool>[]>(groups.tags.size());
  }

  void release(std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      dropped[groups.positions[k]] = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
    }
  }

  // Frees the calling thread's own group, once.
  void release_own() {
    const std::uint32_t tag = pool_thread_tag();
    for (std::size_t g = 0; g < groups.tags.size(); ++g) {
      if (groups.tags[g] != tag) continue;
      if (!claimed[g].load(std::memory_order_relaxed) &&
          !claimed[g].exchange(true, std::memory_order_acq_rel)) {
        release(groups.starts[g], groups.starts[g + 1]);
      }
      return;
    }
  }

  // Frees share i of `shares` of the unknown makers' group; a share freed
  // twice (a position taken again) frees nothing more.
  void release_share(std::size_t i, std::size_t shares) {
    if (!unknown || i >= shares) return;
    const std::size_t first = groups.starts[*unknown];
    const std::size_t size = groups.starts[*unknown + 1] - first;
    release(first + i * size / shares, first + (i + 1) * size / shares);
  }
};

// What the pool does with each record of a batch read ahead: its molecule
// is made in the same task, on the thread that parsed the record, and the
// molecules the caller dropped are freed there first (see
// `DroppedByMaker`), so that the batch costs one pool run rather than one
// to free and one to read.
struct ReadAheadSink {
  ReadAhead& out;
  DroppedByMaker& dropped;
  // The positions over which the dropped molecules of no known maker are
  // shared out: those of the first reservation (the pieces read on the
  // pool).
  std::size_t shares = 0;

  static void reserve(void* context, std::size_t count) {
    auto& sink = *static_cast<ReadAheadSink*>(context);
    if (sink.shares == 0) sink.shares = count;
    if (sink.out.made.size() < count) {
      sink.out.made.resize(count);
      sink.out.makers.resize(count, 0);
    }
  }

  static void take(void* context, std::size_t i, molfile::SdfStreamStep& step) {
    auto& sink = *static_cast<ReadAheadSink*>(context);
    sink.dropped.release_own();
    sink.dropped.release_share(i, sink.shares);
    auto& made = sink.out.made[i];
    made.reset();
    sink.out.makers[i] = pool_thread_tag();
    if (step.read && *step.read) {
      molfile::ParsedSdfRecord& record = (*step.read)->record;
      made.emplace(molecule_of_record(record));
      // What the molecule did not take (ring rows, data field texts) goes
      // here, on the thread that allocated it, not with the batch on the
      // caller's thread, where every free would wait for this thread's heap
      // while the pool reads on.
      record = molfile::ParsedSdfRecord{};
    }
  }
};

// Reads the next batch of `state` on the worker pool into `out`, freeing
// `dropped` (made by `makers`) on the way; called without the interpreter.
void read_ahead(molfile::SdfStreamReader& state, const BatchSettings& settings, ReadAhead& out,
                std::vector<ops::Molecule>& dropped, const std::vector<std::uint32_t>& makers) {
  const auto jobs = static_cast<std::int32_t>(
      std::min<std::uint64_t>(*settings.n_jobs, std::numeric_limits<std::int32_t>::max()));
  const auto size = static_cast<std::size_t>(
      std::min<std::uint64_t>(settings.size, std::numeric_limits<std::size_t>::max()));
  try {
    DroppedByMaker by_maker(dropped, makers);
    ReadAheadSink sink{out, by_maker};
    out.steps = molfile::read_next_sdf_records(
        state, size, jobs,
        molfile::SdfStepSink{&sink, &ReadAheadSink::reserve, &ReadAheadSink::take}, true);
    // Short of the size without reaching the end of the input: only an
    // interrupt stops the reading there.
    const bool ended = state.finished || (!out.steps.empty() && out.steps.back().read &&
                                          !out.steps.back().read->has_value());
    out.cut_short = out.steps.size() < size && !ended;
    // Positions past the steps were made for pieces that did not count.
    out.made.resize(out.steps.size());
    out.makers.resize(out.steps.size(), 0);
  } catch (const std::bad_alloc&) {
    out.out_of_memory = true;
  } catch (const std::length_error&) {
    out.out_of_memory = true;
  }
}

// Whether `batch` leaves records to read after it; one cut short by a
// Ctrl-C does unless the reader is done (it may hold no step at all).
bool reads_on(const molfile::SdfStreamReader& state, const ReadAhead& batch) {
  const std::vector<molfile::SdfStreamStep>& steps = batch.steps;
  if (state.finished) return false;
  if (batch.cut_short) return true;
  if (steps.empty()) return false;
  return !steps.back().read || steps.back().read->has_value();
}

// Frees molecules the interpreter dropped on the pool of the batch's
// worker count, each on the thread that made it where `makers` knows it;
// called without the interpreter, also by the reading thread, so it cannot
// fail: without the memory to hand them over they are freed here.
void free_dropped(std::vector<ops::Molecule>& dropped, std::vector<std::uint32_t>& makers,
                  const BatchSettings& settings) noexcept {
  const auto jobs = static_cast<std::int32_t>(
      std::min<std::uint64_t>(*settings.n_jobs, std::numeric_limits<std::int32_t>::max()));
  try {
    if (makers.size() != dropped.size()) makers.assign(dropped.size(), 0);
    release_by_maker(makers, jobs, [&](std::size_t i) {
      dropped[i] = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
    });
  } catch (const std::exception&) {
  }
  dropped.clear();
  makers.clear();
}

// After the last batch: the molecules the caller dropped before taking it
// are freed here on the pool while the caller makes the last batch's
// objects, rather than by the caller while it waits.
void free_last_dropped(ReaderLookAhead& ahead, const BatchSettings& settings) {
  std::uint64_t forks_seen = 0;
  {
    std::unique_lock lock(ahead.mutex);
    ahead.changed.wait(lock, [&] { return ahead.stop || ahead.last_taken; });
    if (ahead.stop) return;
    forks_seen = ahead.forks_seen;
  }
  if (begin_background_work(forks_seen) != BackgroundStart::Started) return;
  std::vector<ops::Molecule> dropped;
  std::vector<std::uint32_t> makers;
  {
    const std::lock_guard lock(ahead.mutex);
    dropped.swap(ahead.dropped);
    makers.swap(ahead.dropped_makers);
  }
  free_dropped(dropped, makers, settings);
  end_background_work();
}

// The loop of a reading thread.
void read_batches_ahead(ReaderLookAhead& ahead, molfile::SdfStreamReader& state,
                        const BatchSettings& settings) {
  while (true) {
    std::uint64_t forks_seen = 0;
    {
      std::unique_lock lock(ahead.mutex);
      ahead.changed.wait(lock, [&] {
        return ahead.stop || (ahead.ready.size() < kBatchesAhead &&
                              ahead.forks_seen == background_forks());
      });
      if (ahead.stop) break;
      forks_seen = ahead.forks_seen;
    }
    const BackgroundStart start = begin_background_work(forks_seen);
    if (start == BackgroundStart::Closing) break;
    if (start == BackgroundStart::AfterFork) continue;
    std::vector<ops::Molecule> dropped;
    std::vector<std::uint32_t> makers;
    {
      const std::lock_guard lock(ahead.mutex);
      dropped.swap(ahead.dropped);
      makers.swap(ahead.dropped_makers);
      if (state.spare_steps.capacity() == 0) state.spare_steps.swap(ahead.spare_steps);
    }
    ReadAhead batch;
    read_ahead(state, settings, batch, dropped, makers);
    // What no thread freed (a batch read one record at a time, or made by a
    // thread that took no part).
    dropped.clear();
    batch.reads_on = !batch.out_of_memory && reads_on(state, batch);
    // After a Ctrl-C the thread reads no further: its caller takes what it
    // read, and a later step reads on in place.
    const bool more = batch.reads_on && !batch.cut_short;
    bool kept = true;
    {
      const std::lock_guard lock(ahead.mutex);
      try {
        ahead.ready.push_back(std::move(batch));
      } catch (const std::bad_alloc&) {
        kept = false;
      }
      if (!more || !kept) ahead.ended = true;
    }
    ahead.changed.notify_all();
    end_background_work();
    if (!more || !kept) {
      free_last_dropped(ahead, settings);
      return;
    }
  }
  {
    const std::lock_guard lock(ahead.mutex);
    ahead.ended = true;
  }
  ahead.changed.notify_all();
}

// Starts a thread reading the batches of `value` ahead, after freeing
// `dropped` with the first; when no thread can be started, each step reads
// its batch in place.
void start_look_ahead(ReaderBatchValue& value, DeferredMolecules dropped) {
  if (!background_work_waited_for()) return;
  try {
    std::unique_ptr<ReaderLookAhead, LookAheadRelease> ahead(new ReaderLookAhead());
    ahead->dropped = std::move(dropped.molecules);
    ahead->dropped_makers = std::move(dropped.makers);
    ahead->dropped_makers.resize(ahead->dropped.size(), 0);
    ahead->forks_seen = background_forks();
    ahead->state = &*value.state;
    ahead->settings = value.settings;
    pthread_t thread;
    const int failed = start_helper_thread(
        thread,
        [](void* context) {
          ReaderLookAhead& target = *static_cast<ReaderLookAhead*>(context);
          read_batches_ahead(target, *target.state, target.settings);
        },
        ahead.get());
    if (failed != 0) return;
    ahead->thread = thread;
    value.ahead = std::move(ahead);
  } catch (const std::bad_alloc&) {
  }
}

// In a forked child: takes over the batches the parent's reading thread had
// ready and lets go of the rest (see `LookAheadRelease`).
void take_over_after_fork(ReaderBatchValue& value) {
  ReaderLookAhead* parent = value.ahead.release();
  for (ReadAhead& batch : parent->ready) value.carried.push_back(std::move(batch));
  std::vector<ops::Molecule> dropped = std::move(parent->dropped);
  std::vector<std::uint32_t> makers = std::move(parent->dropped_makers);
}

// The makers of the molecules dropped: those they were dropped with, else
// those the recent batches handed out know.
std::vector<std::uint32_t> known_makers(const std::deque<std::vector<DroppedMolecule>>& recent,
                                        const DeferredMolecules& dropped) {
  std::vector<std::uint32_t> makers = dropped.makers;
  makers.resize(dropped.molecules.size(), 0);
  const auto before = [](const DroppedMolecule& m, const ops::MoleculeBlocks* blocks) {
    return m.blocks < blocks;
  };
  for (std::size_t k = 0; k < dropped.molecules.size(); ++k) {
    if (makers[k] != 0) continue;
    const ops::MoleculeBlocks* blocks = dropped.molecules[k].blocks().get();
    for (const std::vector<DroppedMolecule>& batch : recent) {
      const auto found = std::lower_bound(batch.begin(), batch.end(), blocks, before);
      if (found != batch.end() && found->blocks == blocks) {
        makers[k] = found->maker;
        break;
      }
    }
  }
  return makers;
}

// The next batch read ahead, waited for without the interpreter; nothing
// when the reading thread stopped before it (it is then joined).
std::optional<ReadAhead> take_read_ahead(ReaderBatchValue& value) {
  ReaderLookAhead& ahead = *value.ahead;
  DeferredMolecules waiting = take_deferred_molecules();
  std::vector<molfile::SdfStreamStep> returned = std::move(value.returned_steps);
  std::optional<ReadAhead> taken;
  bool ended = false;
  without_interpreter_lock([&] {
    returned.clear();
    std::vector<std::uint32_t> makers = known_makers(value.recent, waiting);
    std::vector<ops::Molecule> dropped = std::move(waiting.molecules);
    {
      std::unique_lock lock(ahead.mutex);
      if (ahead.spare_steps.capacity() == 0) ahead.spare_steps.swap(returned);
      // Moving a molecule shares its blocks rather than taking them, so the
      // molecules go over by the buffer or have their copies here dropped
      // before the reading thread can free its own: were this thread's the
      // last, it would free them one by one while the pool reads on.
      if (ahead.dropped.empty()) {
        ahead.dropped.swap(dropped);
        ahead.dropped_makers.swap(makers);
      } else {
        try {
          ahead.dropped.reserve(ahead.dropped.size() + dropped.size());
          ahead.dropped_makers.reserve(ahead.dropped.size() + dropped.size());
          ahead.dropped.insert(ahead.dropped.end(), dropped.begin(), dropped.end());
          ahead.dropped_makers.insert(ahead.dropped_makers.end(), makers.begin(), makers.end());
          dropped.clear();
        } catch (const std::bad_alloc&) {
          // Left with this thread, they are freed here.
        }
      }
      ahead.dropped_makers.resize(ahead.dropped.size(), 0);
      // Asked for a batch: the thread may read on past a fork.
      ahead.forks_seen = background_forks();
      ahead.changed.notify_all();
      ahead.changed.wait(lock, [&] { return !ahead.ready.empty() || ahead.ended; });
      if (!ahead.ready.empty()) {
        taken.emplace(std::move(ahead.ready.front()));
        ahead.ready.pop_front();
      }
      ended = ahead.ended && ahead.ready.empty();
      // The last batch: the thread frees what was handed over with it and
      // stops; the next step joins it.
      if (ended && taken) ahead.last_taken = true;
    }
    ahead.changed.notify_all();
    dropped.clear();
  });
  if (ended && !taken) {
    // What the thread had not freed yet is freed on the pool, as a next
    // batch would have, rather than one by one under the interpreter lock.
    std::vector<ops::Molecule> left = std::move(ahead.dropped);
    std::vector<std::uint32_t> left_makers = std::move(ahead.dropped_makers);
    value.ahead.reset();
    without_interpreter_lock([&] {
      free_dropped(left, left_makers, value.settings);
    });
  }
  return taken;
}

// Keeps the molecules of a batch handed out among the recent ones.
void remember_recent(ReaderBatchValue& value, const std::vector<DroppedMolecule>& handed) {
  try {
    std::vector<DroppedMolecule> sorted;
    if (value.recent.size() >= kRecentBatches) {
      sorted = std::move(value.recent.front());
      value.recent.pop_front();
    }
    sorted.assign(handed.begin(), handed.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const DroppedMolecule& a, const DroppedMolecule& b) { return a.blocks < b.blocks; });
    value.recent.push_back(std::move(sorted));
  } catch (const std::bad_alloc&) {
    // Without them the makers are not known: any thread frees the molecules.
  }
}

// One step of a forward batch iterator: null with no error at the end.
PyObject* reader_batch_step(PyObject* self) {
  // A Ctrl-C that came between two steps, with no handler of ours in place,
  // is Python's to raise: a loop over the iterator in C (list(), say) would
  // never let it.
  if (PyErr_CheckSignals() < 0) return nullptr;
  ExclusiveBorrow borrow(self, reader_batch_cell().description());
  if (!borrow.ok()) return nullptr;
  auto& value = instance_value<ReaderBatchValue>(self);
  // A reading thread runs, or batches wait, only while records are left.
  if (!value.state) return nullptr;
  if (value.ahead && value.ahead->owner != ::getpid()) take_over_after_fork(value);
  if (value.last_given && value.carried.empty()) {
    // The reading thread frees what was handed over with the last batch:
    // it is joined, and the deferring is not started again (the last
    // batches free their molecules on the pool when they are dropped).
    value.ahead.reset();
    return nullptr;
  }
  if (!value.ahead && value.carried.empty() && !value.pending && value.state->finished) return nullptr;
  auto& state = *value.state;
  BatchEntries entries;
  std::uint64_t read = 0;
  // A Ctrl-C while a step reads stops the reading between two records and
  // raises KeyboardInterrupt; the records read by then are not lost but
  // begin the next step's batch.
  const InterruptWatch watch;
  const std::uint64_t interrupts_before = interrupt_count();
  if (value.settings.n_jobs && *value.settings.n_jobs > 1) {
    // The records are parsed on the worker pool without the interpreter;
    // the batch is made afterwards, in order, while the pool reads the
    // batches after.
    value.deferring.start();
    std::optional<ReadAhead> taken;
    {
      const InterruptScope interrupt_scope;
      if (!value.carried.empty()) {
        taken.emplace(std::move(value.carried.front()));
        value.carried.pop_front();
      } else {
        if (!value.ahead) start_look_ahead(value, take_deferred_molecules());
        if (value.ahead) taken = take_read_ahead(value);
      }
      // A batch that a Ctrl-C of an earlier computation left without a
      // record stands for nothing: this step reads its own.
      if (taken && taken->cut_short && taken->steps.empty() && interrupt_count() == interrupts_before) {
        taken.reset();
      }
      if (!taken) {
        // No thread reads ahead: this step reads its batch in place.
        if (state.finished) return nullptr;
        std::vector<ops::Molecule> none;
        taken.emplace();
        without_interpreter_lock([&] {
          read_ahead(state, value.settings, *taken, none, {});
        });
        taken->reads_on = !taken->out_of_memory && reads_on(state, *taken);
      }
    }
    ReadAhead& current = *taken;
    if (current.out_of_memory) return PyErr_NoMemory();
    if (watch.interrupted() || (current.cut_short && current.steps.empty())) {
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
      if (!current.steps.empty()) {
        try {
          value.carried.push_front(std::move(current));
        } catch (const std::bad_alloc&) {
          return PyErr_NoMemory();
        }
      }
      return nullptr;
    }
    // Nothing is read after this batch: the molecules waiting are freed
    // on the pool now; this batch's, and the batch before, free theirs on
    // the pool when the caller drops them.
    const bool last = !current.reads_on && value.carried.empty();
    // This batch's molecules, for the makers of those the caller drops on
    // their own later.
    std::vector<DroppedMolecule> handed;
    handed.reserve(current.steps.size());
    if (last) {
      DeferredMolecules waiting = take_deferred_molecules();
      if (!waiting.molecules.empty()) {
        without_interpreter_lock([&] {
          std::vector<std::uint32_t> makers = known_makers(value.recent, waiting);
          free_dropped(waiting.molecules, makers, value.settings);
        });
      }
    }
    for (std::size_t i = 0; i < current.steps.size(); ++i) {
      const molfile::SdfStreamStep& step = current.steps[i];
      if (!step.read) {
        entries.add_failure(step.index, sdf_error_of(step.read.error()));
        ++read;
        continue;
      }
      if (!*step.read) break;
      // A record without a molecule is one whose task ran out of memory.
      if (!current.made[i]) return PyErr_NoMemory();
      if (*current.made[i]) handed.push_back({current.made[i]->value().blocks().get(), current.makers[i]});
      entries.add_molecule(std::move(*current.made[i]), step.index, current.makers[i]);
      ++read;
    }
    // The room of the steps goes back for a later batch: to the reading
    // thread with the next step, or to the stream when no thread reads it.
    if (value.ahead) {
      value.returned_steps = std::move(current.steps);
    } else {
      state.spare_steps = std::move(current.steps);
      state.spare_steps.clear();
    }
    if (last) {
      value.last_given = true;
      value.deferring.stop();
    } else {
      remember_recent(value, handed);
    }
    if (read == 0) return nullptr;
    return entries.finish(value.settings.mode, value.settings.n_jobs, *value.settings.n_jobs);
  }
  if (value.pending) {
    entries = std::move(*value.pending);
    value.pending.reset();
    read = entries.slots.size();
  }
  // A step of a few records is over in moments and takes no handler; a
  // longer one takes it from the start (a Ctrl-C that came before would
  // wait for the end of the step).
  std::optional<InterruptScope> interrupt_scope;
  const bool waits = state.source && state.source->waits_for_writer();
  if (value.settings.size > kRecordsWithoutInterruptScope || waits) interrupt_scope.emplace();
  // A wait for the writer of a FIFO ends at the interrupt too.
  const molfile::InterruptibleWaits waits_stop(state, interrupt_scope.has_value());
  while (read < value.settings.size) {
    if (interrupt_scope && interrupt_requested()) {
      interrupt_scope.reset();
      if (!watch.interrupted()) PyErr_SetNone(PyExc_KeyboardInterrupt);
      if (read > 0) {
        try {
          value.pending.emplace(std::move(entries));
        } catch (const std::bad_alloc&) {
          return PyErr_NoMemory();
        }
      }
      return nullptr;
    }
    const std::uint64_t index = state.records_consumed;
    auto next = molfile::read_next_sdf_record(state);
    // The interrupt is raised at the top of the loop.
    if (std::exchange(state.wait_interrupted, false)) continue;
    if (!next) {
      entries.add_failure(index, sdf_error_of(next.error()));
      ++read;
      if (state.finished) break;
      continue;
    }
    if (!*next) break;
    entries.add_record((*next)->record, index);
    ++read;
  }
  // A Ctrl-C caught while the last record was read is not to cost the batch.
  interrupt_scope.reset();
  watch.hand_back();
  if (read == 0) return nullptr;
  return entries.finish(value.settings.mode, value.settings.n_jobs);
}

PyObject* reader_batch_next_batch(PyObject* self, PyObject*) {
  PyObject* batch = reader_batch_step(self);
  if (batch == nullptr && !PyErr_Occurred()) Py_RETURN_NONE;
  return batch;
}

PyObject* reader_batch_iter(PyObject* self) {
  SharedBorrow borrow(self, reader_batch_cell().description());
  if (!borrow.ok()) return nullptr;
  Py_INCREF(self);
  return self;
}

PyMethodDef kReaderBatchMethods[] = {
    {"next_batch", TARVEX_NOARGS(reader_batch_next_batch),
     "next_batch($self)\n--\n\nReturn the next batch of records, or None when the input is "
     "exhausted."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kReaderBatchSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(reader_batch_iter)},
    {Py_tp_iternext, TARVEX_SLOT(reader_batch_step)},
    {0, nullptr},
};

const ClassDescription kReaderBatch = [] {
  ClassItems declared;
  declared.methods = kReaderBatchMethods;
  declared.slots = kReaderBatchSlots;
  return ClassDescription{"SdfReaderBatchIterator",
                          "tarvex",
                          "Iterator over bounded batches from a streaming SDF reader.",
                          instance_layout<ReaderBatchValue, InstanceKind::mutable_value>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& reader_batch_cell() {
  static ClassTypeCell cell(kReaderBatch);
  return cell;
}

// ---- SdfReader ----------------------------------------------------------------------------

struct ReaderValue {
  std::filesystem::path path;
  SdfReadRecord params;
};

PyObject* reader_open_common(const std::string& given_path, const SdfReadRecord& params) {
  auto path = expanded_path(given_path);
  if (!path) return nullptr;
  return create_object(reader_cell(), ReaderValue{std::move(*path), params}).release();
}

PyObject* reader_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfReader.open", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto path = path_argument(given, "path", PathForm::path_like);
  if (!path) return nullptr;
  return reader_open_common(*path, SdfReadRecord{});
}

PyObject* reader_open_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfReader.open_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  auto params = sdf_read_params_argument(given[1], "params");
  if (!params) return nullptr;
  return reader_open_common(*path, *params);
}

PyObject* reader_path(PyObject* self, PyObject*) {
  return to_python(instance_value<ReaderValue>(self).path).release();
}

// A new SdfReadParams holding `record`.
PyObject* params_object(const SdfReadRecord& record) {
  return sdf_read_params_object(record).release();
}

PyObject* reader_params(PyObject* self, PyObject*) {
  return params_object(instance_value<ReaderValue>(self).params);
}

// size, errors and n_jobs of SdfReader.batches and SdfDataset.batches, then
// progress_bar; the checks in the order both classes make them.
std::optional<BatchSettings> batch_settings(PyObject* size, PyObject* errors, PyObject* n_jobs,
                                            PyObject* progress_bar, bool* progress,
                                            PyObject* indices) {
  BatchSettings settings;
  if (size != nullptr) {
    auto value = to_u64(size);
    if (!value) {
      note_argument("size");
      return std::nullopt;
    }
    settings.size = *value;
  }
  if (indices != nullptr && indices != Py_None) {
    auto list = to_u64_list(indices);
    if (!list) {
      note_argument("indices");
      return std::nullopt;
    }
  }
  if (n_jobs != nullptr && n_jobs != Py_None) {
    auto value = to_u64(n_jobs);
    if (!value) {
      note_argument("n_jobs");
      return std::nullopt;
    }
    settings.n_jobs = *value;
  }
  *progress = false;
  if (progress_bar != nullptr) {
    auto flag = to_flag(progress_bar);
    if (!flag) {
      note_argument("progress_bar");
      return std::nullopt;
    }
    *progress = *flag;
  }
  if (settings.size == 0) {
    PyErr_SetString(PyExc_ValueError, "size must be >= 1");
    return std::nullopt;
  }
  return settings;
}

bool finish_settings(BatchSettings& settings, PyObject* errors) {
  auto mode = parse_batch_errors_mode(errors == nullptr ? Py_None : errors);
  if (!mode) {
    note_argument("errors");
    return false;
  }
  settings.mode = *mode;
  if (settings.n_jobs && *settings.n_jobs == 0) {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
    return false;
  }
  return true;
}

PyObject* reader_batches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"size", "errors", "n_jobs", "progress_bar"};
  PyObject* given[4] = {nullptr, nullptr, nullptr, nullptr};
  if (!bind_arguments({"SdfReader.batches", kNames, 4, 0}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  bool progress = false;
  auto settings = batch_settings(given[0], given[1], given[2], given[3], &progress, nullptr);
  if (!settings) return nullptr;
  if (progress) {
    PyErr_SetString(PyExc_NotImplementedError,
                    "SdfReader.batches(progress_bar=True) cannot show an accurate total for "
                    "forward-only streams; use SdfDataset.batches() for indexed progress");
    return nullptr;
  }
  if (!finish_settings(*settings, given[1])) return nullptr;
  if (!check_pool(*settings)) return nullptr;
  const ReaderValue& reader = instance_value<ReaderValue>(self);
  std::optional<molfile::SdfStreamReader> state;
  std::string failure;
  if (auto file = molfile::open_input_path(reader.path)) {
    state = molfile::open_sdf_stream(std::move(*file), parse_options(reader.params));
  } else {
    failure = file.error().message();
  }
  if (!state) {
    std::vector<errors::BatchRecordError> records;
    records.push_back(errors::BatchRecordError::Record{"SdfReader.open", 0, failure});
    return raise_error(errors::BatchValidationError(errors::BatchValidationError::Record{
        1, std::move(records), "; first error at SdfReader.open: " + failure}));
  }
  return create_object(reader_batch_cell(), ReaderBatchValue{std::move(state), *settings, nullptr})
      .release();
}

PyMethodDef kReaderMethods[] = {
    {"open", TARVEX_FASTCALL(reader_open) | METH_CLASS,
     "open($cls, path)\n--\n\nOpen an SDF file for streaming reads using the selected "
     "SdfReadParams."},
    {"open_with_params", TARVEX_FASTCALL(reader_open_with_params) | METH_STATIC,
     "open_with_params(path, params)\n--\n\nOpen an SDF file for streaming reads using the "
     "selected SdfReadParams. Uses the supplied configuration object."},
    {"path", TARVEX_NOARGS(reader_path), "path($self)\n--\n\nReturn the source filesystem path."},
    {"params", TARVEX_NOARGS(reader_params),
     "params($self)\n--\n\nReturn the parameter values associated with this result or settings "
     "view."},
    {"batches", TARVEX_FASTCALL(reader_batches),
     "batches($self, size=1024, errors=None, n_jobs=None, progress_bar=False)\n--\n\nReturn an "
     "iterator that reads records in bounded batches."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kReader = [] {
  ClassItems declared;
  declared.methods = kReaderMethods;
  return ClassDescription{
      "SdfReader",
      "tarvex",
      "Streaming SDF reader configured at open time; batches retain per-record outcomes.",
      instance_layout<ReaderValue, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

ClassTypeCell& reader_cell() {
  static ClassTypeCell cell(kReader);
  return cell;
}

// ---- SdfDataset ---------------------------------------------------------------------------

using DatasetState = std::shared_ptr<const molfile::SdfDataset>;

struct DatasetValue {
  DatasetState state;
  SdfReadRecord params;
};

struct DatasetIteratorValue {
  DatasetState state;
  std::uint64_t position = 0;
  SdfReadRecord params;
};


struct MetadataValue {
  std::uint64_t index = 0;
  molfile::SdfIndexEntry entry;
};

ClassTypeCell& dataset_cell();
ClassTypeCell& dataset_iterator_cell();
ClassTypeCell& metadata_cell();

PyObject* dataset_open_common(const std::string& given_path, const SdfReadRecord& params) {
  auto path = expanded_path(given_path);
  if (!path) return nullptr;
  if (auto refused = molfile::open_for_reading_failure(*path, InputReading::positioned)) {
    return raise_error(*refused);
  }
  auto indexed = molfile::index_sdf_file(*path);
  if (!indexed) return raise_error(SdfError(SdfError::Read{indexed.error()}));
  auto state = std::make_shared<const molfile::SdfDataset>(std::move(*indexed));
  return create_object(dataset_cell(), DatasetValue{std::move(state), params}).release();
}

PyObject* dataset_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path", "index", "build"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({"SdfDataset.open", kNames, 3, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  if (given[2] != nullptr && given[2] != Py_None) {
    if (!PyUnicode_Check(given[2])) {
      raise_type_mismatch(given[2], "str");
      note_argument("build");
      return nullptr;
    }
    const char* build = PyUnicode_AsUTF8(given[2]);
    if (build == nullptr) return nullptr;
    const std::string_view mode(build);
    if (mode != "auto" && mode != "always" && mode != "never") {
      PyErr_SetString(PyExc_ValueError, "unsupported build mode, expected one of: auto, always, never");
      return nullptr;
    }
  }
  if (given[1] != nullptr && PyUnicode_Check(given[1])) {
    const char* index = PyUnicode_AsUTF8(given[1]);
    if (index == nullptr) return nullptr;
    const std::string_view mode(index);
    if (mode != "auto" && mode != "memory") {
      PyErr_SetString(PyExc_NotImplementedError,
                      "persistent SDF sidecar indexes are not implemented yet; use index='auto', "
                      "index='memory', or None");
      return nullptr;
    }
  }
  return dataset_open_common(*path, SdfReadRecord{});
}

PyObject* dataset_open_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfDataset.open_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  auto params = sdf_read_params_argument(given[1], "params");
  if (!params) return nullptr;
  return dataset_open_common(*path, *params);
}

const DatasetValue& dataset_of(PyObject* self) { return instance_value<DatasetValue>(self); }

std::uint64_t record_count(const DatasetState& state) { return state->entries.size(); }

// Record `index` as an SdfRecord, or SdfError.
PyObject* read_record(const DatasetState& state, std::uint64_t index,
                      const SdfReadRecord& params) {
  auto read = molfile::read_indexed_sdf_record(*state, index, parse_options(params));
  if (!read) return raise_error(sdf_error_of(read.error()));
  auto record = record_value(std::move(*read), index);
  if (!record) return raise_error(record.error());
  return sdf_record_object(std::move(*record)).release();
}

// Positions read one after another as one MoleculeBatch in raise mode (the
// positions are in range): a record that fails, or holds a query graph,
// raises BatchValidationError with the others.
PyObject* read_batch(const DatasetState& state, std::span<const std::uint64_t> positions,
                     const SdfReadRecord& params) {
  BatchEntries entries;
  const molfile::SdfParseOptions options = parse_options(params);
  for (const std::uint64_t position : positions) {
    entries.add_read(molfile::read_indexed_sdf_record(*state, position, options), position);
  }
  return entries.finish(BatchErrorPolicy::raise_errors, std::nullopt);
}

PyObject* dataset_len_method(PyObject* self, PyObject*) {
  return to_python(record_count(dataset_of(self).state)).release();
}
Py_ssize_t dataset_len(PyObject* self) {
  return static_cast<Py_ssize_t>(record_count(dataset_of(self).state));
}
PyObject* dataset_is_empty(PyObject* self, PyObject*) {
  return to_python(record_count(dataset_of(self).state) == 0).release();
}
PyObject* dataset_path(PyObject* self, PyObject*) {
  const std::string text = dataset_of(self).state->path.string();
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* dataset_record(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfDataset.record", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto index = to_u64(given);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  return read_record(dataset_of(self).state, *index, dataset_of(self).params);
}

PyObject* dataset_record_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  static const char* const kNames[] = {"index", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfDataset.record_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto index = to_u64(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  auto params = sdf_read_params_argument(given[1], "params");
  if (!params) return nullptr;
  return read_record(dataset_of(self).state, *index, *params);
}

PyObject* dataset_record_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfDataset.record_text", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  auto index = to_u64(given);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  auto text = molfile::indexed_sdf_record_text(*dataset_of(self).state, *index);
  if (!text) return raise_error(sdf_error_of(text.error()));
  return to_python(std::string_view(*text)).release();
}

// A signed index with one wrap from the end; IndexError when out of range.
std::optional<std::uint64_t> wrapped_index(PyObject* given, std::uint64_t count) {
  const long long value = PyLong_AsLongLong(given);
  if (value == -1 && PyErr_Occurred()) return std::nullopt;
  std::uint64_t index = static_cast<std::uint64_t>(value);
  if (value < 0) index = static_cast<std::uint64_t>(value + static_cast<long long>(count));
  if (index >= count) {
    PyErr_SetString(PyExc_IndexError, "SdfDataset index out of range");
    return std::nullopt;
  }
  return index;
}

PyObject* dataset_metadata(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfDataset.metadata", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  Ref number = Ref::steal(PyNumber_Index(given));
  if (!number) {
    note_argument("index");
    return nullptr;
  }
  const auto& state = dataset_of(self).state;
  auto index = wrapped_index(number.get(), record_count(state));
  if (!index) return nullptr;
  return create_object(metadata_cell(), MetadataValue{*index, state->entries[*index]}).release();
}

PyObject* dataset_iter(PyObject* self) {
  const DatasetValue& value = dataset_of(self);
  return create_object(dataset_iterator_cell(), DatasetIteratorValue{value.state, 0, value.params})
      .release();
}
PyObject* dataset_iter_method(PyObject* self, PyObject*) { return dataset_iter(self); }

PyObject* dataset_subscript(PyObject* self, PyObject* key) {
  const DatasetValue& value = dataset_of(self);
  const std::uint64_t count = record_count(value.state);
  if (PyBool_Check(key)) {
    PyErr_SetString(PyExc_TypeError,
                    "SdfDataset scalar boolean indices are not supported; use an integer index, "
                    "slice, integer list, or boolean mask sequence");
    return nullptr;
  }
  if (PyIndex_Check(key)) {
    Ref number = Ref::steal(PyNumber_Index(key));
    if (!number) return nullptr;
    auto index = wrapped_index(number.get(), count);
    if (!index) return nullptr;
    return read_record(value.state, *index, value.params);
  }
  std::vector<std::uint64_t> positions;
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    const Py_ssize_t length =
        PySlice_AdjustIndices(static_cast<Py_ssize_t>(count), &start, &stop, step);
    for (Py_ssize_t i = 0; i < length; ++i) {
      positions.push_back(static_cast<std::uint64_t>(start + i * step));
    }
    return read_batch(value.state, positions, value.params);
  }
  if (PyUnicode_Check(key)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return nullptr;
  }
  Ref list = Ref::steal(PySequence_List(key));
  if (!list) return nullptr;
  const Py_ssize_t size = PyList_GET_SIZE(list.get());
  bool all_bool = size > 0;
  for (Py_ssize_t i = 0; i < size && all_bool; ++i) {
    all_bool = PyBool_Check(PyList_GET_ITEM(list.get(), i));
  }
  if (all_bool) {
    if (static_cast<std::uint64_t>(size) != count) {
      PyErr_Format(PyExc_IndexError, "boolean mask length %zd does not match SdfDataset length %llu",
                   size, static_cast<unsigned long long>(count));
      return nullptr;
    }
    for (Py_ssize_t i = 0; i < size; ++i) {
      if (PyList_GET_ITEM(list.get(), i) == Py_True) positions.push_back(static_cast<std::uint64_t>(i));
    }
  } else {
    for (Py_ssize_t i = 0; i < size; ++i) {
      PyObject* item = PyList_GET_ITEM(list.get(), i);
      if (PyBool_Check(item)) {
        PyErr_SetString(PyExc_TypeError, "SdfDataset index lists must not mix bool and int values");
        return nullptr;
      }
      Ref number = Ref::steal(PyNumber_Index(item));
      if (!number) return nullptr;
      auto index = wrapped_index(number.get(), count);
      if (!index) return nullptr;
      positions.push_back(*index);
    }
  }
  return read_batch(value.state, positions, value.params);
}

PyObject* dataset_batches(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static const char* const kNames[] = {"size", "indices", "errors", "n_jobs", "progress_bar"};
  PyObject* given[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  if (!bind_arguments({"SdfDataset.batches", kNames, 5, 0}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  bool progress = false;
  auto settings = batch_settings(given[0], given[2], given[3], given[4], &progress, given[1]);
  if (!settings) return nullptr;
  if (given[1] != nullptr && given[1] != Py_None) {
    PyErr_SetString(PyExc_NotImplementedError,
                    "indices=... for SdfDataset.batches() is not implemented yet");
    return nullptr;
  }
  if (!finish_settings(*settings, given[2])) return nullptr;
  if (!check_pool(*settings)) return nullptr;
  const DatasetValue& value = dataset_of(self);
  return sdf_dataset_batch_iterator({value.state, value.params}, settings->size, settings->mode,
                                    settings->n_jobs, progress)
      .release();
}

PyMethodDef kDatasetMethods[] = {
    {"open", TARVEX_FASTCALL(dataset_open) | METH_CLASS,
     "open($cls, path, index=None, build=None)\n--\n\nOpen and index an SDF file for random "
     "record access; individual records are parsed when requested."},
    {"open_with_params", TARVEX_FASTCALL(dataset_open_with_params) | METH_STATIC,
     "open_with_params(path, params)\n--\n\nOpen and index an SDF file for random record access; "
     "individual records are parsed when requested. Uses the supplied configuration object."},
    {"len", TARVEX_NOARGS(dataset_len_method),
     "len($self)\n--\n\nReturn the number of stored entries."},
    {"is_empty", TARVEX_NOARGS(dataset_is_empty),
     "is_empty($self)\n--\n\nReturn whether there are no stored entries."},
    {"path", TARVEX_NOARGS(dataset_path), "path($self)\n--\n\nReturn the source filesystem path."},
    {"record", TARVEX_FASTCALL(dataset_record),
     "record($self, index)\n--\n\nParse and return the SDF record at the specified zero-based "
     "index."},
    {"record_with_params", TARVEX_FASTCALL(dataset_record_with_params),
     "record_with_params($self, index, params)\n--\n\nParse and return the SDF record at the "
     "specified zero-based index. Uses the supplied configuration object."},
    {"record_text", TARVEX_FASTCALL(dataset_record_text),
     "record_text($self, index)\n--\n\nReturn the unparsed text of the specified SDF record."},
    {"metadata", TARVEX_FASTCALL(dataset_metadata),
     "metadata($self, index)\n--\n\nExperimental, crystallographic and bibliographic metadata."},
    {"iter", TARVEX_NOARGS(dataset_iter_method),
     "iter($self)\n--\n\nReturn an iterator over entries in stored order."},
    {"batches", TARVEX_FASTCALL(dataset_batches),
     "batches($self, size=1024, indices=None, errors=None, n_jobs=None, progress_bar=False)\n--\n\n"
     "Return an iterator that reads records in bounded batches."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kDatasetSlots[] = {
    {Py_mp_length, TARVEX_SLOT(dataset_len)},
    {Py_sq_length, TARVEX_SLOT(dataset_len)},
    {Py_mp_subscript, TARVEX_SLOT(dataset_subscript)},
    {Py_tp_iter, TARVEX_SLOT(dataset_iter)},
    {0, nullptr},
};

const ClassDescription kDataset = [] {
  ClassItems declared;
  declared.methods = kDatasetMethods;
  declared.slots = kDatasetSlots;
  return ClassDescription{"SdfDataset",
                          "tarvex",
                          "Indexed SDF file for random access. Open once, then request record "
                          "text, parsed records or batches.",
                          instance_layout<DatasetValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& dataset_cell() {
  static ClassTypeCell cell(kDataset);
  return cell;
}

PyObject* dataset_iterator_next(PyObject* self) {
  // A Ctrl-C that came between two steps, with no handler of ours in place,
  // is Python's to raise: a loop over the iterator in C (list(), say) would
  // never let it.
  if (PyErr_CheckSignals() < 0) return nullptr;
  ExclusiveBorrow borrow(self, dataset_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  auto& value = instance_value<DatasetIteratorValue>(self);
  if (value.position >= record_count(value.state)) return nullptr;
  const std::uint64_t index = value.position++;
  return read_record(value.state, index, value.params);
}

PyObject* dataset_iterator_hint(PyObject* self, PyObject*) {
  const auto& value = instance_value<DatasetIteratorValue>(self);
  const std::uint64_t count = record_count(value.state);
  return to_python(value.position >= count ? std::uint64_t{0} : count - value.position).release();
}

PyObject* iter_self(PyObject* self) {
  Py_INCREF(self);
  return self;
}

PyMethodDef kDatasetIteratorMethods[] = {
    {"__length_hint__", TARVEX_NOARGS(dataset_iterator_hint), "__length_hint__($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kDatasetIteratorSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(iter_self)},
    {Py_tp_iternext, TARVEX_SLOT(dataset_iterator_next)},
    {0, nullptr},
};

const ClassDescription kDatasetIterator = [] {
  ClassItems declared;
  declared.methods = kDatasetIteratorMethods;
  declared.slots = kDatasetIteratorSlots;
  return ClassDescription{"SdfDatasetIterator",
                          "tarvex",
                          "Iterator over parsed records in SDF dataset order.",
                          instance_layout<DatasetIteratorValue, InstanceKind::mutable_value>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& dataset_iterator_cell() {
  static ClassTypeCell cell(kDatasetIterator);
  return cell;
}


// ---- SdfRecordMetadata --------------------------------------------------------------------

const MetadataValue& metadata_of(PyObject* self) { return instance_value<MetadataValue>(self); }

PyObject* metadata_index(PyObject* self, PyObject*) {
  return to_python(metadata_of(self).index).release();
}
PyObject* metadata_byte_offset(PyObject* self, PyObject*) {
  return to_python(metadata_of(self).entry.byte_offset).release();
}
PyObject* metadata_byte_len(PyObject* self, PyObject*) {
  return to_python(metadata_of(self).entry.byte_length).release();
}
PyObject* metadata_byte_range(PyObject* self, PyObject*) {
  const auto& entry = metadata_of(self).entry;
  return Py_BuildValue("(KK)", static_cast<unsigned long long>(entry.byte_offset),
                       static_cast<unsigned long long>(entry.byte_offset + entry.byte_length));
}
PyObject* metadata_line_range(PyObject* self, PyObject*) {
  const auto& entry = metadata_of(self).entry;
  return Py_BuildValue("(KK)", static_cast<unsigned long long>(entry.line_number),
                       static_cast<unsigned long long>(entry.line_number + entry.line_count));
}
PyObject* metadata_title(PyObject* self, PyObject*) {
  const auto& title = metadata_of(self).entry.title;
  if (!title) Py_RETURN_NONE;
  // A title that is not UTF-8 (its record fails when it is read) shows
  // which record it is, its bad bytes replaced, as path() shows a path.
  return PyUnicode_DecodeUTF8(title->data(), static_cast<Py_ssize_t>(title->size()), "replace");
}

PyMethodDef kMetadataMethods[] = {
    {"index", TARVEX_NOARGS(metadata_index),
     "index($self)\n--\n\nOriginal zero-based input record index; failed records retain their "
     "index."},
    {"byte_offset", TARVEX_NOARGS(metadata_byte_offset),
     "byte_offset($self)\n--\n\nByte offset of the record in its source file."},
    {"byte_len", TARVEX_NOARGS(metadata_byte_len),
     "byte_len($self)\n--\n\nLength of the source record in bytes."},
    {"byte_range", TARVEX_NOARGS(metadata_byte_range),
     "byte_range($self)\n--\n\nByte range occupied by the source record."},
    {"line_range", TARVEX_NOARGS(metadata_line_range),
     "line_range($self)\n--\n\nLine range occupied by the source record."},
    {"title", TARVEX_NOARGS(metadata_title),
     "title($self)\n--\n\nTitle recorded in the source header."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kMetadata = [] {
  ClassItems declared;
  declared.methods = kMetadataMethods;
  return ClassDescription{"SdfRecordMetadata",
                          "tarvex",
                          "Source record position: original index, byte/line ranges and title.",
                          instance_layout<MetadataValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& metadata_cell() {
  static ClassTypeCell cell(kMetadata);
  return cell;
}

}  // namespace

ClassTypeCell& sdf_record_stream_cell() { return stream_cell(); }
ClassTypeCell& sdf_reader_cell() { return reader_cell(); }
ClassTypeCell& sdf_reader_batch_iterator_cell() { return reader_batch_cell(); }
ClassTypeCell& sdf_dataset_cell() { return dataset_cell(); }

SdfDatasetShare sdf_dataset_share(PyObject* dataset) {
  const DatasetValue& value = dataset_of(dataset);
  return {value.state, value.params};
}

std::expected<ops::Molecule, SdfError> sdf_record_molecule(molfile::ParsedSdfRecord& record) {
  if (!std::holds_alternative<molfile::MolGraph>(record.graph)) {
    return std::unexpected(SdfError::WrongGraphKind{"molecule", "query_graph"});
  }
  auto molecule = ops::molecule_from_sdf_record(std::move(record));
  if (!molecule) return std::unexpected(sdf_error_of(molecule.error()));
  return std::move(*molecule);
}
ClassTypeCell& sdf_dataset_iterator_cell() { return dataset_iterator_cell(); }
ClassTypeCell& sdf_record_metadata_cell() { return metadata_cell(); }

}  // namespace tarvex::py

// The operations of MoleculeBatch that run once per record on the worker
// pool: the chemistry transforms, which return a new batch, and the SMILES
// list, which returns one value per record.
//
// Settings resolve against the batch: the call's worker count, else the
// batch's, else one; the call's progress flag, else the batch's; for the
// transforms the call's error mode, else the batch's. A failed input passes
// through a transform unchanged and gives None in a list; a new failure is
// kept or raised by the transform's mode and always raised by a list.
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "ops/coords2d_op.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/batch/batch_runs.hpp"
#include "python/src/depict/coordinates_2d_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/smiles/smiles_binding.hpp"

namespace tarvex::py {
namespace {

// The reference points into the Python object itself, so it holds only as long as `self` is alive;
// the workers read the records through it without a copy.
const MoleculeBatchValue& source_batch(PyObject* self) {
  return instance_value<MoleculeBatchValue>(self);
}

// The worker count of a call on `batch`, or nothing with the one-record
// BatchValidationError of a zero count.
std::optional<std::uint64_t> resolved_jobs(std::optional<std::uint64_t> call,
                                           const MoleculeBatchValue& batch) {
  // An engaged optional wins even when it holds zero. With a batch setting of 4, an absent call
  // value gives 4, a call value of 2 gives 2, and a call value of 0 gives 0 and is refused below.
  const std::uint64_t jobs = call.value_or(batch.n_jobs.value_or(1));
  // Checked after resolution, so a zero stored in the batch is refused as well as one passed in
  // the call.
  if (jobs == 0) {
    raise_batch_argument("n_jobs", "n_jobs must be >= 1");
    // The Python error is already set here, so callers return nullptr at once and add nothing.
    return std::nullopt;
  }
  return jobs;
}

// An explicit false in the call switches off a batch's true, because an optional holding false
// still counts as given.
bool resolved_progress(std::optional<bool> call, const MoleculeBatchValue& batch) {
  return call.value_or(batch.progress_bar.value_or(false));
}

// ---- transforms --------------------------------------------------------------------------

struct Transform {
  // Handed to the argument binder by the `_with_params` form; the plain form takes no arguments
  // and does not read it.
  const char* function;   // "MoleculeBatch.with_hydrogens_with_params"
  // Recorded in each new failure, the same text for the plain and the `_with_params` form.
  const char* operation;  // "batch.with_hydrogens"
  const char* progress;   // "Adding hydrogens"
};

// Works in two phases: the pool fills one slot per record, then the calling thread turns the slots
// into a batch under the resolved error mode. `op` is called as op(molecule, options) and must
// return an expected-like result whose error has a message(). With several workers it is called
// concurrently, so it must not keep state between records.
template <class Options, class Op>
PyObject* run_transform(PyObject* self, const Transform& transform, const Options& options,
                        const BatchParamsRecord& params, Op op) {
  const MoleculeBatchValue& batch = source_batch(self);
  auto jobs = resolved_jobs(params.n_jobs, batch);
  if (!jobs) return nullptr;
  const BatchErrorPolicy mode = params.errors.value_or(batch.mode);
  // Sized before the run and not resized during it, so each worker writes just the element of its
  // own index and input order holds whichever record finishes first.
  std::vector<std::optional<BatchSlot>> made(batch.records.size());
  // Filled only when more than one worker runs; with one worker it stays empty and is passed on
  // that way.
  std::vector<std::uint32_t> makers;
  const bool ran = run_batch_positions(
      batch.records.size(),
      {*jobs, resolved_progress(params.progress_bar, batch), transform.progress, false,
       *jobs > 1 ? &makers : nullptr},
      [&](std::size_t i) {
        // A record is either a molecule or an earlier failure; get_if gives null for the failure.
        const auto* molecule = std::get_if<ops::Molecule>(&batch.records[i]);
        if (molecule == nullptr) {
          // Copied, not moved, because the source batch must stay as it was. The failure keeps the
          // operation and index it was first recorded with.
          made[i].emplace(batch.records[i]);
          return;
        }
        auto result = op(*molecule, options);
        if (result) {
          made[i].emplace(std::move(*result));
        } else {
          // The message is taken out before the error is moved. Function arguments are evaluated
          // in no fixed order, so reading it inside the call below could read an error already
          // moved from.
          std::string message = result.error().message();
          made[i].emplace(record_failure(transform.operation, i, std::move(message),
                                         AnyError(std::move(result.error()))));
        }
      });
  // A run that did not complete may have left slots empty, so nothing made so far is used.
  if (!ran) return nullptr;
  auto slots = take_slots(made);
  if (!slots) return nullptr;
  // Carried-over and new failures arrive in the same list without a mark to tell them apart, so
  // the mode applies to both.
  auto collected = collect_batch(std::move(*slots), mode, *jobs, std::move(makers));
  if (!collected) return nullptr;
  // The new batch inherits the source's own settings, not the call's. A call with n_jobs=8 on a
  // batch with none set runs on 8 workers and still returns a batch with none set; a later call on
  // it resolves afresh.
  collected->n_jobs = batch.n_jobs;
  collected->progress_bar = batch.progress_bar;
  return molecule_batch_object(std::move(*collected)).release();
}

// `Read` is a template argument, so each method fixes its options converter at compile time. It
// returns nothing with the Python error set when the object does not fit.
template <class Options, std::optional<Options> (*Read)(PyObject*, const char*), class Op>
PyObject* transform_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames, const Transform& transform, Op op) {
  static const char* const kNames[] = {"options", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  // Both arguments are required, so after a successful bind both entries of `given` can be read
  // without a null check.
  if (!bind_arguments({transform.function, kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Options are converted before params, so when both are bad the caller sees the error for
  // options.
  auto options = Read(given[0], "options");
  if (!options) return nullptr;
  auto params = batch_params_argument(given[1], "params");
  if (!params) return nullptr;
  // The converted records live in this frame until the run is over, which lets the workers use
  // them by reference.
  return run_transform(self, transform, *options, *params, op);
}

constexpr Transform kWithHydrogens{"MoleculeBatch.with_hydrogens_with_params",
                                   "batch.with_hydrogens", "Adding hydrogens"};
constexpr Transform kWithoutHydrogens{"MoleculeBatch.without_hydrogens_with_params",
                                      "batch.without_hydrogens", "Removing hydrogens"};
constexpr Transform kWith2dCoordinates{"MoleculeBatch.with_2d_coordinates_with_params",
                                       "batch.with_2d_coordinates", "Computing 2D coordinates"};
constexpr Transform kSanitize{"MoleculeBatch.sanitize_with_params", "batch.sanitize",
                              "Sanitizing molecules"};
constexpr Transform kKekulize{"MoleculeBatch.with_kekulized_bonds_with_params",
                              "batch.with_kekulized_bonds", "Kekulizing molecules"};

// These small adapters give the operations one shape, (molecule, options), so that run_transform
// can call them alike through a function pointer.
auto add_hydrogens(const ops::Molecule& m, const AddHsRecord& p) {
  return ops::with_hydrogens_op(m, p);
}
auto remove_hydrogens(const ops::Molecule& m, const RemoveHsRecord& p) {
  return ops::without_hydrogens_op(m, p);
}
auto add_2d_coordinates(const ops::Molecule& m, const ops::Coordinate2DParams& p) {
  return ops::with_2d_coordinates_op(m, p);
}
// The operation takes a set of stages rather than the whole record, so the record's `operations`
// value is wrapped here.
auto sanitize_stages(const ops::Molecule& m, const SanitizeParamsRecord& p) {
  return ops::sanitize_op(m, core::SanitizeOperations{p.operations});
}
auto kekulize(const ops::Molecule& m, const ops::KekulizeParams& p) {
  return ops::with_kekulized_bonds_op(m, p);
}

// The plain form uses default options and an empty parameter record, which leaves workers,
// progress and error mode to the batch's settings.
PyObject* with_hydrogens(PyObject* self, PyObject*) {
  return run_transform(self, kWithHydrogens, AddHsRecord{}, {}, &add_hydrogens);
}
PyObject* with_hydrogens_with_params(PyObject* self, PyObject* const* a, Py_ssize_t n,
                                     PyObject* k) {
  return transform_with_params<AddHsRecord, &add_hs_params_argument>(self, a, n, k, kWithHydrogens,
                                                                     &add_hydrogens);
}
PyObject* without_hydrogens(PyObject* self, PyObject*) {
  return run_transform(self, kWithoutHydrogens, RemoveHsRecord{}, {}, &remove_hydrogens);
}
PyObject* without_hydrogens_with_params(PyObject* self, PyObject* const* a, Py_ssize_t n,
                                        PyObject* k) {
  return transform_with_params<RemoveHsRecord, &remove_hs_params_argument>(
      self, a, n, k, kWithoutHydrogens, &remove_hydrogens);
}
PyObject* with_2d_coordinates(PyObject* self, PyObject*) {
  return run_transform(self, kWith2dCoordinates, ops::Coordinate2DParams{}, {},
                       &add_2d_coordinates);
}
PyObject* with_2d_coordinates_with_params(PyObject* self, PyObject* const* a, Py_ssize_t n,
                                          PyObject* k) {
  return transform_with_params<ops::Coordinate2DParams, &coordinate_2d_params_argument>(
      self, a, n, k, kWith2dCoordinates, &add_2d_coordinates);
}
PyObject* sanitize(PyObject* self, PyObject*) {
  return run_transform(self, kSanitize, SanitizeParamsRecord{}, {}, &sanitize_stages);
}
PyObject* sanitize_with_params(PyObject* self, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return transform_with_params<SanitizeParamsRecord, &sanitize_params_argument>(
      self, a, n, k, kSanitize, &sanitize_stages);
}
PyObject* with_kekulized_bonds(PyObject* self, PyObject*) {
  return run_transform(self, kKekulize, ops::KekulizeParams{}, {}, &kekulize);
}
PyObject* with_kekulized_bonds_with_params(PyObject* self, PyObject* const* a, Py_ssize_t n,
                                           PyObject* k) {
  return transform_with_params<ops::KekulizeParams, &kekulize_params_argument>(
      self, a, n, k, kKekulize, &kekulize);
}

// ---- ordered outputs ---------------------------------------------------------------------

// The Python callable of a BatchQueryParams, called after every record on
// the worker that handled it; the first exception it raises is kept and
// the later ones dropped.
class ProgressCallback {
 public:
  // A null callable is allowed and makes notify() do nothing.
  explicit ProgressCallback(PyObject* callable) : callable_(callable) {}

  void notify() {
    // Tested before the interpreter lock is asked for, so a run without a callback does not make
    // its workers queue for that lock.
    if (callable_ == nullptr) return;
    // Left out on a worker the finalising interpreter refuses the lock.
    const std::optional<PyGILState_STATE> state = ensure_interpreter_unless_finalizing();
    if (!state) return;
    PyObject* result = calling_python([&] { return PyObject_CallNoArgs(callable_); });
    if (result != nullptr) {
      Py_DECREF(result);
    } else {
      // Takes the exception out of this thread's error indicator as an owned reference. Left
      // there, it would not reach the thread that called the method, which sets it again after the
      // run.
      PyObject* raised = PyErr_GetRaisedException();
      std::lock_guard lock(mutex_);
      if (first_ == nullptr) {
        // The reference taken above passes to first_, so it is not released here.
        first_ = raised;
      } else {
        Py_XDECREF(raised);
      }
    }
    // Comes after the last Python reference is handled, since dropping one needs the lock.
    PyGILState_Release(*state);
  }

  // With the interpreter lock held: the kept exception, if any.
  Ref take() {
    std::lock_guard lock(mutex_);
    // Emptying first_ as it is handed over keeps the destructor from releasing the same reference
    // again.
    return Ref::steal(std::exchange(first_, nullptr));
  }

  // Matters when the list call returns before take(), for instance because records failed; the
  // kept exception is then dropped here. It must run with the interpreter lock held.
  ~ProgressCallback() { Py_XDECREF(first_); }

 private:
  PyObject* callable_;  // borrowed: the parameter record holds it for the call
  // Guards first_, which several workers may try to set.
  std::mutex mutex_;
  PyObject* first_ = nullptr;
};

}  // namespace

// Each record ends in one of three states: a text, a new failure, or neither when it had already
// failed on input. Errors are then settled in a fixed order: a run that did not complete, then new
// record failures, then the callback's exception, and last the building of the list. `step` may be
// called from several workers at once.
PyObject* run_text_list(PyObject* self, const BatchQueryRecord& params, bool release,
                        std::string_view label, const TextStep& step) {
  const MoleculeBatchValue& batch = source_batch(self);
  auto jobs = resolved_jobs(params.n_jobs, batch);
  if (!jobs) return nullptr;
  const std::size_t count = batch.records.size();
  std::vector<std::optional<std::string>> texts(count);
  std::vector<std::optional<RecordFailure>> failed(count);
  ProgressCallback callback(params.progress_callback.get());
  const BatchRun run{*jobs, resolved_progress(params.progress_bar, batch), label, release};
  auto task = [&](std::size_t i) {
    // An input failure has no else branch: its text and failure both stay empty, which becomes
    // None in the list.
    if (const auto* molecule = std::get_if<ops::Molecule>(&batch.records[i])) {
      auto made = step(i, *molecule);
      if (made) {
        texts[i] = std::move(*made);
      } else {
        failed[i].emplace(std::move(made.error()));
      }
    }
    // Outside the branch, so failed records count as progress too: three records with one failed
    // give three calls.
    callback.notify();
  };
  if (!run_batch_positions(count, run, task)) return nullptr;
  std::vector<RecordFailure> failures;
  // Scanned by index, so the failures are reported in input order however the workers finished.
  for (auto& failure : failed) {
    if (failure) failures.push_back(std::move(*failure));
  }
  if (!failures.empty()) {
    raise_batch_failures(failures);
    return nullptr;
  }
  // An exception in the callback does not stop the run, since notify() returns normally; it
  // surfaces once the records are done. It is set aside if a record failed.
  if (Ref raised = callback.take()) {
    PyErr_SetRaisedException(raised.release());
    return nullptr;
  }
  // The new list starts with null items, so it must not reach Python before the loop has filled
  // each of them. An empty batch gives an empty list.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    // The null error handler means strict decoding: bytes that are not valid UTF-8 set an
    // exception and give null. Passing the size avoids relying on a terminator.
    Ref item = texts[i] ? Ref::steal(PyUnicode_DecodeUTF8(
                              texts[i]->data(), static_cast<Py_ssize_t>(texts[i]->size()), nullptr))
                        : Ref::borrow(Py_None);
    // Dropping the partly filled list is allowed, as list deallocation skips null items.
    if (!item) return nullptr;
    // The macro takes over the reference, hence release(); it suits only a fresh list, as it does
    // not release an item already there.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// Gives code outside this namespace the same rule, including the refusal of zero, so the batch
// methods cannot drift apart.
std::optional<std::uint64_t> batch_resolved_jobs(std::optional<std::uint64_t> call,
                                                 const MoleculeBatchValue& batch) {
  return resolved_jobs(call, batch);
}

namespace {

// The SMILES of every molecule record, in input order.
PyObject* run_smiles_list(PyObject* self, const smiles::SmilesWriteParams& options,
                          const BatchQueryRecord& params, bool release) {
  return run_text_list(
      self, params, release, "Writing SMILES",
      [&](std::size_t i, const ops::Molecule& molecule) -> std::expected<std::string, RecordFailure> {
        auto written = smiles_text(molecule, options);
        // Moves the text into the returned value instead of copying it.
        if (written) return std::move(*written);
        // The error is passed on by copy, not moved, so reading its message in the same call does
        // not depend on argument order.
        return std::unexpected(record_failure(
            "to_smiles", i, "SMILES serialization failed: " + written.error()->message(),
            written.error()));
      });
}

PyObject* to_smiles_list(PyObject* self, PyObject*) {
  // The empty query record carries no callback, so notify() returns at once for each record in
  // this form.
  return run_smiles_list(self, smiles::SmilesWriteParams{}, BatchQueryRecord{}, false);
}

PyObject* to_smiles_list_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  static const char* const kNames[] = {"options", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"MoleculeBatch.to_smiles_list_with_params", kNames, 2, 2}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  auto options = smiles_write_params_argument(given[0], "options");
  if (!options) return nullptr;
  auto params = batch_query_params_argument(given[1], "params");
  if (!params) return nullptr;
  return run_smiles_list(self, *options, *params, true);
}

// Each docstring opens with the method's name and signature up to the "--" line, which CPython
// splits off as the text signature; changing that prefix makes it show up as plain documentation.
// The null entry ends the table and must stay last.
PyMethodDef kOperationMethods[] = {
    {"with_hydrogens", TARVEX_NOARGS(with_hydrogens),
     "with_hydrogens($self)\n--\n\n"
     "Return a new batch with explicit hydrogens; leave the source batch unchanged.\n\n"
     "Input order and the batch error policy are preserved. Override errors=\"raise\"\n"
     "to reject failures or errors=\"keep\" to retain existing and new failed records.\n"
     "Accepts AddHsParams as options and BatchParams as params,\n"
     "or their fields as keywords: batch.with_hydrogens(errors=\"keep\", n_jobs=1).\n"
     "Omitted n_jobs uses the batch setting, or one worker if unset."},
    {"with_hydrogens_with_params", TARVEX_FASTCALL(with_hydrogens_with_params),
     "with_hydrogens_with_params($self, options, params)\n--\n\n"
     "Return a new hydrogen-added batch using explicit options and execution params.\n"
     "Input order is preserved; the source batch is unchanged. BatchParams.errors\n"
     "controls whether existing and new failures raise or remain as failed records."},
    {"without_hydrogens", TARVEX_NOARGS(without_hydrogens),
     "without_hydrogens($self)\n--\n\nApply to a new batch: remove eligible explicit hydrogen "
     "atoms using the selected removal policy. Preserve record order and retained errors; the "
     "source batch is unchanged."},
    {"without_hydrogens_with_params", TARVEX_FASTCALL(without_hydrogens_with_params),
     "without_hydrogens_with_params($self, options, params)\n--\n\nApply to a new batch: remove "
     "eligible explicit hydrogen atoms using the selected removal policy. Preserve record order "
     "and retained errors; the source batch is unchanged."},
    {"with_2d_coordinates", TARVEX_NOARGS(with_2d_coordinates),
     "with_2d_coordinates($self)\n--\n\nApply to a new batch: generate and store 2D drawing "
     "coordinates. Preserve record order and retained errors; the source batch is unchanged."},
    {"with_2d_coordinates_with_params", TARVEX_FASTCALL(with_2d_coordinates_with_params),
     "with_2d_coordinates_with_params($self, options, params)\n--\n\nApply to a new batch: "
     "generate and store 2D drawing coordinates. Preserve record order and retained errors; the "
     "source batch is unchanged."},
    {"sanitize", TARVEX_NOARGS(sanitize),
     "sanitize($self)\n--\n\nApply to a new batch: perform the selected chemical sanitization "
     "stages. Preserve record order and retained errors; the source batch is unchanged."},
    {"sanitize_with_params", TARVEX_FASTCALL(sanitize_with_params),
     "sanitize_with_params($self, options, params)\n--\n\nApply to a new batch: perform the "
     "selected chemical sanitization stages. Preserve record order and retained errors; the "
     "source batch is unchanged."},
    {"with_kekulized_bonds", TARVEX_NOARGS(with_kekulized_bonds),
     "with_kekulized_bonds($self)\n--\n\nApply to a new batch: assign explicit single/double "
     "bonds to aromatic systems. Preserve record order and retained errors; the source batch is "
     "unchanged."},
    {"with_kekulized_bonds_with_params", TARVEX_FASTCALL(with_kekulized_bonds_with_params),
     "with_kekulized_bonds_with_params($self, options, params)\n--\n\nApply to a new batch: "
     "assign explicit single/double bonds to aromatic systems. Preserve record order and "
     "retained errors; the source batch is unchanged."},
    {"to_smiles_list", TARVEX_NOARGS(to_smiles_list),
     "to_smiles_list($self)\n--\n\n"
     "Return SMILES strings in input order; defaults to canonical, isomeric SMILES.\n\n"
     "Existing failed records produce None; new writing errors raise\n"
     "BatchValidationError. The source batch is unchanged.\n"
     "Accepts SmilesWriteParams as options and BatchQueryParams as params,\n"
     "or their fields as keywords: batch.to_smiles_list(canonical=False, n_jobs=1).\n"
     "Omitted n_jobs uses the batch setting, or one worker if unset."},
    {"to_smiles_list_with_params", TARVEX_FASTCALL(to_smiles_list_with_params),
     "to_smiles_list_with_params($self, options, params)\n--\n\n"
     "Return ordered SMILES strings using explicit options and execution params.\n"
     "Existing failed records produce None; new writing errors raise\n"
     "BatchValidationError. Does not modify the source batch."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The table has static storage, which is needed because CPython method objects keep pointing at
// their entries after the type is built.
PyMethodDef* molecule_batch_operation_methods() { return kOperationMethods; }

}  // namespace tarvex::py

// MoleculeBatch: the batch value, its constructors and its reading side.
//
// The constructors run the per-input work on the worker pool when they have
// a worker count and collect the outcomes under the error mode; reading a
// batch (length, indexing, masks, errors) builds Python objects only for the
// slots it hands out, and the `with_` methods return new batches that share
// the molecules' blocks.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "base/base.hpp"
#include "batch/batch.hpp"
#include "ops/smiles_op.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/batch/batch_runs.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/smiles/smiles_binding.hpp"

namespace tarvex::py {
namespace {

const MoleculeBatchValue& batch_of(PyObject* self) {
  return instance_value<MoleculeBatchValue>(self);
}

bool is_molecule(const BatchSlot& slot) { return std::holds_alternative<ops::Molecule>(slot); }

// A molecule slot as a new Molecule object, a failed one as None or (with
// `failures`) its BatchError.
Ref slot_object(const BatchSlot& slot, bool failures) {
  if (const auto* molecule = std::get_if<ops::Molecule>(&slot)) return molecule_object(*molecule);
  if (!failures) return Ref::borrow(Py_None);
  return batch_error_object(std::get<RecordFailure>(slot));
}

Ref slot_list(const MoleculeBatchValue& batch, bool failures) {
  // The list starts with empty places that are filled by index. PyList_SET_ITEM takes over the
  // reference, hence the release() on each item. If an item cannot be made, the half-filled list
  // is dropped, which Python lists allow for places still empty.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(batch.records.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < batch.records.size(); ++i) {
    Ref item = slot_object(batch.records[i], failures);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Copies the failures in slot order. Each keeps the record position it was made with, which can
// differ from its slot in this batch once slots have been selected out of another one.
std::vector<RecordFailure> failures_of(const MoleculeBatchValue& batch) {
  std::vector<RecordFailure> failures;
  for (const BatchSlot& slot : batch.records) {
    if (const auto* failure = std::get_if<RecordFailure>(&slot)) failures.push_back(*failure);
  }
  return failures;
}

// Counts by walking all slots on each call; nothing is cached, so the cost grows with the batch.
std::size_t valid_count_of(const MoleculeBatchValue& batch) {
  std::size_t count = 0;
  for (const BatchSlot& slot : batch.records) count += is_molecule(slot) ? 1 : 0;
  return count;
}

// A new batch of the chosen slots, keeping the source's settings; collected
// under the source's mode (a RAISE batch holds no failure, so this never
// raises for that reason).
PyObject* select_records(const MoleculeBatchValue& batch, std::span<const std::size_t> positions) {
  std::vector<BatchSlot> chosen;
  chosen.reserve(positions.size());
  // Positions must already be in range, as there is no check here; the callers wrap or clip them
  // first. A position may appear twice and then gives two slots. Slots are copied unchanged, so a
  // failure made at position 7 still reports 7 when batch[5:] moves it to slot 2.
  for (const std::size_t position : positions) chosen.push_back(batch.records[position]);
  auto collected = collect_batch(std::move(chosen), batch.mode);
  if (!collected) return nullptr;
  // collect_batch leaves both settings unset, so they have to be put back after it, or a slice
  // would lose the worker count and bar choice of its source.
  collected->n_jobs = batch.n_jobs;
  collected->progress_bar = batch.progress_bar;
  return molecule_batch_object(std::move(*collected)).release();
}

// ---- constructors ------------------------------------------------------------------------

// A required `mode`: None is a value here, refused as a non-integer.
std::optional<BatchErrorPolicy> required_mode(PyObject* mode) {
  if (mode == Py_None) {
    // PyNumber_Index fails on None and is called just for the TypeError it sets; the empty result
    // then tells the caller to hand that error on.
    Ref refused = Ref::steal(PyNumber_Index(mode));
    return std::nullopt;
  }
  return parse_batch_errors_mode(mode);
}

// The `smiles` argument: any sequence but a str, every item a str.
std::optional<std::vector<std::string>> smiles_texts(PyObject* given) {
  // A str is itself a sequence, so without this check "CCO" would be read as the three inputs "C",
  // "C" and "O".
  if (PyUnicode_Check(given)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("smiles");
    return std::nullopt;
  }
  Ref items = Ref::steal(PySequence_Fast(given, "smiles must be a sequence of str"));
  if (!items) {
    note_argument("smiles");
    return std::nullopt;
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    auto text = str_argument(PySequence_Fast_GET_ITEM(items.get(), i), "smiles");
    if (!text) return std::nullopt;
    // Each text is copied into a string of its own, so the parsing tasks work on plain C++ data
    // and touch no Python object.
    texts.emplace_back(*text);
  }
  return texts;
}

// Shared by both SMILES constructors: parse every text into its own slot, unwrap the slots in
// input order, then let the error mode decide between a batch and an exception. A text that fails
// to parse does not stop the run, so in raise mode the exception can list every bad input, not
// just the first.
PyObject* parse_smiles_batch(const std::vector<std::string>& texts,
                             const smiles::SmilesParseParams& parse, BatchErrorPolicy mode,
                             std::uint64_t n_jobs, bool progress_bar) {
  // Sized before the run and never resized during it, so each task writes its own element and the
  // workers need no lock. The optional marks a position that no task has filled; take_slots turns
  // such a gap into MemoryError.
  std::vector<std::optional<BatchSlot>> made(texts.size());
  std::vector<std::uint32_t> makers;
  const bool ran = run_batch_positions(
      texts.size(), {n_jobs, progress_bar, "Parsing SMILES", false, n_jobs > 1 ? &makers : nullptr},
      [&](std::size_t i) {
        auto molecule = ops::molecule_from_smiles(texts[i], parse);
        if (molecule) {
          made[i].emplace(std::move(*molecule));
        } else {
          // The message has to be taken before the error is moved into the failure as its source;
          // the other way round it would be read from a moved-from object.
          std::string message = molecule.error().message();
          made[i].emplace(record_failure("batch.from_smiles_list", i, std::move(message),
                                         AnyError(std::move(molecule.error()))));
        }
      });
  if (!ran) return nullptr;
  auto slots = take_slots(made);
  if (!slots) return nullptr;
  // The worker count is passed on as the count for releasing the molecules later. It does not
  // become the batch's `parallel_jobs` setting, which starts out as None even after a parse on 8
  // workers.
  auto collected = collect_batch(std::move(*slots), mode, n_jobs, std::move(makers));
  if (!collected) return nullptr;
  return molecule_batch_object(std::move(*collected)).release();
}

PyObject* from_smiles_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"smiles"};
  PyObject* given = nullptr;
  if (!bind_arguments({"MoleculeBatch.from_smiles_list", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  auto texts = smiles_texts(given);
  if (!texts) return nullptr;
  // The plain form fixes everything but the input: default parse options, raise on failure, one
  // worker and no bar.
  return parse_smiles_batch(*texts, smiles_parse_options(SmilesParseRecord{}),
                            BatchErrorPolicy::raise_errors, 1, false);
}

PyObject* from_smiles_list_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  static const char* const kNames[] = {"smiles", "parse", "params"};
  PyObject* given[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({"MoleculeBatch.from_smiles_list_with_params", kNames, 3, 3}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // Arguments are converted in the order they are listed, so when several are bad the error is
  // about the first of them. All three are read before any parsing starts.
  auto texts = smiles_texts(given[0]);
  if (!texts) return nullptr;
  auto parse = smiles_parse_params_argument(given[1], "parse");
  if (!parse) return nullptr;
  auto params = batch_params_argument(given[2], "params");
  if (!params) return nullptr;
  return parse_smiles_batch(*texts, smiles_parse_options(*parse),
                            params->errors.value_or(BatchErrorPolicy::raise_errors),
                            params->n_jobs.value_or(1), params->progress_bar.value_or(false));
}

PyObject* from_records(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"records", "mode"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"MoleculeBatch.from_records", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  if (PyUnicode_Check(given[0])) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("records");
    return nullptr;
  }
  Ref items = Ref::steal(PySequence_Fast(given[0], "records must be a sequence"));
  if (!items) {
    note_argument("records");
    return nullptr;
  }
  // Both types are fetched once before the loop, since the type checks need them and creating one
  // can fail with a Python error set.
  PyTypeObject* molecule_type = molecule_cell().get_or_create();
  PyTypeObject* error_type = batch_error_cell().get_or_create();
  if (molecule_type == nullptr || error_type == nullptr) return nullptr;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<BatchSlot> slots;
  slots.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);  // borrowed
    if (PyObject_TypeCheck(item, molecule_type)) {
      // The shared borrow has to be held while the molecule is copied out of the object, and it
      // ends with this branch. The batch gets its own Molecule value and keeps no reference to the
      // Python object.
      SharedBorrow borrow(item, molecule_cell().description());
      if (!borrow.ok()) return nullptr;
      slots.emplace_back(ops::Molecule(molecule_value(item)));
    } else if (PyObject_TypeCheck(item, error_type)) {
      // The failure goes in as the BatchError holds it, with its old record position, even if it
      // now stands at another index.
      slots.emplace_back(batch_error_value(item));
    } else {
      PyErr_SetString(PyExc_TypeError, "records must contain Molecule or BatchError values");
      return nullptr;
    }
  }
  // The mode is read after the records, so a wrong record type is reported before a wrong mode.
  // With the raise mode, a single BatchError among the records makes the construction raise.
  auto mode = required_mode(given[1]);
  if (!mode) return nullptr;
  auto collected = collect_batch(std::move(slots), *mode);
  if (!collected) return nullptr;
  return molecule_batch_object(std::move(*collected)).release();
}

// ---- reading -----------------------------------------------------------------------------

Py_ssize_t batch_length(PyObject* self) {
  return static_cast<Py_ssize_t>(batch_of(self).records.size());
}

PyObject* batch_len(PyObject* self, PyObject*) {
  return to_python(static_cast<std::uint64_t>(batch_of(self).records.size())).release();
}

PyObject* batch_is_empty(PyObject* self, PyObject*) {
  return to_python(batch_of(self).records.empty()).release();
}

PyObject* batch_records(PyObject* self, PyObject*) {
  return slot_list(batch_of(self), true).release();
}

PyObject* batch_to_list(PyObject* self, PyObject*) {
  return slot_list(batch_of(self), false).release();
}

PyObject* batch_iter(PyObject* self) {
  // Iteration runs over a list built up front, so every Molecule object is made before the first
  // one is handed out, and failed slots come out as None. The iterator holds its own reference to
  // the list, which lets the local one go.
  Ref list = slot_list(batch_of(self), false);
  if (!list) return nullptr;
  return PyObject_GetIter(list.get());
}

PyObject* batch_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given = nullptr;
  if (!bind_arguments({"MoleculeBatch.get", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  // The index is read as an unsigned 64-bit number, so there is no wrap from the end as in
  // batch[-1].
  auto index = to_u64(given);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  const MoleculeBatchValue& batch = batch_of(self);
  // Past the end gives None here, where batch[i] raises IndexError. A failed slot differs too:
  // this method returns its BatchError, while batch[i] returns None.
  if (*index >= batch.records.size()) Py_RETURN_NONE;
  return slot_object(batch.records[*index], true).release();
}

PyObject* mask(PyObject* self, bool valid) {
  const MoleculeBatchValue& batch = batch_of(self);
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(batch.records.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < batch.records.size(); ++i) {
    // One comparison serves both masks: a flag is True when the slot's state equals the one asked
    // for. For molecule, failure, molecule the valid mask is True, False, True and the invalid
    // mask its exact opposite.
    PyObject* flag = is_molecule(batch.records[i]) == valid ? Py_True : Py_False;
    // Py_True and Py_False are shared objects and the list takes over a reference, so a new one is
    // made for each entry.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Ref::borrow(flag).release());
  }
  return list.release();
}

PyObject* batch_valid_mask(PyObject* self, PyObject*) { return mask(self, true); }
PyObject* batch_invalid_mask(PyObject* self, PyObject*) { return mask(self, false); }

PyObject* batch_valid_count(PyObject* self, PyObject*) {
  return to_python(static_cast<std::uint64_t>(valid_count_of(batch_of(self)))).release();
}

PyObject* batch_invalid_count(PyObject* self, PyObject*) {
  const MoleculeBatchValue& batch = batch_of(self);
  // The invalid count is what remains after the valid ones, so the two counts always add up to the
  // length.
  return to_python(static_cast<std::uint64_t>(batch.records.size() - valid_count_of(batch)))
      .release();
}

PyObject* batch_errors(PyObject* self, PyObject*) {
  return batch_error_list(failures_of(batch_of(self))).release();
}

PyObject* batch_error_mode(PyObject* self, PyObject*) {
  return batch_error_mode_member(batch_of(self).mode).release();
}

PyObject* batch_with_valid_records(PyObject* self, PyObject*) {
  const MoleculeBatchValue& batch = batch_of(self);
  // Built directly and not through collect_batch, because no failure can be left to raise. Mode
  // and settings carry over; the release data is reset to one job and no makers, since tags kept
  // per source position would not match the compacted records.
  MoleculeBatchValue kept{{}, batch.mode, batch.n_jobs, batch.progress_bar, 1, {}};
  for (const BatchSlot& slot : batch.records) {
    if (is_molecule(slot)) kept.records.push_back(slot);
  }
  return molecule_batch_object(std::move(kept)).release();
}

PyObject* batch_parallel_jobs(PyObject* self, PyObject*) {
  const auto& jobs = batch_of(self).n_jobs;
  // None means that no count was set on this batch, which is kept apart from an explicit 1.
  if (!jobs) Py_RETURN_NONE;
  return to_python(*jobs).release();
}

PyObject* batch_with_parallel_jobs(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"n_jobs"};
  PyObject* given = nullptr;
  if (!bind_arguments({"MoleculeBatch.with_parallel_jobs", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  std::optional<std::uint64_t> jobs;
  // None is accepted and clears the setting. Any other value must be a whole number of at least 1,
  // so 0 is refused here with ValueError before a batch is copied.
  if (given != Py_None) {
    auto count = to_u64(given);
    if (!count) {
      note_argument("n_jobs");
      return nullptr;
    }
    if (*count == 0) {
      PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
      return nullptr;
    }
    jobs = *count;
  }
  // The existing object is never changed: the value is copied, the copy altered and wrapped in a
  // new object. This method sets only the worker count for later operations; the count used to
  // release the molecules is a separate field and is copied as it was.
  MoleculeBatchValue copy = batch_of(self);
  copy.n_jobs = jobs;
  return molecule_batch_object(std::move(copy)).release();
}

PyObject* batch_progress_bar(PyObject* self, PyObject*) {
  const auto& flag = batch_of(self).progress_bar;
  if (!flag) Py_RETURN_NONE;
  return to_python(*flag).release();
}

PyObject* batch_with_progress_bar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"progress_bar"};
  PyObject* given = nullptr;
  if (!bind_arguments({"MoleculeBatch.with_progress_bar", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // Three states are kept: unset, on and off. None returns the batch to unset, which is not the
  // same as False.
  std::optional<bool> flag;
  if (given != Py_None) {
    auto read = to_flag(given);
    if (!read) {
      note_argument("progress_bar");
      return nullptr;
    }
    flag = *read;
  }
  MoleculeBatchValue copy = batch_of(self);
  copy.progress_bar = flag;
  return molecule_batch_object(std::move(copy)).release();
}

PyObject* batch_repr(PyObject* self) {
  const MoleculeBatchValue& batch = batch_of(self);
  // Counted once and used for both numbers. Three slots with one failure and 4 jobs set give
  // MoleculeBatch(n=3, valid=2, invalid=1, parallel_jobs=Some(4), progress_bar=None).
  const std::size_t valid = valid_count_of(batch);
  const std::string jobs =
      batch.n_jobs ? "Some(" + std::to_string(*batch.n_jobs) + ")" : std::string("None");
  const std::string progress = batch.progress_bar
                                   ? (*batch.progress_bar ? "Some(true)" : "Some(false)")
                                   : "None";
  const std::string text = "MoleculeBatch(n=" + std::to_string(batch.records.size()) +
                           ", valid=" + std::to_string(valid) +
                           ", invalid=" + std::to_string(batch.records.size() - valid) +
                           ", parallel_jobs=" + jobs + ", progress_bar=" + progress + ")";
  return to_python(std::string_view(text)).release();
}

constexpr const char* kBadKey =
    "MoleculeBatch indices must be integers, slices, integer lists, or boolean masks";

// A signed index with one wrap from the end, or IndexError.
std::optional<std::size_t> wrapped_position(long long value, std::size_t count) {
  // Adds the length at most once. With 3 records, -1 becomes 2 and is accepted, while -4 becomes
  // -1 and is refused, as is 3. The sign has to be tested before the cast, as a negative value
  // would turn into a huge unsigned one.
  if (value < 0) value += static_cast<long long>(count);
  if (value < 0 || static_cast<std::size_t>(value) >= count) {
    PyErr_SetString(PyExc_IndexError, "MoleculeBatch index out of range");
    return std::nullopt;
  }
  return static_cast<std::size_t>(value);
}

PyObject* select_by_sequence(const MoleculeBatchValue& batch, PyObject* key) {
  Ref items = Ref::steal(PySequence_Fast(key, kBadKey));
  if (!items) return nullptr;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  std::vector<std::size_t> positions;
  // An empty list counts as an index list, not a mask. It therefore selects nothing and gives an
  // empty batch whatever the batch length, where an empty mask would fail the length check.
  bool all_bool = count > 0;
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (!PyBool_Check(PySequence_Fast_GET_ITEM(items.get(), i))) all_bool = false;
  }
  if (all_bool) {
    // A mask must cover the batch exactly; a shorter one is not filled up with False.
    if (static_cast<std::size_t>(count) != batch.records.size()) {
      PyErr_Format(PyExc_IndexError, "boolean mask length %zd does not match MoleculeBatch length %zu",
                   count, batch.records.size());
      return nullptr;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
      // With [True, False, True] on three records this picks positions 0 and 2. Comparing by
      // identity is enough, as every item was checked to be a bool and Python has just one True.
      if (PySequence_Fast_GET_ITEM(items.get(), i) == Py_True) {
        positions.push_back(static_cast<std::size_t>(i));
      }
    }
    return select_records(batch, positions);
  }
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);  // borrowed
    // Reached only when the list is not all bools, so a bool here means a mixed list. Python
    // counts bool as an int, so without this check True would silently select record 1.
    if (PyBool_Check(item)) {
      PyErr_SetString(PyExc_TypeError,
                      "MoleculeBatch index lists must not mix bool and int values");
      return nullptr;
    }
    Ref index = Ref::steal(PyNumber_Index(item));
    if (!index) return nullptr;
    const long long value = PyLong_AsLongLong(index.get());
    // -1 is a valid index as well as the error result, so only a pending Python error tells the
    // two apart.
    if (value == -1 && PyErr_Occurred()) return nullptr;
    auto position = wrapped_position(value, batch.records.size());
    if (!position) return nullptr;
    // Repeats and order are kept: [2, 0, 2] gives a batch of three slots in that order.
    positions.push_back(*position);
  }
  return select_records(batch, positions);
}

// Chooses by the kind of key: a slice or a sequence gives a new batch, an integer gives a single
// Molecule or None. Keys that fit none of these end in the TypeError at the bottom.
PyObject* batch_subscript(PyObject* self, PyObject* key) {
  const MoleculeBatchValue& batch = batch_of(self);
  const auto count = static_cast<Py_ssize_t>(batch.records.size());
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    Py_ssize_t step = 0;
    // Fails with ValueError on a step of 0, so the step used below is never zero.
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    // Clips the bounds to the batch, so a slice never raises for being out of range. With 5
    // records, [::-2] gives start 4 and length 3, hence positions 4, 2 and 0.
    const Py_ssize_t length = PySlice_AdjustIndices(count, &start, &stop, step);
    std::vector<std::size_t> positions;
    positions.reserve(static_cast<std::size_t>(length));
    for (Py_ssize_t i = 0, at = start; i < length; ++i, at += step) {
      positions.push_back(static_cast<std::size_t>(at));
    }
    return select_records(batch, positions);
  }
  // A bool also passes the index check, so it is excluded by name; batch[True] is a TypeError and
  // not record 1.
  if (!PyBool_Check(key) && PyIndex_Check(key)) {
    Ref index = Ref::steal(PyNumber_Index(key));
    if (!index) return nullptr;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (value == -1 && PyErr_Occurred()) return nullptr;
    // An integer too large for long long sets the overflow flag without a Python error. It then
    // leaves this branch and ends in the TypeError below, not in IndexError.
    if (overflow == 0) {
      auto position = wrapped_position(value, batch.records.size());
      if (!position) return nullptr;
      return slot_object(batch.records[*position], false).release();
    }
  } else if (!PyBool_Check(key) && !PyUnicode_Check(key) && !PyBytes_Check(key) &&
             PySequence_Check(key)) {
    return select_by_sequence(batch, key);
  }
  PyErr_SetString(PyExc_TypeError, kBadKey);
  return nullptr;
}

constexpr const char* kFromSmilesDoc =
    "from_smiles_list(smiles)\n--\n\n"
    "Parse SMILES strings into a MoleculeBatch, preserving input order.\n\n"
    "Defaults: sanitize on, errors raise, one worker. Invalid SMILES raise\n"
    "BatchValidationError; errors=\"keep\" retains the failed slots and errors().\n"
    "Accepts SmilesParseParams as parse and BatchParams as params, or their fields\n"
    "as keywords: tx.MoleculeBatch.from_smiles_list([\"CCO\", \"C1CC\"], errors=\"keep\", "
    "n_jobs=1).";

// Rows with METH_STATIC receive no class or instance, while those with METH_CLASS receive the
// class. The closing null row is needed: the code that joins the method tables stops at the first
// row without a name.
PyMethodDef kMoleculeBatchMethods[] = {
    {"from_smiles_list", TARVEX_FASTCALL(from_smiles_list) | METH_STATIC, kFromSmilesDoc},
    {"from_smiles_list_with_params", TARVEX_FASTCALL(from_smiles_list_with_params) | METH_STATIC,
     "from_smiles_list_with_params(smiles, parse, params)\n--\n\n"
     "Parse SMILES using explicit parse and execution params, preserving input order.\n"
     "BatchParams.errors controls whether failures raise BatchValidationError\n"
     "or remain as failed records accessible through errors()."},
    {"from_sdf_records", TARVEX_FASTCALL(molecule_batch_from_sdf_records) | METH_CLASS,
     "from_sdf_records($cls, text, errors=None, n_jobs=None)\n--\n\n"
     "Parse SDF record texts into an ordered batch using the selected error policy; retained "
     "parse failures keep their input slots."},
    {"from_sdf_records_with_params",
     TARVEX_FASTCALL(molecule_batch_from_sdf_records_with_params) | METH_STATIC,
     "from_sdf_records_with_params(text, read, errors=None, n_jobs=None)\n--\n\n"
     "Parse SDF record texts into an ordered batch using the selected error policy; retained "
     "parse failures keep their input slots. Uses the supplied configuration object."},
    {"read_sdf", TARVEX_FASTCALL(molecule_batch_read_sdf) | METH_CLASS,
     "read_sdf($cls, path, errors=None, n_jobs=None, progress_bar=False)\n--\n\n"
     "Read every record of an SD file into an ordered batch; with progress_bar the file is "
     "indexed first and its records parsed on n_jobs workers."},
    {"read_sdf_with_params", TARVEX_FASTCALL(molecule_batch_read_sdf_with_params) | METH_STATIC,
     "read_sdf_with_params(path, read, errors=None, n_jobs=None, progress_bar=False)\n--\n\n"
     "Read every record of an SD file into an ordered batch. Uses the supplied configuration "
     "object."},
    {"from_dataset_indices", TARVEX_FASTCALL(molecule_batch_from_dataset_indices) | METH_STATIC,
     "from_dataset_indices(dataset, indices, mode)\n--\n\n"
     "Read the specified indexed SDF records into a batch in the requested index order."},
    {"from_records", TARVEX_FASTCALL(from_records) | METH_STATIC,
     "from_records(records, mode)\n--\n\n"
     "Construct a batch from explicit records, preserving their input order and failure "
     "information."},
    {"len", TARVEX_NOARGS(batch_len), "len($self)\n--\n\nReturn the number of stored entries."},
    {"is_empty", TARVEX_NOARGS(batch_is_empty),
     "is_empty($self)\n--\n\nReturn whether there are no stored entries."},
    {"records", TARVEX_NOARGS(batch_records),
     "records($self)\n--\n\nReturn batch records in original input order, preserving failed "
     "entries and their errors."},
    {"to_list", TARVEX_NOARGS(batch_to_list),
     "to_list($self)\n--\n\nReturn molecule-or-None entries in original input order; failed "
     "slots are retained."},
    {"get", TARVEX_FASTCALL(batch_get),
     "get($self, index)\n--\n\nReturn the molecule or the error of one slot, or None past the "
     "end."},
    {"valid_mask", TARVEX_NOARGS(batch_valid_mask),
     "valid_mask($self)\n--\n\nBoolean flags in original input order; True marks a valid "
     "record."},
    {"invalid_mask", TARVEX_NOARGS(batch_invalid_mask),
     "invalid_mask($self)\n--\n\nBoolean flags in original input order; True marks a failed "
     "record."},
    {"valid_count", TARVEX_NOARGS(batch_valid_count),
     "valid_count($self)\n--\n\nNumber of valid records in the batch."},
    {"invalid_count", TARVEX_NOARGS(batch_invalid_count),
     "invalid_count($self)\n--\n\nNumber of failed records in the batch."},
    {"errors", TARVEX_NOARGS(batch_errors),
     "errors($self)\n--\n\nErrors retained by this result, including original input positions "
     "when applicable."},
    {"error_mode", TARVEX_NOARGS(batch_error_mode),
     "error_mode($self)\n--\n\nReturn the error policy inherited by transforms and exports."},
    {"with_valid_records", TARVEX_NOARGS(batch_with_valid_records),
     "with_valid_records($self)\n--\n\nReturn a new batch containing only valid records; this "
     "is explicit compaction."},
    {"parallel_jobs", TARVEX_NOARGS(batch_parallel_jobs),
     "parallel_jobs($self)\n--\n\nConfigured batch worker count; the default is one worker."},
    {"with_parallel_jobs", TARVEX_FASTCALL(batch_with_parallel_jobs),
     "with_parallel_jobs($self, n_jobs)\n--\n\nReturn a batch with the requested worker count; "
     "leave the original batch unchanged."},
    {"progress_bar", TARVEX_NOARGS(batch_progress_bar),
     "progress_bar($self)\n--\n\nWhether batch execution reports progress."},
    {"with_progress_bar", TARVEX_FASTCALL(batch_with_progress_bar),
     "with_progress_bar($self, progress_bar)\n--\n\nReturn a batch with progress reporting "
     "enabled or disabled; leave the original batch unchanged."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kMoleculeBatchSlots[] = {
    {Py_sq_length, TARVEX_SLOT(batch_length)},
    {Py_mp_length, TARVEX_SLOT(batch_length)},
    {Py_mp_subscript, TARVEX_SLOT(batch_subscript)},
    {Py_tp_iter, TARVEX_SLOT(batch_iter)},
    {Py_tp_repr, TARVEX_SLOT(batch_repr)},
    {0, nullptr},
};

// Built on first use, once every method table of the folder exists.
const ClassDescription& molecule_batch_description() {
  static const ClassDescription description = [] {
    // Static because Python's method objects keep pointing at these rows for as long as the type
    // lives; a local vector would leave them dangling.
    static std::vector<PyMethodDef> methods;
    for (PyMethodDef* table : {kMoleculeBatchMethods, molecule_batch_operation_methods(),
                               molecule_batch_export_methods(),
                               molecule_batch_fingerprint_methods()}) {
      for (PyMethodDef* m = table; m->ml_name != nullptr; ++m) methods.push_back(*m);
    }
    // The end marks of the single tables were not copied, so the joined table needs its own. It
    // must be the last row added before data() is taken, as a later push_back could move the rows.
    methods.push_back({nullptr, nullptr, 0, nullptr});
    ClassItems declared;
    declared.slots = kMoleculeBatchSlots;
    declared.methods = methods.data();
    return ClassDescription{
        "MoleculeBatch",
        "tarvex",
        "Ordered collection of molecule records and per-input errors.\n\n"
        "Failed input slots retain their indices. Chemical operations preserve input order;\n"
        "with_valid_records() explicitly compacts valid entries. Execution defaults to one\n"
        "worker, and can be configured independently of chemical parameters.",
        instance_layout<MoleculeBatchValue, InstanceKind::immutable>(),
        false,
        declared,
        ClassItems{}};
  }();
  return description;
}

}  // namespace

ClassTypeCell& molecule_batch_cell() {
  // The description is built by the first call, which also pulls in the operation, export and
  // fingerprint method tables. All later calls return the same cell.
  static ClassTypeCell cell(molecule_batch_description());
  return cell;
}

Ref molecule_batch_object(MoleculeBatchValue value) {
  return create_object(molecule_batch_cell(), std::move(value));
}

std::optional<MoleculeBatchValue> collect_batch(std::vector<BatchSlot> records,
                                                BatchErrorPolicy mode, std::uint64_t release_jobs,
                                                std::vector<std::uint32_t> makers) {
  // Only the raise mode looks for failures; in keep mode they stay in their slots. All of them are
  // gathered so that one exception can report every bad record.
  if (mode == BatchErrorPolicy::raise_errors) {
    std::vector<RecordFailure> failures;
    for (const BatchSlot& slot : records) {
      if (const auto* failure = std::get_if<RecordFailure>(&slot)) failures.push_back(*failure);
    }
    if (!failures.empty()) {
      // The failures were copied out above, so the records can be dropped before the exception is
      // raised.
      records.clear();
      raise_batch_failures(failures);
      return std::nullopt;
    }
  }
  // Tags are matched to records by position, so a list of another length is useless and is
  // emptied. An empty list is the agreed sign for "makers unknown", which release_parts tests by
  // comparing the sizes.
  if (makers.size() != records.size()) makers.clear();
  // The two unset values are the batch's worker count and bar choice; a caller that wants them
  // kept sets them afterwards, as select_records does.
  return MoleculeBatchValue{std::move(records), mode, std::nullopt, std::nullopt, release_jobs,
                            std::move(makers)};
}

// Gives up the molecules of a batch in bulk, by one of two routes: handing them to a reader that
// collects them, or freeing them on the pool. When neither applies it does nothing, and the
// records are freed in the ordinary way with the value itself. The slots stay in place on both
// routes.
void release_parts(MoleculeBatchValue& value) {
  // Below this many records the hand-over to the pool costs more than the
  // frees it spreads.
  constexpr std::size_t kPooledRelease = 256;
  std::vector<BatchSlot>& records = value.records;
  if (deferring_molecules()) {
    // A reader on the pool frees them with its next batch, each on the
    // thread that made it, in the run that reads the batch; what it cannot
    // take (molecules shared with objects still alive, or past its room) is
    // freed here.
    const bool known = value.makers.size() == records.size();
    // Failures are skipped and left in their slots. When the makers are not known, every molecule
    // is handed over with tag 0.
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (auto* molecule = std::get_if<ops::Molecule>(&records[i])) {
        defer_molecule(*molecule, known ? value.makers[i] : 0);
      }
    }
    return;
  }
  // The pool is used only for batches that were built with several workers and are large enough:
  // with 8 jobs, 255 records are left to the destructor and 256 go to the pool. During interpreter
  // shutdown the pool and the lock hand-over are avoided altogether.
  if (value.release_jobs <= 1 || records.size() < kPooledRelease || _Py_IsFinalizing()) return;
  // The stored count has 64 bits and the pool takes 32, so it is capped first; a plain cast of a
  // larger number could come out negative or zero.
  const PoolOptions options{
      static_cast<std::int32_t>(
          std::min<std::uint64_t>(value.release_jobs, std::numeric_limits<std::int32_t>::max())),
      false};
  // Only the molecules go on the pool: a failure record may hold what the
  // interpreter must release. An empty molecule in a slot frees nothing.
  const auto release = [&](std::size_t i) {
    if (auto* molecule = std::get_if<ops::Molecule>(&records[i])) {
      *molecule = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
    }
  };
  // The frees need no interpreter, so other Python threads may run meanwhile. This holds only
  // because the release step leaves failure records alone.
  without_interpreter_lock([&] {
    // With a tag for each record, every molecule goes back to the thread that built it; otherwise
    // any worker may free any position. The callback returns true each time because false would
    // stop the pool from handing out the remaining positions.
    if (value.makers.size() == records.size()) {
      release_by_maker(value.makers, options.n_jobs, release);
    } else {
      for_each_position(records.size(), options, [&](std::size_t i) {
        release(i);
        return true;
      });
    }
  });
}

// Turns the binding's value into the library's batch type with the same order, settings and mode,
// leaving the source as it was. Unset settings stay unset. The release count and thread tags are
// not carried over, since they matter only to the binding's own clean-up.
batch::MoleculeBatch library_batch(const MoleculeBatchValue& value) {
  batch::MoleculeBatch out;
  out.n_jobs = value.n_jobs;
  out.progress_bar = value.progress_bar;
  out.error_mode = value.mode == BatchErrorPolicy::keep ? batch::BatchErrorMode::Keep
                                                        : batch::BatchErrorMode::Raise;
  out.records.reserve(value.records.size());
  for (const BatchSlot& slot : value.records) {
    if (const auto* molecule = std::get_if<ops::Molecule>(&slot)) {
      out.records.emplace_back(*molecule);
    } else {
      const RecordFailure& failure = std::get<RecordFailure>(slot);
      // A failed slot goes in as an unexpected value with its error and source, so the library
      // sees it at the same position as before.
      out.records.emplace_back(std::unexpected(batch::BatchRecordFailure{failure.error, failure.source}));
    }
  }
  return out;
}

void raise_library_failure(const batch::BatchFailure& failure) {
  // Checked first, because an interrupted run must surface as KeyboardInterrupt and not as a list
  // of record errors.
  if (failure.interrupted) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return;
  }
  std::vector<RecordFailure> failures;
  const auto& records = failure.error.record().record_errors;
  for (std::size_t i = 0; i < records.size(); ++i) {
    failures.push_back(
        RecordFailure{records[i], i < failure.sources.size() ? failure.sources[i] : std::nullopt});
  }
  // A failure without record errors still has to raise something, so its message becomes a single
  // record at position 0.
  if (failures.empty()) failures.push_back(record_failure("batch", 0, failure.error.message()));
  raise_batch_failures(failures);
}

}  // namespace tarvex::py

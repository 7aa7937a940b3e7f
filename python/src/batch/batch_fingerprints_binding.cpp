// Fingerprints over a batch: one result per record in record order, None
// for a failed input, any new failure raising BatchValidationError whatever
// the batch's mode; and BatchFingerprintOutput / BatchFingerprintAdditionalOutput,
// a fingerprint with the metadata snapshot its generator wrote.
//
// The plain forms use the kind's default settings and keep the interpreter
// lock; the `_with_params` forms take an options object and a
// BatchQueryParams and release the lock for the run, so that a progress
// callback can take it on the workers.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "batch/batch.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// ---- BatchFingerprintAdditionalOutput and BatchFingerprintOutput ------------------------

const fp::FingerprintAdditionalOutput& snapshot_of(PyObject* self) {
  // A reference into the Python object, not a copy: it is good only while `self` is alive, which
  // the caller of a method ensures for the length of the call.
  return instance_value<fp::FingerprintAdditionalOutput>(self);
}

// A named function, so that it can be handed to list_of as the maker, both for a flat list of id
// lists and for the inner lists of id_lists_dict.
Ref id_list(const std::vector<std::uint64_t>& ids) { return u64_list_object(ids); }

// Builds the list slot by slot with `make`, which returns an empty Ref on failure with the Python
// error left set. The empty Ref goes up unchanged through nested uses, and `.release()` on it
// gives the method the null result that Python reads as an exception.
template <class T, class Make>
Ref list_of(const std::vector<T>& items, Make&& make) {
  // The slots start out null. Returning early from the loop drops a partly filled list, which the
  // list's own deallocation copes with.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = make(items[i]);
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, so the item has to be released; keeping it in the
    // Ref as well would drop the count twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// std::map iterates in ascending key order and a Python dict keeps insertion order, so the caller
// sees sorted ids: entries stored under 7 and 3 come out as 3, then 7.
template <class V, class Make>
Ref dict_of(const std::map<std::uint64_t, V>& map, Make&& make) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : map) {
    Ref k = to_python(key);
    Ref v = make(value);
    // Unlike PyList_SET_ITEM, PyDict_SetItem adds its own references, so `k` and `v` keep theirs
    // and drop them at the end of each round.
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return {};
  }
  return dict;
}

PyObject* snapshot_atom_counts(PyObject* self, PyObject*) {
  const auto& sink = snapshot_of(self).atom_counts;
  // Absent and empty are told apart: a sink that was not allocated gives None, while one that is
  // present but holds nothing gives an empty list.
  if (!sink) Py_RETURN_NONE;
  return u32_list_object(*sink).release();
}

PyObject* snapshot_atom_to_bits(PyObject* self, PyObject*) {
  const auto& sink = snapshot_of(self).atom_to_bits;
  if (!sink) Py_RETURN_NONE;
  return list_of(*sink, id_list).release();
}

PyObject* snapshot_bit_info_map(PyObject* self, PyObject*) {
  const auto& sink = snapshot_of(self).bit_info_map;
  if (!sink) Py_RETURN_NONE;
  // Two levels of conversion: the outer maker turns a vector into a list and the inner one turns a
  // pair into a tuple. An id 5 with the pairs (0, 1) and (3, 2) becomes {5: [(0, 1), (3, 2)]}. The
  // "I" format reads an unsigned int, which matches the 32-bit members.
  return dict_of(*sink, [](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
           return list_of(pairs, [](const std::pair<std::uint32_t, std::uint32_t>& pair) {
             return Ref::steal(Py_BuildValue("(II)", pair.first, pair.second));
           });
         })
      .release();
}

// The common shape of bit_paths and atoms_per_bit: each id maps to a list of index sequences, so
// an id 9 with the sequences 0,1 and 1,2 becomes {9: [[0, 1], [1, 2]]}.
Ref id_lists_dict(const fp::FingerprintAdditionalOutput::IdLists& map) {
  return dict_of(map, [](const std::vector<std::vector<std::uint64_t>>& lists) {
    return list_of(lists, id_list);
  });
}

PyObject* snapshot_bit_paths(PyObject* self, PyObject*) {
  const auto& sink = snapshot_of(self).bit_paths;
  if (!sink) Py_RETURN_NONE;
  return id_lists_dict(*sink).release();
}

PyObject* snapshot_atoms_per_bit(PyObject* self, PyObject*) {
  const auto& sink = snapshot_of(self).atoms_per_bit;
  if (!sink) Py_RETURN_NONE;
  return id_lists_dict(*sink).release();
}

PyObject* snapshot_repr(PyObject* self) {
  const auto& s = snapshot_of(self);
  const auto word = [](bool present) { return present ? "true" : "false"; };
  // Shows which sinks are present, not what they hold, so the text stays short however large the
  // snapshot is. The words are lower-case true and false, not Python's True and False.
  const std::string text = std::string("BatchFingerprintAdditionalOutput(atom_counts=") +
                           word(s.atom_counts.has_value()) +
                           ",atom_to_bits=" + word(s.atom_to_bits.has_value()) +
                           ",bit_info_map=" + word(s.bit_info_map.has_value()) +
                           ",bit_paths=" + word(s.bit_paths.has_value()) +
                           ",atoms_per_bit=" + word(s.atoms_per_bit.has_value()) + ")";
  return to_python(std::string_view(text)).release();
}

// The table ends with an all-null entry, which is how Python finds its end; a new method goes
// before that entry.
PyMethodDef kSnapshotMethods[] = {
    {"atom_counts", TARVEX_NOARGS(snapshot_atom_counts),
     "atom_counts($self)\n--\n\nReturn atom-indexed feature participation counts, or None if "
     "this sink was not allocated."},
    {"atom_to_bits", TARVEX_NOARGS(snapshot_atom_to_bits),
     "atom_to_bits($self)\n--\n\nReturn atom-indexed lists of contributed fingerprint bits, or "
     "None if this sink was not allocated."},
    {"bit_info_map", TARVEX_NOARGS(snapshot_bit_info_map),
     "bit_info_map($self)\n--\n\nReturn bit-to-environment mapping with atom/radius pairs, or "
     "None if this sink was not allocated."},
    {"bit_paths", TARVEX_NOARGS(snapshot_bit_paths),
     "bit_paths($self)\n--\n\nReturn bit-to-path mapping of contributing bond-index sequences, "
     "or None if this sink was not allocated."},
    {"atoms_per_bit", TARVEX_NOARGS(snapshot_atoms_per_bit),
     "atoms_per_bit($self)\n--\n\nReturn bit-to-environment mapping of contributing atom-index "
     "sequences, or None if this sink was not allocated."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kSnapshotSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(snapshot_repr)},
    {0, nullptr},
};

// The lambda runs at once, during static initialisation, so that `declared` can be filled member
// by member while the description itself stays const. The layout's value type has to be the one
// snapshot_of reads, as both name the type separately.
const ClassDescription kSnapshot = [] {
  ClassItems declared;
  declared.methods = kSnapshotMethods;
  declared.slots = kSnapshotSlots;
  return ClassDescription{"BatchFingerprintAdditionalOutput",
                          "tarvex",
                          "Read-only per-record snapshot of requested fingerprint metadata; absent "
                          "sinks return None.",
                          instance_layout<fp::FingerprintAdditionalOutput, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// The cell is a function-local static, made on the first call and the same one from then on.
// Objects made here and type checks made elsewhere therefore refer to one Python class.
ClassTypeCell& snapshot_cell() {
  static ClassTypeCell cell(kSnapshot);
  return cell;
}

// As with snapshot_of, this refers to the value inside `self` and must not be kept beyond the
// call.
const batch::BatchFingerprintOutput& output_of(PyObject* self) {
  return instance_value<batch::BatchFingerprintOutput>(self);
}

PyObject* output_fingerprint(PyObject* self, PyObject*) {
  return fingerprint_object(output_of(self).fingerprint).release();
}

PyObject* output_additional_output(PyObject* self, PyObject*) {
  const batch::BatchFingerprintOutput& output = output_of(self);
  // Here absence is an error rather than None: None from a snapshot method means that one sink is
  // missing, while this means that there is no snapshot at all.
  if (!output.additional_output) {
    // The exception class is looked up by name at the moment of raising. If the lookup itself
    // fails, its error is the one the caller sees.
    Ref cls = convert::module_attribute("BatchFingerprintOutputError");
    if (!cls) return nullptr;
    const std::string message =
        std::string(output.kind) + " additional output was not collected for this fingerprint result";
    PyErr_SetString(cls.get(), message.c_str());
    return nullptr;
  }
  // The argument is a const lvalue, so the snapshot cannot be moved out of the stored result and a
  // later call still finds it there.
  return create_object(snapshot_cell(), *output.additional_output).release();
}

PyObject* output_repr(PyObject* self) {
  const batch::BatchFingerprintOutput& output = output_of(self);
  // Gives the width and whether a snapshot exists, not the bits: a result of 2048 bits with a
  // snapshot reads BatchFingerprintOutput(n_bits=2048,has_additional_output=true).
  const std::string text = "BatchFingerprintOutput(n_bits=" +
                           std::to_string(output.fingerprint.n_bits) +
                           ",has_additional_output=" +
                           (output.additional_output ? "true" : "false") + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kOutputMethods[] = {
    {"fingerprint", TARVEX_NOARGS(output_fingerprint),
     "fingerprint($self)\n--\n\nReturn the bit fingerprint stored in this result."},
    {"additional_output", TARVEX_NOARGS(output_additional_output),
     "additional_output($self)\n--\n\nReturn the requested fingerprint metadata snapshot; an "
     "absent snapshot raises BatchFingerprintOutputError."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kOutputSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(output_repr)},
    {0, nullptr},
};

// Made in the same way as kSnapshot; the layout's value type has to agree with output_of and with
// what output_list passes to create_object.
const ClassDescription kOutput = [] {
  ClassItems declared;
  declared.methods = kOutputMethods;
  declared.slots = kOutputSlots;
  return ClassDescription{"BatchFingerprintOutput",
                          "tarvex",
                          "One batch fingerprint plus its optional metadata snapshot.",
                          instance_layout<batch::BatchFingerprintOutput, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// One cell for the life of the process, shared by output_list, which makes the objects, and by the
// public accessor at the end.
ClassTypeCell& output_cell() {
  static ClassTypeCell cell(kOutput);
  return cell;
}

// ---- the run -----------------------------------------------------------------------------

// The Python callable of a BatchQueryParams as the library's callback; its
// first exception is kept for after the run.
struct CallbackCell {
  PyObject* callable = nullptr;  // borrowed: the params record holds it for the call
  // Guards `first`, since several workers may report progress at the same time.
  std::mutex mutex;
  // Empty as long as no callback has failed. It owns the exception until fingerprint_run hands it
  // back to the interpreter.
  Ref first;

  // Called by the library through the progress callback, possibly from a thread that Python did
  // not create. It returns nothing, so a failing callable does not end the run from here: later
  // notifications still call it, and the failure comes out once the run is over.
  void notify() {
    // Left out on a worker the finalising interpreter refuses the lock.
    const std::optional<PyGILState_STATE> state = ensure_interpreter_unless_finalizing();
    // No state means that the interpreter lock was not taken, so no Python object may be touched
    // and there is nothing to release.
    if (!state) return;
    PyObject* result = calling_python([&] { return PyObject_CallNoArgs(callable); });
    if (result != nullptr) {
      Py_DECREF(result);
    } else {
      // The error indicator belongs to the current thread's state, so an exception left there on a
      // worker would not reach the thread that called the method. This call clears the indicator
      // and gives an owned reference that can be carried across.
      PyObject* raised = PyErr_GetRaisedException();
      std::lock_guard lock(mutex);
      if (!first) {
        first = Ref::steal(raised);
      } else {
        // A later exception is dropped, as only one can be raised in the end; this reference is
        // still owned here and has to be given up.
        Py_XDECREF(raised);
      }
    }
    // Pairs with the ensure above on both the success and the failure path; an early return added
    // in between would leave the lock held by this thread.
    PyGILState_Release(*state);
  }
};

// Runs `compute(batch, call)` with or without the interpreter lock, then
// turns its slots into Python objects with `convert`. The run stops between
// two records at a Ctrl-C where it may stop the call, decided at the entry.
template <class Compute, class Convert>
PyObject* fingerprint_run(PyObject* self, const BatchQueryRecord& params, bool release,
                          Compute&& compute, Convert&& convert) {
  // A named local, so that it lives until the function returns; an unnamed temporary would end
  // with this statement.
  const InterruptibleCall decided;
  // Taken into a local while the interpreter lock is held, so that `compute` works on a library
  // value and need not go through the Python object once the lock is released.
  const batch::MoleculeBatch value = library_batch(instance_value<MoleculeBatchValue>(self));
  // Declared before `call`, whose callback refers to it: locals are destroyed in reverse order, so
  // the callback's holder goes first. The library must be done with the callback when `compute`
  // returns, since the reference ends with this frame.
  CallbackCell cell;
  batch::BatchQueryParams call;
  // An unset n_jobs leaves the library's own default in place rather than putting a number chosen
  // here.
  if (params.n_jobs) call.n_jobs = static_cast<std::size_t>(*params.n_jobs);
  call.progress_bar = params.progress_bar;
  if (params.progress_callback) {
    // No reference is added, so `params` has to outlive the run; the callers keep the record in a
    // local or in a temporary that lasts for the whole call.
    cell.callable = params.progress_callback.get();
    call.progress_callback =
        std::make_shared<const batch::ProgressCallback>([&cell] { cell.notify(); });
  }
  // The result is made inside a lambda but needed after it, and std::optional allows that without
  // a default constructor. The call within decltype is not evaluated; it only names the type.
  std::optional<decltype(compute(value, call))> results;
  if (release) {
    // Nothing in here may touch Python objects unless it takes the lock back, as
    // CallbackCell::notify does. Keeping the lock with a callback set could deadlock: a worker
    // would wait for the lock while this thread waits for the worker. The plain forms pass a
    // default BatchQueryRecord and so keep it.
    without_interpreter_lock([&] {
      results.emplace(compute(value, call));
    });
  } else {
    results.emplace(compute(value, call));
  }
  // `results` itself is filled by now; `*results` is the library's success or failure, and
  // `**results` the vector of slots. A library failure comes first, so a callback exception kept
  // in `cell` is dropped when both happened.
  if (!*results) {
    raise_library_failure(results->error());
    return nullptr;
  }
  // A failed callback discards results that were computed successfully. The exception is set on
  // this thread, with the interpreter lock held again, and ownership passes to the interpreter.
  if (cell.first) {
    PyErr_SetRaisedException(cell.first.release());
    return nullptr;
  }
  // The slots are moved, so the converter may consume each value as it goes instead of holding two
  // copies of a large batch.
  return convert(std::move(**results));
}

// Keeps positions: a batch giving A, nothing, B becomes [A, None, B], so index i of the list still
// belongs to record i.
template <class T, class Make>
PyObject* optional_list(std::vector<std::optional<T>> values, Make&& make) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // None is a real object here, so an empty `item` below can only mean that making the Python
    // value failed, not that the record had no result.
    Ref item = values[i] ? make(std::move(*values[i])) : Ref::borrow(Py_None);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// Gives a fingerprint batch object instead of a plain list, so failed records are passed on as
// empty Refs and not as None.
PyObject* bit_batch(std::vector<std::optional<fp::Fingerprint>> values) {
  std::vector<Ref> entries;
  entries.reserve(values.size());
  for (auto& value : values) {
    if (!value) {
      // An empty Ref in the same position marks the failed record; skipping it would shift the
      // records after it.
      entries.emplace_back();
      continue;
    }
    Ref made = fingerprint_object(std::move(*value));
    // Must be checked before the push: an empty Ref in `entries` stands for a failed record, so a
    // conversion error stored there would pass for one.
    if (!made) return nullptr;
    entries.push_back(std::move(made));
  }
  return fingerprint_batch_object(std::move(entries)).release();
}

PyObject* output_list(std::vector<std::optional<batch::BatchFingerprintOutput>> values) {
  return optional_list(std::move(values), [](batch::BatchFingerprintOutput value) {
    // The value is moved into the new object together with its snapshot, which may be large.
    return create_object(output_cell(), std::move(value));
  });
}

// A copy of a settings argument of `cell`'s class under a shared borrow.
template <class R>
std::optional<R> settings_argument(PyObject* object, ClassTypeCell& cell, const char* argument) {
  // The class check comes before the value is read as `R`. `R` and `cell` are chosen separately by
  // the caller and have to describe the same class.
  if (downcast_argument(object, cell, argument) == nullptr) return std::nullopt;
  // Held until the copy in the return statement is made. From then on the run uses the copy, so it
  // does not need the Python object while the interpreter lock is released.
  SharedBorrow borrow(object, cell.description());
  // The argument's name is added to the error already raised. As with the other argument readers
  // here, nullopt means that a Python exception is set and the caller just returns null.
  if (!borrow.ok()) {
    note_argument(argument);
    return std::nullopt;
  }
  return instance_value<R>(object);
}

// The arguments of a `_with_params` form: `options` of its class and a
// BatchQueryParams `params` (None refused, or, when `params_optional`,
// taken as the default settings); the with-output forms also
// `collect_additional_output` (default True).
template <class R>
struct WithParams {
  R options;
  // Left at its default, this is the same record that the plain forms pass.
  BatchQueryRecord params;
  // True unless the caller gave the flag; forms without that argument leave it alone.
  bool collect = true;
};

template <class R>
std::optional<WithParams<R>> with_params_arguments(const char* function, PyObject* const* args,
                                                   Py_ssize_t nargs, PyObject* kwnames,
                                                   ClassTypeCell& cell, bool with_output) {
  // The order of the names is the order of positional arguments. The flag sits between the other
  // two, so `params` is at index 1 in the plain form and at index 2 in the with-output form.
  static const char* const kPlain[] = {"options", "params"};
  static const char* const kOutput[] = {"options", "collect_additional_output", "params"};
  PyObject* given[3] = {};
  const std::span<const char* const> names =
      with_output ? std::span<const char* const>(kOutput) : std::span<const char* const>(kPlain);
  // The last number is how many leading arguments are required: both for the plain form, only
  // `options` for the with-output form. An omitted optional argument leaves its slot null, which
  // the checks below rely on.
  if (!bind_arguments({function, names, names.size(), with_output ? 1u : 2u}, args, nargs, kwnames,
                      {given, names.size()})) {
    return std::nullopt;
  }
  auto options = settings_argument<R>(given[0], cell, "options");
  if (!options) return std::nullopt;
  WithParams<R> out{std::move(*options), {}, true};
  PyObject* params = with_output ? given[2] : given[1];
  // Only an omitted flag keeps the default; an explicit None is not null and goes through to_flag
  // like other values.
  if (with_output && given[1] != nullptr) {
    auto flag = to_flag(given[1]);
    if (!flag) {
      note_argument("collect_additional_output");
      return std::nullopt;
    }
    out.collect = *flag;
  }
  // Reading is skipped only for a with-output form whose `params` is omitted or None. In the plain
  // form the slot has been filled by bind_arguments, and None goes to the reader.
  if (!(with_output && (params == nullptr || params == Py_None))) {
    auto read = batch_query_params_argument(params, "params");
    if (!read) return std::nullopt;
    out.params = std::move(*read);
  }
  return out;
}

// ---- the methods -------------------------------------------------------------------------

// One plain form and its twin for a kind whose settings are `R` in `cell`.
template <class R, ClassTypeCell& (*Cell)(), auto Compute, auto Convert>
struct FingerprintKind {
  // Cell, Compute and Convert are template arguments, so each alias below yields ordinary static
  // functions that fit a method table, with no state to carry at run time.
  static PyObject* plain(PyObject* self, PyObject*) {
    return fingerprint_run(
        self, BatchQueryRecord{}, false,
        [](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) { return Compute(b, R{}, c); },
        Convert);
  }
  // A string literal cannot be a template argument, so `Function` has to be a named array with
  // static storage; the k_ constants further down serve that purpose.
  template <const char* Function>
  static PyObject* with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto given = with_params_arguments<R>(Function, args, nargs, kwnames, Cell(), false);
    if (!given) return nullptr;
    // Refers to the copy in `given`, which stays in this frame until the run has finished, so the
    // lambda can capture it by reference even with workers running.
    const R& options = given->options;
    return fingerprint_run(
        self, given->params, true,
        [&](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) {
          return Compute(b, options, c);
        },
        Convert);
  }
};

// The with-output forms.
template <class R, ClassTypeCell& (*Cell)(), auto Compute>
struct OutputKind {
  static PyObject* plain(PyObject* self, PyObject*) {
    return fingerprint_run(
        self, BatchQueryRecord{}, false,
        [](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) {
          // The plain form has no flag to read, so it asks for the snapshot, in line with the
          // flag's default in the `_with_params` form.
          return Compute(b, R{}, true, c);
        },
        &output_list);
  }
  template <const char* Function>
  static PyObject* with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto given = with_params_arguments<R>(Function, args, nargs, kwnames, Cell(), true);
    if (!given) return nullptr;
    const R& options = given->options;
    // Reaches only the library call. The Python type of the results is the same either way;
    // without a snapshot, additional_output() on a result raises.
    const bool collect = given->collect;
    return fingerprint_run(
        self, given->params, true,
        [&](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) {
          return Compute(b, options, collect, c);
        },
        &output_list);
  }
};

// Convert is a template argument and has to be a single function, so each result type gets a named
// wrapper that fixes the maker for optional_list. Its parameter must accept the vector that the
// paired Compute returns.
PyObject* sparse_counts(std::vector<std::optional<fp::SparseCountFingerprint>> values) {
  return optional_list(std::move(values), &sparse_count_fingerprint_object);
}
PyObject* sparse_counts32(std::vector<std::optional<fp::SparseCountFingerprint32>> values) {
  return optional_list(std::move(values), &sparse_count_fingerprint32_object);
}
PyObject* sparse_bits(std::vector<std::optional<fp::SparseBitFingerprint>> values) {
  return optional_list(std::move(values), &sparse_bit_fingerprint_object);
}
// Layered results with output have their own class and go through FingerprintKind, not OutputKind.
// That form therefore takes no collect_additional_output flag, and its `params` is required.
PyObject* layered_results(std::vector<std::optional<fp::LayeredFingerprintResult>> values) {
  return optional_list(std::move(values), &layered_fingerprint_result_object);
}

using Torsion = FingerprintKind<fp::TopologicalTorsionFingerprintParams,
                                &torsion_fingerprint_params_cell,
                                &batch::batch_fingerprint_topological_torsion, &bit_batch>;
using AtomPair = FingerprintKind<fp::AtomPairFingerprintParams, &atom_pair_fingerprint_params_cell,
                                 &batch::batch_fingerprint_atom_pair, &bit_batch>;
using AtomPairSparseCount =
    FingerprintKind<fp::AtomPairFingerprintParams, &atom_pair_fingerprint_params_cell,
                    &batch::batch_fingerprint_atom_pair_sparse_count, &sparse_counts>;
using AtomPairCount =
    FingerprintKind<fp::AtomPairFingerprintParams, &atom_pair_fingerprint_params_cell,
                    &batch::batch_fingerprint_atom_pair_count, &sparse_counts32>;
using AtomPairSparseBits =
    FingerprintKind<fp::AtomPairFingerprintParams, &atom_pair_fingerprint_params_cell,
                    &batch::batch_fingerprint_atom_pair_sparse_bits, &sparse_bits>;
using Layered = FingerprintKind<fp::LayeredFingerprintParams, &layered_fingerprint_params_cell,
                                &batch::batch_fingerprint_layered, &bit_batch>;
using LayeredWithOutput =
    FingerprintKind<fp::LayeredFingerprintParams, &layered_fingerprint_params_cell,
                    &batch::batch_fingerprint_layered_with_output, &layered_results>;
using Pattern = FingerprintKind<fp::PatternFingerprintParams, &pattern_fingerprint_params_cell,
                                &batch::batch_fingerprint_pattern, &bit_batch>;
using Morgan = FingerprintKind<fp::MorganFingerprintParams, &morgan_fingerprint_params_cell,
                               &batch::batch_fingerprint_morgan, &bit_batch>;
using MorganOutput = OutputKind<fp::MorganFingerprintParams, &morgan_fingerprint_params_cell,
                                &batch::batch_fingerprint_morgan_with_output>;
using AtomPairOutput = OutputKind<fp::AtomPairFingerprintParams, &atom_pair_fingerprint_params_cell,
                                  &batch::batch_fingerprint_atom_pair_with_output>;

// The generator forms: the Morgan generator settings, optional atom and
// bond invariant generators and the per-call settings given apart.
template <bool Output>
PyObject* morgan_with_generator(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kPlain[] = {"options", "atom_invariants", "bond_invariants", "call",
                                       "params"};
  static const char* const kOutput[] = {"options", "atom_invariants", "bond_invariants", "call",
                                        "collect_additional_output", "params"};
  // Sized for the longer list of names; the plain form binds five and leaves the sixth slot null
  // and unread.
  PyObject* given[6] = {};
  const std::span<const char* const> names =
      Output ? std::span<const char* const>(kOutput) : std::span<const char* const>(kPlain);
  const char* function = Output
                             ? "MoleculeBatch.fingerprint_morgan_with_output_list_with_generator_params"
                             : "MoleculeBatch.fingerprint_morgan_list_with_generator_params";
  // The required count equals the number of names, so no slot in use is null after this. A caller
  // leaves out an invariant generator by passing None, which is why the checks below compare with
  // Py_None only.
  if (!bind_arguments({function, names, names.size(), names.size()}, args, nargs, kwnames,
                      {given, names.size()})) {
    return nullptr;
  }
  auto options = read_morgan_params_argument(given[0], "options");
  if (!options) return nullptr;
  // Both invariant generators start out absent and stay so when None was given. `arguments`
  // gathers the values that the run needs, since it goes on without the interpreter lock.
  batch::BatchMorganGeneratorArguments arguments{std::move(*options), std::nullopt, std::nullopt, {}};
  if (given[1] != Py_None) {
    // The class is checked before the value is read; the same order is kept in settings_argument.
    if (downcast_argument(given[1], morgan_atom_invariants_cell(), "atom_invariants") == nullptr) {
      return nullptr;
    }
    arguments.atom_invariants = morgan_atom_invariants_value(given[1]);
  }
  if (given[2] != Py_None) {
    auto bonds = read_morgan_bond_invariants_argument(given[2], "bond_invariants");
    if (!bonds) return nullptr;
    arguments.bond_invariants = std::move(*bonds);
  }
  auto call = settings_argument<fp::FingerprintCallParams>(given[3], morgan_call_params_cell(), "call");
  if (!call) return nullptr;
  arguments.call = std::move(*call);
  bool collect = true;
  if constexpr (Output) {
    // Index 4 is the flag only in the with-output form. In the plain form that slot holds
    // `params`, so this block must not be compiled there.
    auto flag = to_flag(given[4]);
    if (!flag) {
      note_argument("collect_additional_output");
      return nullptr;
    }
    collect = *flag;
  }
  // `params` comes last in both forms: index 5 after the flag, index 4 without it. A name added to
  // the lists above moves these indices too.
  auto params = batch_query_params_argument(given[Output ? 5 : 4], "params");
  if (!params) return nullptr;
  // The two library functions take different arguments and give different result types, so each
  // needs its own converter; with `if constexpr` only the chosen branch is compiled. `arguments`
  // is captured by reference, which is enough because fingerprint_run returns after the run.
  if constexpr (Output) {
    return fingerprint_run(
        self, *params, true,
        [&](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) {
          return batch::batch_fingerprint_morgan_with_output_with_generator(b, arguments, collect, c);
        },
        &output_list);
  } else {
    return fingerprint_run(
        self, *params, true,
        [&](const batch::MoleculeBatch& b, const batch::BatchQueryParams& c) {
          return batch::batch_fingerprint_morgan_with_generator(b, arguments, c);
        },
        &bit_batch);
  }
}

// ---- distance-geometry bounds matrices ---------------------------------------------------

// A new float64 array per matrix, (rows, length of the first row); rows of
// another length refuse the whole list.
PyObject* bounds_arrays(std::vector<std::optional<batch::BoundsMatrix>> values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item;
    if (!values[i]) {
      item = Ref::borrow(Py_None);
    } else {
      const batch::BoundsMatrix& matrix = *values[i];
      // The first row sets the width for the whole matrix. A matrix without rows has no first row
      // to ask, so it becomes an array of shape (0, 0).
      const std::size_t columns = matrix.empty() ? 0 : matrix.front().size();
      std::vector<double> flat;
      flat.reserve(matrix.size() * columns);
      for (const auto& row : matrix) {
        // Checked before the row is added, because `flat` carries no row boundaries and a short
        // row would shift the values after it. With a first row of 3 and a later one of 2, the
        // message reads "invalid length: 2, but expected 3".
        if (row.size() != columns) {
          PyErr_Format(PyExc_ValueError,
                       "MoleculeBatch.dg_bounds_matrix_list failed: invalid length: %zu, but "
                       "expected %zu",
                       row.size(), columns);
          return nullptr;
        }
        // Rows are laid end to end, so the value at row i and column j is flat[i * columns + j];
        // with 4 columns, row 2 and column 1 is element 9.
        flat.insert(flat.end(), row.begin(), row.end());
      }
      item = new_float64_array(matrix.size(), columns, flat);
    }
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

PyObject* dg_bounds_matrix_list(PyObject* self, PyObject*) {
  // The bounds computation has no settings object, so the library function already has the (batch,
  // call) shape that fingerprint_run expects and needs no lambda around it.
  return fingerprint_run(self, BatchQueryRecord{}, false, &batch::batch_dg_bounds_matrix,
                         &bounds_arrays);
}

PyObject* dg_bounds_matrix_list_with_params(PyObject* self, PyObject* const* args,
                                            Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  // There is one argument and it is required, so the single pointer serves as a span of length 1
  // and is filled when this succeeds.
  if (!bind_arguments({"MoleculeBatch.dg_bounds_matrix_list_with_params", kNames, 1, 1}, args,
                      nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto params = batch_query_params_argument(given, "params");
  if (!params) return nullptr;
  return fingerprint_run(self, *params, true, &batch::batch_dg_bounds_matrix, &bounds_arrays);
}

// Makes a named constant from a method name: an argument `x` gives k_x holding "MoleculeBatch.x".
// bind_arguments receives it as the function name.
#define TARVEX_FP_NAME(method) constexpr char k_##method[] = "MoleculeBatch." #method;
// TARVEX_FP_PAIR pastes k_, the name and _with_params together, so a method added through it needs
// its line here first, or the table does not compile. The with-output entries written out by hand
// use these constants as well.
TARVEX_FP_NAME(fingerprint_topological_torsion_list_with_params)
TARVEX_FP_NAME(fingerprint_atom_pair_list_with_params)
TARVEX_FP_NAME(fingerprint_atom_pair_sparse_count_list_with_params)
TARVEX_FP_NAME(fingerprint_atom_pair_count_list_with_params)
TARVEX_FP_NAME(fingerprint_atom_pair_sparse_bits_list_with_params)
TARVEX_FP_NAME(fingerprint_atom_pair_with_output_list_with_params)
TARVEX_FP_NAME(fingerprint_layered_list_with_params)
TARVEX_FP_NAME(fingerprint_layered_with_output_list_with_params)
TARVEX_FP_NAME(fingerprint_pattern_list_with_params)
TARVEX_FP_NAME(fingerprint_morgan_list_with_params)
TARVEX_FP_NAME(fingerprint_morgan_with_output_list_with_params)
#undef TARVEX_FP_NAME

#define TARVEX_FP_SENTENCE(kind, what) \
  "Compute " kind " " what " in original batch order, retaining None slots for failed records."
#define TARVEX_FP_OUTPUT_SENTENCE(kind)                                                        \
  "Compute " kind                                                                              \
  " fixed-width bit fingerprints in original batch order, retaining None slots for failed " \
  "records; include the requested atom/bit environment metadata."
#define TARVEX_FP_PAIR(name, kind_type, sentence)                                            \
  {#name, TARVEX_NOARGS(kind_type::plain), #name "($self)\n--\n\n" sentence},                \
  {                                                                                          \
    #name "_with_params", TARVEX_FASTCALL(kind_type::with_params<k_##name##_with_params>),   \
        #name "_with_params($self, options, params)\n--\n\n" sentence                        \
  }
#define TARVEX_BITS "fixed-width bit fingerprints"

PyMethodDef kFingerprintMethods[] = {
    TARVEX_FP_PAIR(fingerprint_topological_torsion_list, Torsion,
                   TARVEX_FP_SENTENCE("topological torsion", TARVEX_BITS)),
    TARVEX_FP_PAIR(fingerprint_atom_pair_list, AtomPair, TARVEX_FP_SENTENCE("atom pair", TARVEX_BITS)),
    TARVEX_FP_PAIR(fingerprint_atom_pair_sparse_count_list, AtomPairSparseCount,
                   TARVEX_FP_SENTENCE("atom pair", "sparse feature counts")),
    TARVEX_FP_PAIR(fingerprint_atom_pair_count_list, AtomPairCount,
                   TARVEX_FP_SENTENCE("atom pair", "folded feature counts")),
    TARVEX_FP_PAIR(fingerprint_atom_pair_sparse_bits_list, AtomPairSparseBits,
                   TARVEX_FP_SENTENCE("atom pair", "sparse feature bits")),
    {"fingerprint_atom_pair_with_output_list", TARVEX_NOARGS(AtomPairOutput::plain),
     "fingerprint_atom_pair_with_output_list($self)\n--\n\n" TARVEX_FP_OUTPUT_SENTENCE("atom pair")},
    {"fingerprint_atom_pair_with_output_list_with_params",
     TARVEX_FASTCALL(AtomPairOutput::with_params<k_fingerprint_atom_pair_with_output_list_with_params>),
     "fingerprint_atom_pair_with_output_list_with_params($self, options, "
     "collect_additional_output=True, params=None)\n--\n\n" TARVEX_FP_OUTPUT_SENTENCE("atom pair")},
    TARVEX_FP_PAIR(fingerprint_layered_list, Layered, TARVEX_FP_SENTENCE("layered", TARVEX_BITS)),
    TARVEX_FP_PAIR(fingerprint_layered_with_output_list, LayeredWithOutput,
                   TARVEX_FP_OUTPUT_SENTENCE("layered")),
    TARVEX_FP_PAIR(fingerprint_pattern_list, Pattern, TARVEX_FP_SENTENCE("pattern", TARVEX_BITS)),
    {"fingerprint_morgan_list", TARVEX_NOARGS(Morgan::plain),
     "fingerprint_morgan_list($self)\n--\n\n"
     "Return Morgan fingerprints in input order (default radius 3, 2048 bits).\n\n"
     "Existing failed records produce None; new calculation errors raise\n"
     "BatchValidationError. The source batch is unchanged.\n"
     "Accepts MorganFingerprintParams as options and BatchQueryParams as params,\n"
     "or their fields as keywords. For example:\n"
     "batch.fingerprint_morgan_list(generator=tx.MorganParams(radius=2), n_jobs=1).\n"
     "Omitted n_jobs uses the batch setting, or one worker if unset."},
    {"fingerprint_morgan_list_with_params",
     TARVEX_FASTCALL(Morgan::with_params<k_fingerprint_morgan_list_with_params>),
     "fingerprint_morgan_list_with_params($self, options, params)\n--\n\n"
     "Return ordered Morgan fingerprints using explicit options and execution params.\n"
     "Existing failed records produce None; new calculation errors raise\n"
     "BatchValidationError. Does not modify the source batch."},
    {"fingerprint_morgan_with_output_list", TARVEX_NOARGS(MorganOutput::plain),
     "fingerprint_morgan_with_output_list($self)\n--\n\n" TARVEX_FP_OUTPUT_SENTENCE("morgan")},
    {"fingerprint_morgan_with_output_list_with_params",
     TARVEX_FASTCALL(MorganOutput::with_params<k_fingerprint_morgan_with_output_list_with_params>),
     "fingerprint_morgan_with_output_list_with_params($self, options, "
     "collect_additional_output=True, params=None)\n--\n\n" TARVEX_FP_OUTPUT_SENTENCE("morgan")},
    {"dg_bounds_matrix_list", TARVEX_NOARGS(dg_bounds_matrix_list),
     "dg_bounds_matrix_list($self)\n--\n\nReturn per-record distance-geometry bounds matrices "
     "in input order, preserving None slots for failed records."},
    {"dg_bounds_matrix_list_with_params", TARVEX_FASTCALL(dg_bounds_matrix_list_with_params),
     "dg_bounds_matrix_list_with_params($self, params)\n--\n\nReturn per-record "
     "distance-geometry bounds matrices in input order, preserving None slots for failed "
     "records. Uses the supplied configuration object."},
    {"fingerprint_morgan_list_with_generator_params", TARVEX_FASTCALL(morgan_with_generator<false>),
     "fingerprint_morgan_list_with_generator_params($self, options, atom_invariants, "
     "bond_invariants, call, params)\n--\n\nCompute morgan fixed-width bit fingerprints in "
     "original batch order, retaining None slots for failed records using the supplied generator "
     "and per-call options."},
    {"fingerprint_morgan_with_output_list_with_generator_params",
     TARVEX_FASTCALL(morgan_with_generator<true>),
     "fingerprint_morgan_with_output_list_with_generator_params($self, options, atom_invariants, "
     "bond_invariants, call, collect_additional_output, params)\n--\n\nCompute morgan "
     "fixed-width bit fingerprints in original batch order, retaining None slots for failed "
     "records; include the requested atom/bit environment metadata using the supplied generator "
     "and per-call options."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_FP_SENTENCE
#undef TARVEX_FP_OUTPUT_SENTENCE
#undef TARVEX_FP_PAIR
#undef TARVEX_BITS

}  // namespace

// Hands out the table itself, not a copy. Python keeps pointers into method definitions, so they
// need static storage, which this array has.
PyMethodDef* molecule_batch_fingerprint_methods() { return kFingerprintMethods; }
// The same cell that output_list uses, so a check against it accepts the objects made in this
// namespace.
ClassTypeCell& batch_fingerprint_output_cell() { return output_cell(); }
// The cell behind the objects that additional_output() returns.
ClassTypeCell& batch_fingerprint_additional_output_cell() { return snapshot_cell(); }

}  // namespace tarvex::py

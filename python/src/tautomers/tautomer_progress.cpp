// TautomerProgress, the snapshot of a running enumeration that a Python
// progress callback receives, and the bridge that calls the callback for the
// library.
//
// A progress object is made for one call: a TautomerMoleculeView per
// tautomer found so far (each sharing the run's tautomer, which the run
// copies before it changes a shared one), with the modified atoms and bonds,
// the number of matched transforms and the status (Completed while the run
// goes on). It owns all of it, so it stays readable after the call.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/tautomers/tautomer_classes.hpp"
#include "python/src/tautomers/tautomer_records.hpp"

namespace tarvex::py {
namespace {

struct ProgressRecord {
  // (key, TautomerMoleculeView) in key order; the same objects every call.
  std::vector<std::pair<std::string, Ref>> entries;
  std::vector<std::uint64_t> modified_atoms;
  std::vector<std::uint64_t> modified_bonds;
  // Both this and status are plain values taken when the snapshot is made, so they do not follow
  // the run as it goes on.
  std::uint32_t num_transforms = 0;
  tautomers::TautomerEnumerationStatus status = tautomers::TautomerEnumerationStatus::Completed;
};

// Declared ahead because the methods need the cell for their borrows, while the cell's description
// needs the table of those methods.
ClassTypeCell& progress_cell();

ProgressRecord& progress_record(PyObject* self) { return instance_value<ProgressRecord>(self); }

// Runs read while a shared borrow on the object is held and gives null with the error set if the
// borrow is refused. The result must be a finished Python object, since the borrow ends on return
// and a reference into the record would no longer be covered.
template <class Read>
PyObject* shared_progress(PyObject* self, Read read) {
  SharedBorrow borrow(self, progress_cell().description());
  if (!borrow.ok()) return nullptr;
  return read(progress_record(self));
}

// Strict decoding makes a key that is not valid UTF-8 raise an error instead of being altered, so
// the keys Python sees match the run's keys exactly.
Ref progress_key(const std::string& key) {
  return Ref::steal(PyUnicode_DecodeUTF8(key.data(), static_cast<Py_ssize_t>(key.size()), "strict"));
}

PyObject* progress_len(PyObject* self, PyObject*) {
  return shared_progress(self, [](const ProgressRecord& r) { return PyLong_FromSize_t(r.entries.size()); });
}

// The same count as the len method, but as a slot function it returns a plain number and signals
// failure with -1, so it cannot go through shared_progress, whose failure value is null.
Py_ssize_t progress_length(PyObject* self) {
  SharedBorrow borrow(self, progress_cell().description());
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(progress_record(self).entries.size());
}

PyObject* progress_is_empty(PyObject* self, PyObject*) {
  return shared_progress(self,
                         [](const ProgressRecord& r) { return PyBool_FromLong(r.entries.empty() ? 1 : 0); });
}

PyObject* progress_status(PyObject* self, PyObject*) {
  return shared_progress(self, [](const ProgressRecord& r) {
    // The numeric value of the status is used as the index of the Python enum member, so both
    // enums must list their members in the same order.
    return enum_member_object(EnumLike::TautomerEnumerationStatus, static_cast<std::size_t>(r.status))
        .release();
  });
}

PyObject* progress_num_transforms(PyObject* self, PyObject*) {
  return shared_progress(self, [](const ProgressRecord& r) { return PyLong_FromUnsignedLong(r.num_transforms); });
}

PyObject* progress_modified_atoms(PyObject* self, PyObject*) {
  return shared_progress(self, [](const ProgressRecord& r) { return u64_list_object(r.modified_atoms).release(); });
}

PyObject* progress_modified_bonds(PyObject* self, PyObject*) {
  return shared_progress(self, [](const ProgressRecord& r) { return u64_list_object(r.modified_bonds).release(); });
}

PyObject* progress_entries(PyObject* self, PyObject*) {
  // Takes the exclusive form of borrow, where the other readers here take the shared one.
  ExclusiveBorrow borrow(self, progress_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& entries = progress_record(self).entries;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Ref key = progress_key(entries[i].first);
    if (!key) return nullptr;
    // PyTuple_Pack takes its own references, so key can be released at the end of the pass, and
    // the tuple holds the stored view itself rather than a copy. The list then takes over the only
    // reference to the tuple.
    PyObject* pair = PyTuple_Pack(2, key.get(), entries[i].second.get());
    if (pair == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return list.release();
}

// New view objects over the same tautomers, and a copy of the rest.
PyObject* progress_to_owned(PyObject* self, PyObject*) {
  // The return type is spelled out because the lambda returns both nullptr and a PyObject*, which
  // deduction would reject. If a view cannot be copied, the entries gathered so far are released
  // with owned.
  return shared_progress(self, [](const ProgressRecord& r) -> PyObject* {
    ProgressRecord owned;
    owned.entries.reserve(r.entries.size());
    for (const auto& [key, view] : r.entries) {
      Ref copy = tautomer_view_copy(view.get());
      if (!copy) return nullptr;
      owned.entries.emplace_back(key, std::move(copy));
    }
    owned.modified_atoms = r.modified_atoms;
    owned.modified_bonds = r.modified_bonds;
    owned.num_transforms = r.num_transforms;
    owned.status = r.status;
    return create_object(progress_cell(), std::move(owned)).release();
  });
}

PyMethodDef kProgressMethods[] = {
    {"to_owned", TARVEX_NOARGS(progress_to_owned),
     "to_owned($self)\n--\n\nReturn an owned snapshot that remains usable independently of this "
     "borrowed callback view."},
    {"len", TARVEX_NOARGS(progress_len), "len($self)\n--\n\nReturn the number of stored entries."},
    {"is_empty", TARVEX_NOARGS(progress_is_empty),
     "is_empty($self)\n--\n\nReturn whether there are no stored entries."},
    {"status", TARVEX_NOARGS(progress_status),
     "status($self)\n--\n\nReturn the current enumeration termination/progress status."},
    {"num_transforms", TARVEX_NOARGS(progress_num_transforms),
     "num_transforms($self)\n--\n\nNumber of tautomer transformations attempted so far."},
    {"modified_atoms", TARVEX_NOARGS(progress_modified_atoms),
     "modified_atoms($self)\n--\n\nIndices of atoms participating in enumerated tautomer "
     "transformations."},
    {"modified_bonds", TARVEX_NOARGS(progress_modified_bonds),
     "modified_bonds($self)\n--\n\nIndices of bonds participating in enumerated tautomer "
     "transformations."},
    {"entries", TARVEX_NOARGS(progress_entries),
     "entries($self)\n--\n\nReturn retained entries in their stored order."},
    {nullptr, nullptr, 0, nullptr},
};

// The length is offered through both the sequence and the mapping protocol, so len() and the C
// calls for either one work.
PyType_Slot kProgressSlots[] = {
    {Py_sq_length, TARVEX_SLOT(progress_length)},
    {Py_mp_length, TARVEX_SLOT(progress_length)},
    {0, nullptr},
};

ClassTypeCell& progress_cell() {
  static const ClassDescription kDescription{
      "TautomerProgress",
      "tarvex",
      "Read-only tautomer callback progress view.\n\nUse to_owned() to retain a snapshot after the "
      "callback.",
      instance_layout<ProgressRecord, InstanceKind::mutable_value>(),
      false,
      ClassItems{kProgressMethods, nullptr, nullptr, kProgressSlots},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

// The progress object of one call.
Ref progress_object(const tautomers::TautomerProgress& progress) {
  ProgressRecord record;
  record.entries.reserve(progress.entries.size());
  for (const auto& entry : progress.entries) {
    // A failed view ends the build with an empty Ref and the Python error still set; the caller
    // moves that error into the slot.
    Ref view = shared_tautomer_view(entry.candidate);
    if (!view) return {};
    // The key is copied into a string of its own, so the snapshot does not depend on the run's
    // storage once the call is over.
    record.entries.emplace_back(std::string(entry.key), std::move(view));
  }
  // The run may supply no modified sets; both lists are then empty.
  if (progress.modified != nullptr) {
    record.modified_atoms.assign(progress.modified->atoms.begin(), progress.modified->atoms.end());
    record.modified_bonds.assign(progress.modified->bonds.begin(), progress.modified->bonds.end());
  }
  record.num_transforms = progress.transforms_attempted;
  return create_object(progress_cell(), std::move(record));
}

using tautomers::TautomerRunError;

// Adapts a Python callable to the library's callback interface. Python errors cannot travel
// through the library as exceptions, so they are put in the slot and the run receives a
// TautomerRunError in their place.
class PythonTautomerCallback final : public tautomers::TautomerEnumerationCallback {
 public:
  PythonTautomerCallback(Ref callback, SharedErrorSlot slot)
      : callback_(std::move(callback)), slot_(std::move(slot)) {}

  std::expected<bool, TautomerRunError> progress(const tautomers::TautomerProgress& progress) override {
    // Must come first: everything below uses Python objects. Being declared first it is also
    // destroyed last, so the view and the snapshot are released while the lock is still held.
    WithInterpreterLock locked;
    Ref view = shared_tautomer_view(progress.source);
    if (!view) return std::unexpected(keep_first_tautomer_error(*slot_));
    Ref snapshot = progress_object(progress);
    if (!snapshot) return std::unexpected(keep_first_tautomer_error(*slot_));
    // The result is held back until both checks below have run. They run even if the callable
    // raised, and a failure there takes the place of that error as the return value.
    std::expected<bool, TautomerRunError> result = call(view.get(), snapshot.get());
    // A mismatch, or a view held for change, replaces the callable's answer.
    if (auto failed = reconcile_tautomer_view(view.get(), progress.source->topology, *slot_)) {
      return std::unexpected(std::move(*failed));
    }
    if (auto failed = reconcile(snapshot.get(), progress)) return std::unexpected(std::move(*failed));
    return result;
  }

 private:
  std::expected<bool, TautomerRunError> call(PyObject* view, PyObject* snapshot) {
    Ref answer = Ref::steal(calling_python(
        [&] { return PyObject_CallFunctionObjArgs(callback_.get(), view, snapshot, nullptr); }));
    if (!answer) return std::unexpected(keep_first_tautomer_error(*slot_));
    // Any object is accepted and judged by its truth. A callable that returns nothing yields None,
    // which counts as false just like an explicit False. A truth test that itself raises gives -1
    // and is treated as a failure of the callback.
    const int truth = PyObject_IsTrue(answer.get());
    if (truth < 0) return std::unexpected(keep_first_tautomer_error(*slot_));
    return truth == 1;
  }

  // The progress object must still pair its views with the run's tautomers.
  std::optional<TautomerRunError> reconcile(PyObject* snapshot,
                                            const tautomers::TautomerProgress& progress) {
    SharedBorrow borrow(snapshot, progress_cell().description());
    if (!borrow.ok()) return keep_first_tautomer_error(*slot_);
    const auto& entries = progress_record(snapshot).entries;
    // Checked before the loop so that the index is valid for both lists.
    if (entries.size() != progress.entries.size()) {
      return TautomerRunError(TautomerRunError::ScoreCacheTargetMismatch{});
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Entries are compared by position, so the same keys in another order also count as a
      // mismatch. The first difference ends the check. These mismatches carry no Python error,
      // unlike the refused borrow above.
      if (entries[i].first != progress.entries[i].key) {
        return TautomerRunError(TautomerRunError::ScoreCacheTargetMismatch{});
      }
      if (auto failed = reconcile_tautomer_view(entries[i].second.get(),
                                                progress.entries[i].candidate->topology, *slot_)) {
        return failed;
      }
    }
    return std::nullopt;
  }

  PythonHandle callback_;
  SharedErrorSlot slot_;
};

}  // namespace

ClassTypeCell& tautomer_progress_cell() { return progress_cell(); }

// The slot is shared with the code that starts the run, so an error kept there survives this
// object.
std::shared_ptr<tautomers::TautomerEnumerationCallback> python_tautomer_callback(
    Ref callback, SharedErrorSlot slot) {
  return std::make_shared<PythonTautomerCallback>(std::move(callback), std::move(slot));
}

}  // namespace tarvex::py

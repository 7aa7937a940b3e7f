// TautomerEnumeration, the immutable result of enumerating a molecule's
// tautomers, and the Molecule methods enumerate_tautomers and its
// _with_params twin.
//
// The entries are molecule values whose blocks are shared with the objects
// handed out: an in-place change through a returned Molecule copies the
// block it writes and never reaches the enumeration. An enumeration or a
// canonical choice that Ctrl-C cut short raises KeyboardInterrupt.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ops/tautomer_op.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/tautomers/tautomer_classes.hpp"
#include "python/src/tautomers/tautomer_records.hpp"

namespace tarvex::py {
namespace {

using Enumeration = ops::TautomerEnumeration;

ClassTypeCell& enumeration_cell();

// Reads without a SharedBorrow, unlike the Molecule in enumerate_entry: the class is laid out as
// InstanceKind::immutable, so there is no writer to guard against. The reference points into
// `self` and must not outlive the call.
const Enumeration& enumeration_of(PyObject* self) { return instance_value<Enumeration>(self); }

// A std::set iterates in ascending order without duplicates, so the Python list does too: atoms
// inserted as 7, 2, 7 come out as [2, 7].
Ref index_set_list(const std::set<std::uint64_t>& indices) {
  const std::vector<std::uint64_t> ordered(indices.begin(), indices.end());
  return u64_list_object(ordered);
}

// Strict decoding turns malformed UTF-8 into a null Ref with UnicodeDecodeError set, so callers
// must test the result before storing it.
Ref key_text(const std::string& key) {
  return Ref::steal(PyUnicode_DecodeUTF8(key.data(), static_cast<Py_ssize_t>(key.size()), "strict"));
}

PyObject* enumeration_len(PyObject* self, PyObject*) {
  return PyLong_FromSize_t(enumeration_of(self).entries.size());
}

// The slot form of enumeration_len, returning a C integer. Python also uses it for truth testing,
// so an enumeration without entries is falsy.
Py_ssize_t enumeration_length(PyObject* self) {
  return static_cast<Py_ssize_t>(enumeration_of(self).entries.size());
}

PyObject* enumeration_is_empty(PyObject* self, PyObject*) {
  return PyBool_FromLong(enumeration_of(self).entries.empty() ? 1 : 0);
}

// The library status crosses over as its number, so the Python enum and the library enum must keep
// the same numbering.
PyObject* enumeration_status(PyObject* self, PyObject*) {
  return enum_member_object(EnumLike::TautomerEnumerationStatus,
                            static_cast<std::size_t>(enumeration_of(self).status))
      .release();
}

PyObject* enumeration_modified_atoms(PyObject* self, PyObject*) {
  return index_set_list(enumeration_of(self).modified.atoms).release();
}

PyObject* enumeration_modified_bonds(PyObject* self, PyObject*) {
  return index_set_list(enumeration_of(self).modified.bonds).release();
}

PyObject* enumeration_canonical_smiles(PyObject* self, PyObject*) {
  const auto& entries = enumeration_of(self).entries;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  // PyList_New leaves its slots null until they are filled. An early return from the loop is still
  // fine, because dropping the Ref frees a partly filled list.
  if (!list) return nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Ref text = key_text(entries[i].first);
    if (!text) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(); keeping ownership in `text` would
    // drop the string twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text.release());
  }
  return list.release();
}

PyObject* enumeration_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given[1] = {};
  if (!bind_arguments({"TautomerEnumeration.get", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  auto index = to_u64(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  const auto& entries = enumeration_of(self).entries;
  // Past the end is an answer here, not an error: with 3 entries get(3) returns None, while
  // enumeration[3] raises IndexError. The index is unsigned, so get does not count from the end
  // either.
  if (*index >= entries.size()) Py_RETURN_NONE;
  return molecule_object(entries[static_cast<std::size_t>(*index)].second).release();
}

// Subscript access for integers and objects with __index__. A slice is neither, so it gets the
// type error.
PyObject* enumeration_item(PyObject* self, PyObject* key) {
  const long long given = PyLong_Check(key) || PyIndex_Check(key) ? PyLong_AsLongLong(key) : -1;
  if (!PyLong_Check(key) && !PyIndex_Check(key)) {
    raise_type_mismatch(key, "int");
    note_argument("index");
    return nullptr;
  }
  // -1 is both a valid index and the failure value of PyLong_AsLongLong; the pending exception
  // tells them apart. An integer too large for long long therefore leaves here with OverflowError,
  // not IndexError.
  if (given == -1 && PyErr_Occurred()) {
    note_argument("index");
    return nullptr;
  }
  const auto& entries = enumeration_of(self).entries;
  const long long count = static_cast<long long>(entries.size());
  // Negative indices count from the end once. With 3 entries, -1 becomes 2 and -3 becomes 0, while
  // -4 becomes -1 and fails the range check below.
  const long long index = given < 0 ? given + count : given;
  if (index < 0 || index >= count) {
    PyErr_SetString(PyExc_IndexError, "index out of bounds");
    return nullptr;
  }
  return molecule_object(entries[static_cast<std::size_t>(index)].second).release();
}

// Each item is a (SMILES key, Molecule) tuple, whereas indexing and iteration give the molecule
// alone.
PyObject* enumeration_entries(PyObject* self, PyObject*) {
  const auto& entries = enumeration_of(self).entries;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Ref text = key_text(entries[i].first);
    if (!text) return nullptr;
    Ref molecule = molecule_object(entries[i].second);
    if (!molecule) return nullptr;
    // PyTuple_Pack takes references of its own, so `text` and `molecule` still release theirs at
    // the end of the pass. The new tuple's single reference goes straight to the list.
    PyObject* pair = PyTuple_Pack(2, text.get(), molecule.get());
    if (pair == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return list.release();
}

// The whole list is built first, so later use of the enumeration never
// reaches an iterator already made.
PyObject* enumeration_iter(PyObject* self, PyObject* = nullptr) {
  const auto& entries = enumeration_of(self).entries;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Ref molecule = molecule_object(entries[i].second);
    if (!molecule) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), molecule.release());
  }
  // The iterator keeps its own reference to the list, so the list survives when the local Ref lets
  // go.
  return PyObject_GetIter(list.get());
}

// The tp_iter slot is called with `self` alone, while the method table needs the two-argument
// form.
PyObject* enumeration_iterate(PyObject* self) { return enumeration_iter(self, nullptr); }

// Ranks the stored entries again instead of enumerating anew. The plain form uses default
// TautomerParams, not the settings the enumeration was made with, so a caller who wants the same
// scoring must pass the parameters again.
template <bool WithParams>
PyObject* enumeration_canonical(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  PyObject* params = nullptr;
  if (!bind_params_form(WithParams, "TautomerEnumeration.canonical_tautomer",
                        "TautomerEnumeration.canonical_tautomer_with_params", args, nargs,
                        kwnames, params)) {
    return nullptr;
  }
  // Declared in this frame and filled by tautomer_run_settings, so the borrow on the parameter
  // object lasts until the run is over and not just through the conversion.
  std::optional<SharedBorrow> params_borrow;
  auto slot = std::make_shared<CallbackErrorSlot>();
  const auto settings = tautomer_run_settings(params, params_borrow, slot);
  if (!settings) return nullptr;
  const InterruptWatch watch;
  auto chosen = ops::enumeration_canonical_tautomer(enumeration_of(self).entries, *settings);
  // Order decides which failure the caller sees: an exception kept from a Python callable first,
  // then an interrupt, then the library's own error. Testing `chosen` first would hide the
  // callable's exception behind a library error. PyErr_SetRaisedException takes over the
  // reference, hence release().
  if (Ref kept = slot->take()) {
    PyErr_SetRaisedException(kept.release());
    return nullptr;
  }
  if (watch.interrupted()) return nullptr;
  if (!chosen) return raise_operation_error(chosen.error());
  return molecule_object(std::move(*chosen)).release();
}

// The null row at the end stops CPython's walk over the table and must stay last. The text before
// the "--" line of each docstring is parsed as the signature, so it has to match the names the
// function binds.
PyMethodDef kEnumerationMethods[] = {
    {"len", TARVEX_NOARGS(enumeration_len), "len($self)\n--\n\nReturn the number of stored entries."},
    {"is_empty", TARVEX_NOARGS(enumeration_is_empty),
     "is_empty($self)\n--\n\nReturn whether there are no stored entries."},
    {"status", TARVEX_NOARGS(enumeration_status),
     "status($self)\n--\n\nReturn why enumeration finished, including completion, limits or "
     "callback cancellation."},
    {"modified_atoms", TARVEX_NOARGS(enumeration_modified_atoms),
     "modified_atoms($self)\n--\n\nIndices of atoms participating in enumerated tautomer "
     "transformations."},
    {"modified_bonds", TARVEX_NOARGS(enumeration_modified_bonds),
     "modified_bonds($self)\n--\n\nIndices of bonds participating in enumerated tautomer "
     "transformations."},
    {"canonical_smiles", TARVEX_NOARGS(enumeration_canonical_smiles),
     "canonical_smiles($self)\n--\n\nCanonical SMILES strings for retained tautomers in "
     "enumeration order."},
    {"get", TARVEX_FASTCALL(enumeration_get),
     "get($self, index)\n--\n\nReturn the retained tautomer at the supplied zero-based index."},
    {"entries", TARVEX_NOARGS(enumeration_entries),
     "entries($self)\n--\n\nReturn retained tautomer molecules in enumeration order."},
    {"iter", TARVEX_NOARGS(enumeration_iter),
     "iter($self)\n--\n\nReturn an iterator over entries in stored order."},
    {"canonical_tautomer", TARVEX_FASTCALL(enumeration_canonical<false>),
     "canonical_tautomer($self)\n--\n\nReturn the highest-ranked canonical tautomer using the "
     "configured scoring rules; leave the source unchanged."},
    {"canonical_tautomer_with_params", TARVEX_FASTCALL(enumeration_canonical<true>),
     "canonical_tautomer_with_params($self, params)\n--\n\nReturn the highest-ranked canonical "
     "tautomer using the configured scoring rules; leave the source unchanged. Uses the supplied "
     "configuration object."},
    {nullptr, nullptr, 0, nullptr},
};

// Subscripting goes through the mapping slot, where CPython passes a negative key on unchanged;
// that is why enumeration_item adds the length itself.
PyType_Slot kEnumerationSlots[] = {
    {Py_sq_length, TARVEX_SLOT(enumeration_length)},
    {Py_mp_length, TARVEX_SLOT(enumeration_length)},
    {Py_mp_subscript, TARVEX_SLOT(enumeration_item)},
    {Py_tp_iter, TARVEX_SLOT(enumeration_iterate)},
    {0, nullptr},
};

// Function-local statics are built on first use, so other files can ask for the cell without
// depending on initialisation order. The description is static as well and comes first, because
// the cell is built from it.
ClassTypeCell& enumeration_cell() {
  static const ClassDescription kDescription{
      "TautomerEnumeration",
      "tarvex",
      "Ordered tautomer enumeration result with termination status, modified graph indices and "
      "canonical selection methods.",
      instance_layout<Enumeration, InstanceKind::immutable>(),
      false,
      ClassItems{kEnumerationMethods, nullptr, nullptr, kEnumerationSlots},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

template <bool WithParams>
PyObject* enumerate_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  PyObject* params = nullptr;
  if (!bind_params_form(WithParams, "Molecule.enumerate_tautomers",
                        "Molecule.enumerate_tautomers_with_params", args, nargs, kwnames,
                        params)) {
    return nullptr;
  }
  // Held until the call returns: a Python scorer or progress callback can run in the middle of the
  // enumeration and reach this same molecule.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<SharedBorrow> params_borrow;
  auto slot = std::make_shared<CallbackErrorSlot>();
  const auto settings = tautomer_run_settings(params, params_borrow, slot);
  if (!settings) return nullptr;
  // Started after the settings are converted and before the library is entered, so that it covers
  // the whole run.
  const InterruptWatch watch;
  auto done = ops::enumerate_tautomers(molecule_value(self), *settings);
  if (Ref kept = slot->take()) {
    PyErr_SetRaisedException(kept.release());
    return nullptr;
  }
  // The tautomers of a run that Ctrl-C cut short are not all of them.
  if (watch.interrupted()) return nullptr;
  if (!done) return raise_operation_error(done.error());
  // The result moves into the new Python object, which from then on owns the entries independently
  // of the source molecule.
  return create_object(enumeration_cell(), std::move(*done)).release();
}

// Handed out as a span that knows its length, so it has no null row at the end, unlike
// kEnumerationMethods.
const PyMethodDef kEnumerationMoleculeMethods[] = {
    {"enumerate_tautomers", TARVEX_FASTCALL(enumerate_entry<false>),
     "enumerate_tautomers($self)\n--\n\nEnumerate tautomers and return a TautomerEnumeration "
     "containing molecules, status and modified atom/bond indices."},
    {"enumerate_tautomers_with_params", TARVEX_FASTCALL(enumerate_entry<true>),
     "enumerate_tautomers_with_params($self, params)\n--\n\nEnumerate tautomers and return a "
     "TautomerEnumeration containing molecules, status and modified atom/bond indices. Uses the "
     "supplied configuration object."},
};

}  // namespace

ClassTypeCell& tautomer_enumeration_cell() { return enumeration_cell(); }

std::span<const PyMethodDef> molecule_tautomer_enumeration_methods() {
  return kEnumerationMoleculeMethods;
}

}  // namespace tarvex::py

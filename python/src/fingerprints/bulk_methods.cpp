/*
 * Turns the Python arguments of a bulk fingerprint call into plain molecule pointers for the
 * engine, and the engine's results back into Python objects. bind_bulk_input first collects owned
 * references, then borrows each molecule and records its address, with null standing for None. The
 * BulkInput it fills has to outlive the engine call, because those references and borrows keep the
 * pointers usable. Afterwards the bulk_results overload for the result type builds the returned
 * object, keeping positions aligned with the input.
 */
#include "python/src/fingerprints/bulk_methods.hpp"

#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py::bulk_detail {
namespace {

namespace fp = tarvex::fingerprints;

// The items of the sequence, iterated once: None or Molecule objects (new
// references). The length only sizes the list; an error reading it is
// dropped.
bool collect_molecules(PyObject* sequence, BulkInput& input) {
  // A str passes PySequence_Check, so it has to be refused first; otherwise its characters would
  // be taken as items.
  if (PyUnicode_Check(sequence)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(sequence)) {
    raise_type_mismatch(sequence, "Sequence");
    return false;
  }
  // The reservation is capped at 1048576 entries, so an object reporting a huge length cannot
  // force a huge allocation up front. Longer inputs still work, as the vector grows.
  const Py_ssize_t length = PySequence_Size(sequence);
  if (length < 0) {
    PyErr_Clear();
  } else {
    input.objects.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(length, 1 << 20)));
  }
  Ref iterator = Ref::steal(PyObject_GetIter(sequence));
  if (!iterator) return false;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (item.get() != Py_None) {
      auto molecule = downcast(item.get(), molecule_cell());
      if (!molecule) {
        molecule.error().raise();
        return false;
      }
    }
    input.objects.push_back(std::move(item));
  }
  // PyIter_Next returns null both at the end and on an error, so the pending exception tells the
  // two apart.
  return !PyErr_Occurred();
}

}  // namespace

bool bind_bulk_input(const char* function, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames, BulkInput& input) {
  static const char* const kNames[] = {"molecules", "num_threads"};
  PyObject* given[2] = {};
  // One positional argument is allowed, which makes num_threads keyword-only.
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, given)) return false;
  if (!collect_molecules(given[0], input)) {
    note_argument("molecules");
    return false;
  }
  if (given[1] != nullptr) {
    auto count = to_i32(given[1]);
    if (!count) {
      note_argument("num_threads");
      return false;
    }
    input.num_threads = *count;
  }
  input.molecules.reserve(input.objects.size());
  for (const Ref& object : input.objects) {
    if (object.get() == Py_None) {
      input.molecules.push_back(nullptr);
      continue;
    }
    // Held until the call ends: in-place methods on these molecules wait
    // while the engine reads them without the interpreter lock.
    input.borrows.emplace_back(object.get(), molecule_cell().description());
    // On failure the borrows already taken are given back when the caller's BulkInput is
    // destroyed.
    if (!input.borrows.back().ok()) return false;
    input.molecules.push_back(&molecule_value(object.get()));
  }
  return true;
}

Ref bulk_results(fp::BulkResults<fp::Fingerprint> results) {
  std::vector<Ref> entries;
  entries.reserve(results.size());
  for (std::optional<fp::Fingerprint>& result : results) {
    // An empty position becomes a null Ref in the batch, not None, whereas a null object from
    // fingerprint_object is a failure that ends the conversion.
    if (!result) {
      entries.emplace_back();
      continue;
    }
    Ref object = fingerprint_object(std::move(*result));
    if (!object) return {};
    entries.push_back(std::move(object));
  }
  return fingerprint_batch_object(std::move(entries));
}

Ref bulk_results(fp::BulkResults<fp::SparseBitFingerprint> results) {
  return into_optional_list(std::move(results), &sparse_bit_fingerprint_object);
}

Ref bulk_results(fp::BulkResults<fp::SparseCountFingerprint32> results) {
  return into_optional_list(std::move(results), &sparse_count_fingerprint32_object);
}

Ref bulk_results(fp::BulkResults<fp::SparseCountFingerprint> results) {
  return into_optional_list(std::move(results), &sparse_count_fingerprint_object);
}

}  // namespace tarvex::py::bulk_detail

// Fingerprint and SparseBitFingerprint: immutable bit values without a
// constructor; every read returns new Python objects.
#include <bit>
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

using fingerprints::Fingerprint;
using fingerprints::SparseBitFingerprint;

const SparseBitFingerprint& sparse_bits_of(PyObject* self) {
  return instance_value<SparseBitFingerprint>(self);
}

// Builds the repr text of both classes, for example "Fingerprint(n_bits=2048)". It shows the width
// only, so two fingerprints with different bits can print the same.
Ref width_text(const char* name, std::uint32_t n_bits) {
  const std::string text = std::string(name) + "(n_bits=" + std::to_string(n_bits) + ")";
  return to_python(std::string_view(text));
}

// Makes a new list in the container's own iteration order. Any failure returns a null Ref with the
// partly filled list dropped, which is allowed because a list from PyList_New may still hold null
// slots when it is destroyed.
template <class Value>
Ref int_list(const Value& values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  Py_ssize_t i = 0;
  for (auto value : values) {
    Ref item = to_python(value);
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence the release. It does not drop an earlier
    // item in the slot, so it suits only a list that is being filled for the first time.
    PyList_SET_ITEM(list.get(), i++, item.release());
  }
  return list;
}

// ---- Fingerprint ----

PyObject* fp_from_on_bits(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"n_bits", "on_bits"};
  PyObject* given[2] = {};
  // Both arguments are required, so after a successful bind neither slot is null and both can be
  // converted without a test.
  if (!bind_arguments({"Fingerprint.from_on_bits", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto n_bits = to_u32(given[0]);
  if (!n_bits) {
    note_argument("n_bits");
    return nullptr;
  }
  const auto on_bits = to_u32_list(given[1]);
  if (!on_bits) {
    note_argument("on_bits");
    return nullptr;
  }
  // Every index is checked before the words are allocated.
  for (std::uint32_t bit : *on_bits) {
    // Valid indices run from 0 to n_bits - 1: with n_bits = 8, index 7 passes and index 8 raises.
    // A width of 0 accepts only an empty list. set_bit_unchecked below depends on this test having
    // covered the whole list.
    if (bit >= *n_bits) {
      raise_library_error(fingerprints::FingerprintValueError(
          fingerprints::FingerprintValueError::SparseIndexOutOfRange{bit, *n_bits}));
      return nullptr;
    }
  }
  // An empty index list is accepted and gives a fingerprint of the requested width with no bit
  // set. Repeated indices are not filtered out before the loop.
  Fingerprint value = fingerprints::zero_fingerprint(*n_bits);
  for (std::uint32_t bit : *on_bits) fingerprints::set_bit_unchecked(value, bit);
  return fingerprint_object(std::move(value)).release();
}

// Python's method lookup has already matched `self` to the class, so only `other` needs a type
// check.
PyObject* fp_tanimoto(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"other"};
  PyObject* given[1] = {};
  if (!bind_arguments({"Fingerprint.tanimoto", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Has to come before fingerprint_value(given[0]), which reads the object as a Fingerprint.
  if (downcast_argument(given[0], fingerprint_cell(), "other") == nullptr) return nullptr;
  const auto similarity =
      fingerprints::tanimoto_similarity(fingerprint_value(self), fingerprint_value(given[0]));
  // The comparison reports failure as an error value, not a number, so unequal widths raise
  // instead of passing for a similarity of 0.
  if (!similarity) {
    raise_library_error(similarity.error());
    return nullptr;
  }
  return to_python(*similarity).release();
}

PyObject* fp_n_bits(PyObject* self, PyObject*) {
  return to_python(fingerprint_value(self).n_bits).release();
}

PyObject* fp_on_bits(PyObject* self, PyObject*) {
  return int_list(fingerprints::fingerprint_on_bits(fingerprint_value(self))).release();
}

// Only ones are written here, so the zeros have to be in place already when new_uint8_array hands
// over the buffer.
PyObject* fp_to_numpy(PyObject* self, PyObject*) {
  const Fingerprint& value = fingerprint_value(self);
  std::uint8_t* data = nullptr;
  Ref array = new_uint8_array(value.n_bits, std::nullopt, data);
  if (!array) return nullptr;
  for (std::size_t w = 0; w < value.words.size(); ++w) {
    std::uint64_t word = value.words[w];
    // Each pass handles the lowest set bit and then clears it, so the cost follows the number of
    // set bits. If words[1] is 10 (binary 1010), the first pass writes data[65] and leaves 8, the
    // second writes data[67] and leaves 0. No bit at or above n_bits may be set in the last word,
    // since its index would fall outside the array; from_on_bits keeps to this through its range
    // check.
    while (word != 0) {
      data[w * 64 + static_cast<std::size_t>(std::countr_zero(word))] = 1;
      word &= word - 1;
    }
  }
  return array.release();
}

// Python also uses the length for truth when a class has no bool slot of its own: a fingerprint of
// nonzero width is then true even with no bit set.
Py_ssize_t fp_length(PyObject* self) {
  return static_cast<Py_ssize_t>(fingerprint_value(self).n_bits);
}

PyObject* fp_repr(PyObject* self) {
  return width_text("Fingerprint", fingerprint_value(self).n_bits).release();
}

// from_on_bits carries METH_STATIC and is called without an instance, which is why its first
// parameter is unnamed and unused. The null row ends the table.
PyMethodDef kFingerprintMethods[] = {
    {"from_on_bits", TARVEX_FASTCALL(fp_from_on_bits) | METH_STATIC,
     "from_on_bits(n_bits, on_bits)\n--\n\nConstruct a bit fingerprint of the given width from "
     "zero-based set-bit indices; out-of-range indices raise FingerprintError."},
    {"tanimoto", TARVEX_FASTCALL(fp_tanimoto),
     "tanimoto($self, other)\n--\n\nReturn intersection/union Tanimoto similarity with an "
     "equal-width bit fingerprint; unequal widths raise FingerprintError."},
    {"n_bits", TARVEX_NOARGS(fp_n_bits),
     "n_bits($self)\n--\n\nReturn the logical fingerprint width in bits, not the number of set "
     "bits."},
    {"on_bits", TARVEX_NOARGS(fp_on_bits),
     "on_bits($self)\n--\n\nReturn set-bit indices in increasing logical bit order."},
    {"to_numpy", TARVEX_NOARGS(fp_to_numpy),
     "to_numpy($self)\n--\n\nReturn an independent C-contiguous uint8 NumPy array of shape "
     "(n_bits,), containing 0 or 1 in logical bit-index order."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kFingerprintSlots[] = {
    {Py_mp_length, TARVEX_SLOT(fp_length)},
    {Py_tp_repr, TARVEX_SLOT(fp_repr)},
    {0, nullptr},
};

// Built on the first call as a function-local static, so it is ready whenever a cell asks for it,
// whatever order the program's global objects are initialised in.
const ClassDescription& fingerprint_description() {
  static const ClassDescription kDescription{
      "Fingerprint",
      "tarvex",
      "Fixed-width binary fingerprint.\n\non_bits() gives the indices of the set bits and "
      "to_numpy() a uint8 vector of shape (n_bits,).\nThe logical bit width (n_bits(), len()) "
      "is distinct from the number of set bits.",
      instance_layout<Fingerprint, InstanceKind::immutable>(),
      false,
      ClassItems{kFingerprintMethods, nullptr, nullptr, kFingerprintSlots},
      ClassItems{}};
  return kDescription;
}

// ---- SparseBitFingerprint ----

PyObject* sparse_n_bits(PyObject* self, PyObject*) {
  return to_python(sparse_bits_of(self).n_bits).release();
}

// Does not go through int_list, because that would convert the stored unsigned values as they are.
// Here each index is first reinterpreted as signed 32-bit, so 5 stays 5 and 2147483648 reads
// -2147483648. No sorting happens here; the order is that of the stored set.
PyObject* sparse_on_bits(PyObject* self, PyObject*) {
  const auto& bits = sparse_bits_of(self).on_bits;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(bits.size())));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (std::uint32_t bit : bits) {
    Ref item = to_python(static_cast<std::int32_t>(bit));
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), i++, item.release());
  }
  return list.release();
}

// Gives the logical width, which can be far larger than the number of stored indices; a loop over
// range(len(x)) may therefore be very long.
Py_ssize_t sparse_length(PyObject* self) {
  return static_cast<Py_ssize_t>(sparse_bits_of(self).n_bits);
}

PyObject* sparse_repr(PyObject* self) {
  return width_text("SparseBitFingerprint", sparse_bits_of(self).n_bits).release();
}

PyMethodDef kSparseMethods[] = {
    {"n_bits", TARVEX_NOARGS(sparse_n_bits),
     "n_bits($self)\n--\n\nLogical width of the fingerprint in bits."},
    {"on_bits", TARVEX_NOARGS(sparse_on_bits),
     "on_bits($self)\n--\n\nReturn the on bits as their raw signed 32-bit storage values, in "
     "the set's signed ascending order: indices of 2**31 and above come first as negative "
     "values (index 2**31 + 1 reads -2147483647, index 4294967295 reads -1)."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kSparseSlots[] = {
    {Py_mp_length, TARVEX_SLOT(sparse_length)},
    {Py_tp_repr, TARVEX_SLOT(sparse_repr)},
    {0, nullptr},
};

const ClassDescription& sparse_bit_fingerprint_description() {
  static const ClassDescription kDescription{
      "SparseBitFingerprint",
      "tarvex",
      "Sparse bit vector: the set-bit indices of a fingerprint with a logical width.",
      instance_layout<SparseBitFingerprint, InstanceKind::immutable>(),
      false,
      ClassItems{kSparseMethods, nullptr, nullptr, kSparseSlots},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// The cell is created once, on first use, and every caller shares it, so type checks and object
// creation refer to the same class.
ClassTypeCell& fingerprint_cell() {
  static ClassTypeCell cell(fingerprint_description());
  return cell;
}

ClassTypeCell& sparse_bit_fingerprint_cell() {
  static ClassTypeCell cell(sparse_bit_fingerprint_description());
  return cell;
}

// Takes the value by value and moves it into the new object, so callers that are done with theirs
// should pass it with std::move to spare a copy of the words.
Ref fingerprint_object(Fingerprint value) {
  return create_object(fingerprint_cell(), std::move(value));
}

Ref sparse_bit_fingerprint_object(SparseBitFingerprint value) {
  return create_object(sparse_bit_fingerprint_cell(), std::move(value));
}

// The reference points into the Python object, so it is good only while that object is alive.
// Callers have to know the class already, as fp_tanimoto does after its downcast.
const Fingerprint& fingerprint_value(PyObject* self) { return instance_value<Fingerprint>(self); }

}  // namespace tarvex::py

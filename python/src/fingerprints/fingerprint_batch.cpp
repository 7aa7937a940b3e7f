// FingerprintBatch: an immutable ordered list of Fingerprint objects or None
// with a bit width, its iterator, and its uint8 matrix form.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// The batch holds references to the very objects it was given; a null Ref
// marks a failed slot. Fingerprints hold no references, so no cycle can form.
struct BatchValue {
  std::vector<Ref> entries;
  // Taken from the first present entry and not compared with the other rows until to_numpy runs:
  // entries of None, 1024 and 2048 bits give 1024. With no present entry it is 0.
  std::uint64_t width = 0;
};

struct IteratorValue {
  // Owned reference, so the batch outlives every iterator over it even if the caller drops its
  // own.
  Ref batch;
  // Index of the next entry to hand out; it stops at the entry count and never goes past it.
  std::size_t position = 0;
};

// Declared early because batch_iter needs the cell, while its description depends on slot
// functions defined further down.
ClassTypeCell& batch_iterator_cell();

const BatchValue& batch_of(PyObject* self) { return instance_value<BatchValue>(self); }

// Gives the caller a reference of its own in both cases; None is counted like any other object.
PyObject* entry_object(const Ref& entry) {
  return Ref::borrow(entry ? entry.get() : Py_None).release();
}

// Skips failed slots, so a leading None does not hide the width of a later fingerprint.
std::uint64_t first_width(const std::vector<Ref>& entries) {
  for (const Ref& entry : entries) {
    if (entry) return fingerprint_value(entry.get()).n_bits;
  }
  return 0;
}

// Checks the argument in stages and stops at the first bad item. Entries gathered up to then are
// released with the local value, so no half-built batch reaches Python.
PyObject* batch_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* const kNames[] = {"fingerprints"};
  PyObject* given = nullptr;
  if (!bind_arguments({"FingerprintBatch", kNames, 1, 1}, args, kwargs, {&given, 1})) {
    return nullptr;
  }
  // Call this only with an exception already set; the null it returns tells Python to raise that
  // exception.
  auto fail = [] {
    note_argument("fingerprints");
    return nullptr;
  };
  // A str passes PySequence_Check, so without this test it would be split into characters and the
  // error would concern its first character instead of the argument.
  if (PyUnicode_Check(given)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return fail();
  }
  // PySequence_Fast accepts any iterable; this test is what turns away sets and generators.
  if (!PySequence_Check(given)) {
    raise_type_mismatch(given, "Sequence");
    return fail();
  }
  // The item pointer below is borrowed from this list or tuple, so the reference must be held
  // until the loop ends.
  Ref sequence = Ref::steal(PySequence_Fast(given, "expected a sequence"));
  if (!sequence) return fail();
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence.get());
  PyObject** items = PySequence_Fast_ITEMS(sequence.get());
  BatchValue value;
  value.entries.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = items[i];
    if (item == Py_None) {
      value.entries.emplace_back();
      continue;
    }
    auto fingerprint = downcast(item, fingerprint_cell());
    if (!fingerprint) {
      fingerprint.error().raise();
      return fail();
    }
    value.entries.push_back(Ref::borrow(item));
  }
  value.width = first_width(value.entries);
  return create_instance(type, std::move(value)).release();
}

// Counts failed slots too, so len() matches the number of inputs.
Py_ssize_t batch_length(PyObject* self) {
  return static_cast<Py_ssize_t>(batch_of(self).entries.size());
}

// A slice gives a new batch sharing the same entry objects; an integer gives one entry. The key
// arrives as Python wrote it, so negative indices are resolved here.
PyObject* batch_subscript(PyObject* self, PyObject* key) {
  const BatchValue& batch = batch_of(self);
  const auto size = static_cast<Py_ssize_t>(batch.entries.size());
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // Fails with ValueError on a zero step, so the loop below always moves.
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    // Clips the bounds to the batch and returns the number of rows chosen: with 5 entries, [::-2]
    // gives start 4 and length 3, reading rows 4, 2 and 0.
    const Py_ssize_t length = PySlice_AdjustIndices(size, &start, &stop, step);
    BatchValue slice;
    // Copied from the parent and not derived again, so an empty slice of a 2048-bit batch still
    // reports 2048.
    slice.width = batch.width;
    slice.entries.reserve(static_cast<std::size_t>(length));
    for (Py_ssize_t i = 0, at = start; i < length; ++i, at += step) {
      const Ref& entry = batch.entries[static_cast<std::size_t>(at)];
      slice.entries.push_back(entry ? Ref::borrow(entry.get()) : Ref{});
    }
    return create_instance(Py_TYPE(self), std::move(slice)).release();
  }
  Py_ssize_t index = -1;
  bool converted = false;
  // Accepts any object with __index__, not just int.
  if (PyIndex_Check(key)) {
    Ref number = Ref::steal(PyNumber_Index(key));
    if (number) {
      int overflow = 0;
      const long long value = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
      // A result of -1 is both a valid index and the error return, so only a pending exception
      // tells them apart.
      converted = overflow == 0 && !(value == -1 && PyErr_Occurred());
      // Beyond the address range it can only be out of range.
      index = converted ? static_cast<Py_ssize_t>(
                              std::clamp<long long>(value, -PY_SSIZE_T_MAX, PY_SSIZE_T_MAX))
                        : -1;
    }
  }
  // Whatever __index__ may have raised is replaced by this one TypeError.
  if (!converted) {
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "FingerprintBatch indices must be integers or slices");
    return nullptr;
  }
  // With 5 entries, -1 becomes 4, while -6 becomes -1 and fails the range check.
  if (index < 0) index += size;
  if (index < 0 || index >= size) {
    PyErr_SetString(PyExc_IndexError, "FingerprintBatch index out of range");
    return nullptr;
  }
  return entry_object(batch.entries[static_cast<std::size_t>(index)]);
}

// Each call starts a new iterator at row 0, so nested loops over one batch do not disturb each
// other.
PyObject* batch_iter(PyObject* self) {
  return create_object(batch_iterator_cell(), IteratorValue{Ref::borrow(self), 0}).release();
}

PyObject* batch_repr(PyObject* self) {
  const BatchValue& batch = batch_of(self);
  const std::string text = "FingerprintBatch(rows=" + std::to_string(batch.entries.size()) +
                           ", n_bits=" + std::to_string(batch.width) + ")";
  return to_python(std::string_view(text)).release();
}

// Works in two passes: every row is checked before the matrix is allocated, so the fill loop can
// read each entry without a null or width test.
PyObject* batch_to_numpy(PyObject* self, PyObject*) {
  const BatchValue& batch = batch_of(self);
  for (std::size_t row = 0; row < batch.entries.size(); ++row) {
    const Ref& entry = batch.entries[row];
    if (!entry) {
      PyErr_Format(PyExc_ValueError, "fingerprint row %zu is None", row);
      return nullptr;
    }
    const std::uint32_t n_bits = fingerprint_value(entry.get()).n_bits;
    if (n_bits != batch.width) {
      const std::string message = "fingerprint row " + std::to_string(row) + " has " +
                                  std::to_string(n_bits) + " bits; expected " +
                                  std::to_string(batch.width);
      PyErr_SetString(PyExc_ValueError, message.c_str());
      return nullptr;
    }
  }
  // Every row has the batch width, which is therefore below 2^32.
  const std::size_t width = static_cast<std::size_t>(batch.width);
  std::uint8_t* data = nullptr;
  // An empty batch made from no entries has width 0 and gives shape (0, 0); `data` is set by this
  // call and points into the array.
  Ref array = new_uint8_array(batch.entries.size(), width, data);
  if (!array) return nullptr;
  for (std::size_t row = 0; row < batch.entries.size(); ++row) {
    const auto& words = fingerprint_value(batch.entries[row].get()).words;
    // Rows lie end to end: with width 1024, row 2 starts at byte 2048.
    std::uint8_t* out = data + row * width;
    for (std::size_t w = 0; w < words.size(); ++w) {
      std::uint64_t word = words[w];
      // Visits set bits only, so the zeros must already be in the array. For word 1 holding binary
      // 1010, countr_zero gives 1 and column 65 is set; clearing the lowest bit leaves 1000, which
      // sets column 67.
      while (word != 0) {
        out[w * 64 + static_cast<std::size_t>(std::countr_zero(word))] = 1;
        word &= word - 1;
      }
    }
  }
  return array.release();
}

PyMethodDef kBatchMethods[] = {
    {"to_numpy", TARVEX_NOARGS(batch_to_numpy),
     "to_numpy($self)\n--\n\nReturn an independent, C-contiguous uint8 matrix (rows, bits).\nNone "
     "rows and unequal widths raise ValueError; rows are never discarded\nor silently replaced "
     "with zero fingerprints. An empty batch is (0, 0);\nempty slices retain the original "
     "batch's width."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kBatchSlots[] = {
    {Py_tp_new, TARVEX_SLOT(batch_construct)},
    {Py_mp_length, TARVEX_SLOT(batch_length)},
    {Py_mp_subscript, TARVEX_SLOT(batch_subscript)},
    {Py_tp_iter, TARVEX_SLOT(batch_iter)},
    {Py_tp_repr, TARVEX_SLOT(batch_repr)},
    {0, nullptr},
};

// Declared immutable, which is why the batch methods read the value without taking a borrow.
const ClassDescription& batch_description() {
  static const ClassDescription kDescription{
      "FingerprintBatch",
      "tarvex",
      "FingerprintBatch(fingerprints)\n--\n\nOrdered bit fingerprints, failed input slots "
      "included (as None).\n\nIndexing returns Fingerprint or None; slicing returns a "
      "FingerprintBatch.\nto_numpy() returns a uint8 matrix of shape (rows, bits), rejecting "
      "failed slots\nand unequal widths rather than silently dropping or padding rows.",
      instance_layout<BatchValue, InstanceKind::immutable>(),
      false,
      ClassItems{kBatchMethods, nullptr, nullptr, kBatchSlots},
      ClassItems{}};
  return kDescription;
}

// ---- FingerprintBatchIterator ----

PyObject* iterator_iter(PyObject* self) {
  // A shared borrow is enough because the position is not changed. The same object is returned, so
  // iter() on a half-used iterator carries on where it stands.
  SharedBorrow borrow(self, batch_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  return Ref::borrow(self).release();
}

// Advancing changes the position, hence the exclusive borrow. The entry comes back as a new
// reference, with None for a failed slot, so None does not mean the end.
PyObject* iterator_next(PyObject* self) {
  ExclusiveBorrow borrow(self, batch_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  IteratorValue& it = instance_value<IteratorValue>(self);
  const BatchValue& batch = batch_of(it.batch.get());
  // Null without an exception set is how tp_iternext signals the end; the position stays put, so
  // later calls end as well.
  if (it.position >= batch.entries.size()) return nullptr;  // StopIteration
  return entry_object(batch.entries[it.position++]);
}

PyType_Slot kIteratorSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(iterator_iter)},
    {Py_tp_iternext, TARVEX_SLOT(iterator_next)},
    {0, nullptr},
};

const ClassDescription& batch_iterator_description() {
  static const ClassDescription kDescription{
      "FingerprintBatchIterator",
      nullptr,
      "Iterator over ordered Fingerprint-or-None batch entries.",
      instance_layout<IteratorValue, InstanceKind::mutable_value>(),
      false,
      ClassItems{nullptr, nullptr, nullptr, kIteratorSlots},
      ClassItems{}};
  return kDescription;
}

ClassTypeCell& batch_iterator_cell() {
  static ClassTypeCell cell(batch_iterator_description());
  return cell;
}

}  // namespace

ClassTypeCell& fingerprint_batch_cell() {
  static ClassTypeCell cell(batch_description());
  return cell;
}

// The C++ route to a batch. It does not check entry types as batch_construct does, so callers must
// pass only Fingerprint objects or null Refs.
Ref fingerprint_batch_object(std::vector<Ref> entries) {
  BatchValue value{std::move(entries), 0};
  // Read from value.entries because the parameter has already been moved from.
  value.width = first_width(value.entries);
  return create_object(fingerprint_batch_cell(), std::move(value));
}

}  // namespace tarvex::py

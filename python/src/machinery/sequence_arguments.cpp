/*
 * Screens sequence arguments by the length they claim, before items are read. The two
 * sequence_detail checks are the untemplated halves of the header's templates, so they are
 * compiled once rather than per N. A failed size query is fatal where the length is a requirement,
 * but is cleared where it is only a hint.
 */
#include "python/src/machinery/sequence_arguments.hpp"

#include <algorithm>

#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

std::optional<Py_ssize_t> storable_length(PyObject* value, std::size_t item_size) {
  const Py_ssize_t length = PySequence_Size(value);
  if (length < 0) return std::nullopt;
  // Dividing avoids overflowing length * item_size, and item_size must not be zero. With 8-byte
  // items and a 64-bit Py_ssize_t, 2**60 - 1 items pass and 2**60 are refused.
  if (static_cast<std::size_t>(length) > static_cast<std::size_t>(PY_SSIZE_T_MAX) / item_size) {
    PyErr_NoMemory();
    return std::nullopt;
  }
  return length;
}

}  // namespace tarvex::py

namespace tarvex::py::sequence_detail {

namespace {
// Rows reserved up front at most; longer lists grow as they are read.
constexpr std::size_t kReserveLimit = 1 << 16;
}  // namespace

bool check_sequence_length(PyObject* value, std::size_t length) {
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return false;
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) return false;
  if (static_cast<std::size_t>(size) != length) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length %zu (got %zd)", length, size);
    return false;
  }
  return true;
}

bool check_point_list(PyObject* value, std::size_t& reserve) {
  // Tested first because a str also passes PySequence_Check.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return false;
  }
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) {
    // The length is only a hint.
    PyErr_Clear();
    reserve = 0;
    return true;
  }
  // A claimed 100000 rows reserves only 65536.
  reserve = std::min(static_cast<std::size_t>(size), kReserveLimit);
  return true;
}

}  // namespace tarvex::py::sequence_detail

namespace tarvex::py {

std::optional<std::size_t> told_length(PyObject* value) {
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return std::nullopt;
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::size_t>(size);
}

}  // namespace tarvex::py

// Arguments given as sequences of numbers: fixed-length points and lists of
// them. Nothing is returned with the Python error set; the caller adds the
// argument's note.
#pragma once

#include <array>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// Exactly N numbers: any sequence (a str counts as one, its characters then
// fail the float conversion), items fetched by index and converted as
// float() converts them. TypeError "'<type>' object is not an instance of
// 'Sequence'" for a non-sequence, ValueError "expected a sequence of length
// N (got n)" for another length.
template <std::size_t N>
std::optional<std::array<double, N>> fixed_float_sequence(PyObject* value);

// A list of N-number points: any sequence but a str ("Can't extract `str` to
// `Vec`"), its items read by iteration, each through fixed_float_sequence.
// The sequence's own length only sizes the first reservation, so a length
// that lies costs nothing. At most `limit` + 1 points are read: a caller that
// can use `limit` rows learns that there are more without the cost of a huge
// (or endless) input, such as a broadcast view of 2**40 rows.
template <std::size_t N>
std::optional<std::vector<std::array<double, N>>> float_point_list(
    PyObject* value, std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The length a sequence tells of itself, or nothing (no error set) when it
// tells none.
std::optional<std::size_t> told_length(PyObject* value);

// The length a sequence claims, refused when no list of items of
// `item_size` bytes could hold it: MemoryError, as the interpreter's own list
// refuses such a size, instead of reading items until memory runs out (a
// lazy sequence may claim 2**62 items). Null with the Python error set.
std::optional<Py_ssize_t> storable_length(PyObject* value, std::size_t item_size);

namespace sequence_detail {
bool check_sequence_length(PyObject* value, std::size_t length);
bool check_point_list(PyObject* value, std::size_t& reserve);
}  // namespace sequence_detail

template <std::size_t N>
std::optional<std::array<double, N>> fixed_float_sequence(PyObject* value) {
  if (!sequence_detail::check_sequence_length(value, N)) return std::nullopt;
  std::array<double, N> point{};
  for (std::size_t i = 0; i < N; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(value, static_cast<Py_ssize_t>(i)));
    if (!item) return std::nullopt;
    const double number = PyFloat_AsDouble(item.get());
    if (number == -1.0 && PyErr_Occurred()) return std::nullopt;
    point[i] = number;
  }
  return point;
}

template <std::size_t N>
std::optional<std::vector<std::array<double, N>>> float_point_list(PyObject* value,
                                                                   std::size_t limit) {
  std::size_t reserve = 0;
  if (!sequence_detail::check_point_list(value, reserve)) return std::nullopt;
  Ref iterator = Ref::steal(PyObject_GetIter(value));
  if (!iterator) return std::nullopt;
  std::vector<std::array<double, N>> points;
  points.reserve(std::min(reserve, limit + 1));
  while (points.size() <= limit) {
    Ref item = Ref::steal(PyIter_Next(iterator.get()));
    if (!item) break;
    auto point = fixed_float_sequence<N>(item.get());
    if (!point) return std::nullopt;
    points.push_back(*point);
  }
  if (PyErr_Occurred()) return std::nullopt;
  return points;
}

}  // namespace tarvex::py

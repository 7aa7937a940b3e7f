/*
 * Reads a caller's Python value into rows of doubles in two stages. The value first becomes an
 * array of its own element type and is judged by its shape; only then is it cast to float64,
 * checked again and copied out. The small lambdas each set the Python error and return nullopt, so
 * a failing check is a single return statement.
 */
#include "python/src/model/coordinate_arrays.hpp"

#include <string>
#include <string_view>

#include "errors/errors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

// Returns nullopt_t rather than void so that a caller can raise and leave in one return statement.
std::nullopt_t raise_row_count(std::string_view label, std::uint64_t expected, std::uint64_t got) {
  raise_library_error(errors::CoordinateInputError(
      errors::CoordinateInputError::RowCount{label, expected, got}));
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::vector<double>>> extract_coordinate_array(PyObject* value,
                                                                         std::uint64_t expected_rows,
                                                                         bool two_d_mode) {
  const std::string_view label = two_d_mode ? "2D" : "3D";
  // Has to come before the first array call below; on failure the function leaves with no
  // coordinate message of its own.
  if (!load_numpy_api()) return std::nullopt;
  const auto raise_dimensions = [&](std::size_t dimensions) {
    const std::string message = std::string(label) +
                                " coordinates must be a 2D numeric array: TypeError: array has " +
                                std::to_string(dimensions) + " dimensions, expected 2";
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return std::nullopt;
  };
  // Three columns pass in both modes, two only in 2D mode: a width of 2 is accepted for "2D" and
  // refused for "3D".
  const auto accepted = [&](std::size_t columns) {
    return columns == 3 || (two_d_mode && columns == 2);
  };
  const auto raise_shape = [&](std::size_t columns) {
    raise_library_error(errors::CoordinateInputError(errors::CoordinateInputError::Shape{
        label, two_d_mode ? "2 or 3" : "3", 0, columns}));
    return std::nullopt;
  };
  // Call this only while a Python exception is pending: its text is taken into the message, and a
  // TypeError replaces it whatever its type was.
  const auto raise_unreadable = [&] {
    const std::string message =
        std::string(label) + " coordinates must be a 2D numeric array: " + take_exception_text();
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return std::nullopt;
  };
  // The value as an array of its own element type (no larger than the value
  // is) is refused by its shape before the cast to float64, which copies it
  // whole: a broadcast view of any size costs nothing to make.
  const Ref array = numpy_array_of(value);
  if (!array) return raise_unreadable();
  // An empty Python list has shape (0,), so it fails here on its one dimension even when
  // expected_rows is 0; a (0, 3) array passes and yields no rows.
  if (auto shape = numpy_array_shape(array.get())) {
    if (shape->size() != 2) return raise_dimensions(shape->size());
    if ((*shape)[0] != expected_rows) return raise_row_count(label, expected_rows, (*shape)[0]);
    if (!accepted((*shape)[1])) return raise_shape((*shape)[1]);
  }
  auto matrix = float64_matrix(array.get());
  if (!matrix) {
    // The error has two forms: without `raised` no Python exception is pending and only the
    // dimension count is known, so the text-taking helper must not be used.
    if (!matrix.error().raised) {
      return raise_dimensions(static_cast<std::size_t>(matrix.error().dimensions));
    }
    return raise_unreadable();
  }
  // Repeated on the cast result because the block above is skipped when no shape could be read.
  if (matrix->rows != expected_rows) return raise_row_count(label, expected_rows, matrix->rows);
  if (!accepted(matrix->columns)) return raise_shape(matrix->columns);
  const std::vector<double> values = copy_matrix(*matrix);
  std::vector<std::vector<double>> rows(matrix->rows);
  // The values lie row after row: with 3 columns, row 2 takes the elements 6, 7 and 8.
  for (std::size_t r = 0; r < matrix->rows; ++r) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(r * matrix->columns);
    rows[r].assign(first, first + static_cast<std::ptrdiff_t>(matrix->columns));
  }
  return rows;
}

}  // namespace tarvex::py

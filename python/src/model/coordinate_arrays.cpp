#include "python/src/model/coordinate_arrays.hpp"

#include <string>
#include <string_view>

#include "errors/hydrogen_errors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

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
  if (!load_numpy_api()) return std::nullopt;
  // A NumPy array of the wrong length is refused before any conversion.
  if (auto rows = two_dimensional_array_rows(value); rows && *rows != expected_rows) {
    return raise_row_count(label, expected_rows, *rows);
  }
  auto matrix = float64_matrix(value);
  if (!matrix) {
    const std::string reason =
        matrix.error().raised
            ? take_exception_text()
            : "TypeError: array has " + std::to_string(matrix.error().dimensions) +
                  " dimensions, expected 2";
    const std::string message =
        std::string(label) + " coordinates must be a 2D numeric array: " + reason;
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return std::nullopt;
  }
  if (matrix->rows != expected_rows) return raise_row_count(label, expected_rows, matrix->rows);
  const bool accepted = matrix->columns == 3 || (two_d_mode && matrix->columns == 2);
  if (!accepted) {
    raise_library_error(errors::CoordinateInputError(errors::CoordinateInputError::Shape{
        label, two_d_mode ? "2 or 3" : "3", 0, matrix->columns}));
    return std::nullopt;
  }
  const std::vector<double> values = copy_matrix(*matrix);
  std::vector<std::vector<double>> rows(matrix->rows);
  for (std::size_t r = 0; r < matrix->rows; ++r) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(r * matrix->columns);
    rows[r].assign(first, first + static_cast<std::ptrdiff_t>(matrix->columns));
  }
  return rows;
}

}  // namespace tarvex::py

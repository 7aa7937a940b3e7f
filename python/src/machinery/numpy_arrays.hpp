// NumPy arrays of 64-bit floats in and out, through NumPy's C API, which is
// loaded from the installed `numpy` package on first use. Only this file's
// source sees NumPy's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// Loads NumPy's C API once; false with the import error set.
bool load_numpy_api();

// The shape of `object` when it is a NumPy array (the ndarray class or a
// subclass), read without touching its data, else nothing. Sets no error;
// nothing as well while the API is not loaded. A caller checks it before a
// conversion, which would copy the whole array: a broadcast view of any
// shape costs no memory to make.
std::optional<std::vector<std::size_t>> numpy_array_shape(PyObject* object);

// `object` as NumPy makes it an array, its element type left as it is: the
// array itself, the one an `__array__` method gives, or one built from
// nested sequences (no larger than they are). Null with the error set.
Ref numpy_array_of(PyObject* object);

// A two-dimensional float64 array held for reading.
struct Float64Matrix {
  Ref array;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// Why an object is not a float64 matrix: the conversion raised (the error is
// set), or it gave an array of `dimensions` dimensions (no error set).
struct MatrixReadError {
  bool raised = true;
  int dimensions = 0;
};

// `object` as a two-dimensional float64 array: a native-order float64 array
// of two dimensions as it is, anything else converted by NumPy (nested
// sequences, other numeric types, forced casts).
std::expected<Float64Matrix, MatrixReadError> float64_matrix(PyObject* object);

// The values row by row, read through the strides, so that transposed,
// sliced and reversed views read in their logical order.
std::vector<double> copy_matrix(const Float64Matrix& matrix);

// A new C-ordered float64 array of shape (rows, columns) holding a copy of
// `values` (row by row). Null with the error set.
Ref new_float64_array(std::size_t rows, std::size_t columns, std::span<const double> values);

// A new C-ordered, writeable uint8 array of shape (rows, columns), or of
// shape (rows,) when `columns` is nothing, zero-filled and owning its memory;
// `data` receives its first byte. Null with the error set: RuntimeError
// "Failed to access NumPy array API capsule" (the import error as its cause)
// when NumPy cannot be loaded.
Ref new_uint8_array(std::size_t rows, std::optional<std::size_t> columns, std::uint8_t*& data);

}  // namespace tarvex::py

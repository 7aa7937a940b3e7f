/*
 * Moves numeric matrices between Python and C++ through NumPy's function table. The table is
 * filled by load_numpy_api, so the functions here either call that first or, for the shape query,
 * give up while it is not loaded. Reading takes two steps: float64_matrix settles type, byte order
 * and dimensions and holds a reference to the array, then copy_matrix walks its strides into a
 * plain row-by-row vector. The makers of new arrays allocate through NumPy and hand back the
 * owning reference.
 */
#include "python/src/machinery/numpy_arrays.hpp"

// Must stand before the include, since NumPy's headers read it to decide what they declare.
#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>

#include <cstring>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {

namespace {

// Set only after a successful import, so a failed load is tried again at the next call.
bool api_loaded = false;

// A float64 array NumPy can be read from without a conversion: native byte
// order (its element type then is the C double).
bool is_native_float64_matrix(PyObject* object) {
  // PyArray_Check reads the type object from NumPy's table, so the API must be loaded before this
  // is called.
  if (!PyArray_Check(object)) return false;
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  return PyArray_NDIM(array) == 2 && PyArray_TYPE(array) == NPY_FLOAT64 &&
         PyArray_ISNOTSWAPPED(array);
}

}  // namespace

bool load_numpy_api() {
  // The interpreter lock serialises the first load.
  if (api_loaded) return true;
  if (_import_array() < 0) {
    // The import runs Python code, where a pending Ctrl-C is handled: its
    // KeyboardInterrupt (or whatever else stops the program) goes on as
    // itself. A failure of the import is reported as NumPy's own loader
    // reports it.
    if (exception_stops_program()) return false;
    PyErr_Print();
    PyErr_SetString(PyExc_ImportError, "numpy._core.multiarray failed to import");
    return false;
  }
  api_loaded = true;
  return true;
}

std::optional<std::vector<std::size_t>> numpy_array_shape(PyObject* object) {
  // The flag is tested first because the array check itself needs the loaded table.
  if (!api_loaded || !PyArray_Check(object)) return std::nullopt;
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  std::vector<std::size_t> shape(static_cast<std::size_t>(PyArray_NDIM(array)));
  for (std::size_t d = 0; d < shape.size(); ++d) {
    shape[d] = static_cast<std::size_t>(PyArray_DIM(array, static_cast<int>(d)));
  }
  return shape;
}

Ref numpy_array_of(PyObject* object) {
  if (!load_numpy_api()) return {};
  // A null descriptor and depths of 0 put no condition on element type or number of dimensions.
  return Ref::steal(PyArray_FromAny(object, nullptr, 0, 0, 0, nullptr));
}

std::expected<Float64Matrix, MatrixReadError> float64_matrix(PyObject* object) {
  if (!load_numpy_api()) return std::unexpected(MatrixReadError{});
  Ref converted;
  if (is_native_float64_matrix(object)) {
    converted = Ref::borrow(object);
  } else {
    // The reference is taken over by PyArray_FromAny even when that fails, so it is not released
    // here.
    PyArray_Descr* descriptor = PyArray_DescrFromType(NPY_FLOAT64);  // stolen below
    if (descriptor == nullptr) return std::unexpected(MatrixReadError{});
    // FORCECAST lets through casts that lose information, and NOTSWAPPED gives native byte order.
    // Alignment and contiguity are not asked for, so the reader must cope with any strides.
    converted = Ref::steal(PyArray_FromAny(object, descriptor, 0, 0,
                                           NPY_ARRAY_FORCECAST | NPY_ARRAY_NOTSWAPPED, nullptr));
    if (!converted) return std::unexpected(MatrixReadError{});
  }
  auto* array = reinterpret_cast<PyArrayObject*>(converted.get());
  // No Python error is set on this path; raised = false tells the caller to report the dimension
  // count itself.
  if (PyArray_NDIM(array) != 2) return std::unexpected(MatrixReadError{false, PyArray_NDIM(array)});
  const auto rows = static_cast<std::size_t>(PyArray_DIM(array, 0));
  const auto columns = static_cast<std::size_t>(PyArray_DIM(array, 1));
  return Float64Matrix{std::move(converted), rows, columns};
}

std::vector<double> copy_matrix(const Float64Matrix& matrix) {
  auto* array = reinterpret_cast<PyArrayObject*>(matrix.array.get());
  std::vector<double> values(matrix.rows * matrix.columns);
  // Strides are in bytes and may be negative or zero. For the transpose of a C-ordered 2 x 3 array
  // the shape is 3 x 2, the row stride 8 and the column stride 24, so row 1 reads the doubles at
  // bytes 8 and 32.
  const npy_intp row_stride = PyArray_STRIDE(array, 0);
  const npy_intp column_stride = PyArray_STRIDE(array, 1);
  const char* base = static_cast<const char*>(PyArray_DATA(array));
  double* out = values.data();
  for (std::size_t r = 0; r < matrix.rows; ++r) {
    const char* row = base + static_cast<npy_intp>(r) * row_stride;
    // Adjacent values: the whole row is copied at once. The rows themselves may still lie apart,
    // so this is decided by the column stride alone.
    if (column_stride == static_cast<npy_intp>(sizeof(double))) {
      if (matrix.columns != 0) std::memcpy(out, row, matrix.columns * sizeof(double));
      out += matrix.columns;
      continue;
    }
    for (std::size_t c = 0; c < matrix.columns; ++c) {
      // memcpy: the data of a view need not be aligned for double.
      std::memcpy(out++, row + static_cast<npy_intp>(c) * column_stride, sizeof(double));
    }
  }
  return values;
}

Ref new_float64_array(std::size_t rows, std::size_t columns, std::span<const double> values) {
  if (!load_numpy_api()) return {};
  // The caller passes exactly rows * columns values: the new array is not zeroed, and the length
  // of the copy is taken from the values.
  npy_intp shape[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns)};
  Ref array = Ref::steal(PyArray_SimpleNew(2, shape, NPY_FLOAT64));
  if (!array) return {};
  if (!values.empty()) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())), values.data(),
                values.size() * sizeof(double));
  }
  return array;
}

Ref new_uint8_array(std::size_t rows, std::optional<std::size_t> columns, std::uint8_t*& data) {
  if (!load_numpy_api()) {
    // A pending stop such as KeyboardInterrupt is passed on unchanged; only an ordinary import
    // failure is wrapped in the RuntimeError.
    if (!exception_stops_program()) {
      raise_runtime_error_from_current("Failed to access NumPy array API capsule");
    }
    return {};
  }
  npy_intp shape[2] = {static_cast<npy_intp>(rows), static_cast<npy_intp>(columns.value_or(0))};
  // With no columns only the first extent is read, while a column count of 0 still gives a
  // two-dimensional array of shape (rows, 0).
  Ref array = Ref::steal(PyArray_ZEROS(columns ? 2 : 1, shape, NPY_UINT8, 0));
  if (!array) return {};
  // Written on success only, and valid as long as the returned array lives.
  data = static_cast<std::uint8_t*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
  return array;
}

}  // namespace tarvex::py

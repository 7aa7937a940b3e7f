// The distance-geometry bounds matrix of a molecule from Python: one
// Molecule method, `dg_bounds_matrix`, returning a new (n, n) float64 array
// whose upper triangle holds the upper and whose lower triangle holds the
// lower distance bounds of every atom pair.
#include <span>
#include <string>
#include <vector>

#include "conformers/conformers.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// ValueError carrying the message, caused by a ValueError with the same text.
PyObject* raise_bounds_failure(const std::string& message) {
  Ref cause = Ref::steal(PyObject_CallFunction(PyExc_ValueError, "s#", message.data(),
                                               static_cast<Py_ssize_t>(message.size())));
  Ref error = Ref::steal(PyObject_CallFunction(PyExc_ValueError, "s#", message.data(),
                                               static_cast<Py_ssize_t>(message.size())));
  if (!cause || !error) return nullptr;
  PyException_SetCause(error.get(), cause.release());
  PyErr_SetObject(PyExc_ValueError, error.get());
  return nullptr;
}

PyObject* dg_bounds_matrix(PyObject* self, PyObject*) {
  std::vector<std::vector<double>> rows;
  {
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    // A Ctrl-C stops a large molecule's smoothing and raises KeyboardInterrupt.
    const InterruptWatch watch;
    auto bounds = conformers::compute_dg_bounds_matrix(molecule_value(self).topology());
    if (watch.interrupted()) return nullptr;
    if (!bounds) return raise_bounds_failure(bounds.error().message());
    rows = std::move(*bounds);
  }
  const std::size_t n = rows.size();
  std::vector<double> values;
  values.reserve(n * n);
  for (const auto& row : rows) {
    if (row.size() != n) return raise_bounds_failure("bounds matrix is not square");
    values.insert(values.end(), row.begin(), row.end());
  }
  return new_float64_array(n, n, values).release();
}

const PyMethodDef kBoundsMatrixMethods[] = {
    {"dg_bounds_matrix", TARVEX_NOARGS(dg_bounds_matrix),
     "dg_bounds_matrix($self)\n--\n\nReturn the atom-pair lower/upper bounds matrix used by "
     "distance-geometry embedding."},
};

}  // namespace

std::span<const PyMethodDef> molecule_bounds_matrix_methods() { return kBoundsMatrixMethods; }

}  // namespace tarvex::py

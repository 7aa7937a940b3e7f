// Atom-by-atom distance matrices from Python: the result class DenseMatrix,
// the parameter classes DistanceMatrixParams and DistanceMatrix3dParams, and
// the Molecule methods that return the graph distance matrix and the
// Euclidean distance matrix of one stored 3D conformer. They only read the
// molecule; a failure raises MatrixError.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/graph/distance_matrix.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/distance_matrix_methods.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// Starts with a blank line because it is appended directly to the summary sentence of both
// parameter classes.
constexpr const char* kMatrixParamsClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";
constexpr const char* kAtomWeightsDoc =
    "Whether atomic weights contribute to the distance-matrix diagonal.";

// ---- DenseMatrix ---------------------------------------------------------------------------

const core::DenseMatrix& dense_matrix(PyObject* self) {
  return instance_value<core::DenseMatrix>(self);
}

// This and the other DenseMatrix readers take no borrow: the class is declared immutable below,
// and none of its methods changes the stored matrix.
PyObject* dense_matrix_dimension(PyObject* self, PyObject*) {
  return to_python(dense_matrix(self).dimension).release();
}

// Builds a fresh flat list on each call, so changing the list in Python leaves the matrix as it
// was. For dimension 3, the entry for row 1 and column 2 is at position 5.
PyObject* dense_matrix_values(PyObject* self, PyObject*) {
  const auto& values = dense_matrix(self).values;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* number = PyFloat_FromDouble(values[i]);
    // The exception is already set by CPython; the Ref frees the partly filled list together with
    // the numbers placed so far.
    if (number == nullptr) return nullptr;
    // Hands the reference to `number` over to the list, so it must not be released here as well.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), number);
  }
  return list.release();
}

// None outside the matrix; the flat index is checked against the stored
// values too, so a product that wraps cannot read past them.
PyObject* dense_matrix_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"row", "column"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"DenseMatrix.get", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto row = to_u64(given[0]);
  if (!row) {
    note_argument("row");
    return nullptr;
  }
  const auto column = to_u64(given[1]);
  if (!column) {
    note_argument("column");
    return nullptr;
  }
  const core::DenseMatrix& matrix = dense_matrix(self);
  // Row and column are each checked before they are combined. Without the column check, (0, 3) in
  // a matrix of dimension 3 would give index 3, which is the first value of row 1, instead of
  // None.
  if (*row >= matrix.dimension || *column >= matrix.dimension) Py_RETURN_NONE;
  // Row-major order, matching what values() returns: for dimension 3, row 2 and column 1 give 2 *
  // 3 + 1 = 7.
  const std::uint64_t index = *row * matrix.dimension + *column;
  if (index >= matrix.values.size()) Py_RETURN_NONE;
  return PyFloat_FromDouble(matrix.values[static_cast<std::size_t>(index)]);
}

// The closing null entry is needed here because the class description receives this table as a
// plain pointer without a length, unlike kDistanceMatrixMethods below, which is returned as a
// span.
PyMethodDef kDenseMatrixMethods[] = {
    {"dimension", TARVEX_NOARGS(dense_matrix_dimension),
     "dimension($self)\n--\n\nReturn the number of rows and columns in this square matrix."},
    {"values", TARVEX_NOARGS(dense_matrix_values),
     "values($self)\n--\n\nReturn flattened matrix values in row-major order."},
    {"get", TARVEX_FASTCALL(dense_matrix_get),
     "get($self, row, column)\n--\n\nReturn the value at the supplied row and column indices."},
    {nullptr, nullptr, 0, nullptr},
};

// The lambda runs once, when this constant is initialised; it exists so that `declared` can be
// filled in before it is passed to the description. The immutable instance kind is what lets the
// readers above work without a borrow.
const ClassDescription kDenseMatrix = [] {
  ClassItems declared;
  declared.methods = kDenseMatrixMethods;
  return ClassDescription{"DenseMatrix",
                          "tarvex",
                          "Square dense numeric matrix with atom-indexed rows and columns; values "
                          "retain the algorithm-defined order.",
                          instance_layout<core::DenseMatrix, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- parameter classes ---------------------------------------------------------------------

struct DistanceMatrixSpec {
  using Record = core::DistanceMatrixParams;
  // The static objects are initialised in the order written, on the first call: the fields and the
  // text must exist before the declaration that refers to them.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        flag_field<R, &R::use_bond_order>(
            "use_bond_order", "Whether bond-order weights are included in the calculation."),
        flag_field<R, &R::use_atom_weights>("use_atom_weights", kAtomWeightsDoc),
    };
    // Has to be static: the declaration is given the pointer from c_str(), which would dangle if
    // the string were a local that ended with the function.
    static const std::string doc =
        std::string("DistanceMatrixParams(*, use_bond_order=False, use_atom_weights=False)\n--\n\n"
                    "Writable configuration for graph distance-matrix weights.") +
        kMatrixParamsClosing;
    static const ParameterClass<R> declaration{"DistanceMatrixParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using DistanceMatrixBinding = ParameterClassBinding<DistanceMatrixSpec>;


// Same build-up as DistanceMatrixSpec, but the record selects a conformer by id and has no
// bond-order flag. The diagonal option shares its wording with the graph version through
// kAtomWeightsDoc.
struct DistanceMatrix3dSpec {
  using Record = core::DistanceMatrix3dParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        optional_u64_field<R, &R::conformer_id>(
         "conformer_id",
         "Stored 3D conformer identifier used by this operation; not its position in the "
         "conformer list."),
        flag_field<R, &R::use_atom_weights>("use_atom_weights", kAtomWeightsDoc),
    };
    static const std::string doc =
        std::string("DistanceMatrix3dParams(*, conformer_id=None, use_atom_weights=False)\n--\n\n"
                    "Writable configuration for 3D distance-matrix conformer selection.") +
        kMatrixParamsClosing;
    static const ParameterClass<R> declaration{"DistanceMatrix3dParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using DistanceMatrix3dBinding = ParameterClassBinding<DistanceMatrix3dSpec>;

// ---- Molecule methods ----------------------------------------------------------------------

PyObject* matrix_result(std::expected<core::DenseMatrix, errors::MatrixError> matrix) {
  // The single exit for both kinds of matrix: an error becomes the Python exception, and a success
  // is moved into a new DenseMatrix object, so the values aren't copied on the way in.
  if (!matrix) {
    raise_library_error(matrix.error());
    return nullptr;
  }
  return create_object(dense_matrix_cell(), std::move(*matrix)).release();
}

// Expects params that have already been read. The borrow is held while the matrix is computed,
// because the topology is passed by reference straight from the molecule.
PyObject* graph_matrix(PyObject* self, const core::DistanceMatrixParams& params) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return matrix_result(core::topological_distance_matrix(molecule_value(self).topology(), params));
}

PyObject* conformer_matrix(PyObject* self, const core::DistanceMatrix3dParams& params) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const ops::Molecule& molecule = molecule_value(self);
  // Passes the atoms and the complete conformer list; which conformer is used is decided inside
  // the call from params, so no lookup by id happens here.
  return matrix_result(core::conformer_distance_matrix(
      molecule.topology().atoms, molecule.coordinates().conformers_3d, params));
}

// The empty braces create a default record, so this gives the same result as calling the
// `_with_params` form with an untouched DistanceMatrixParams.
PyObject* distance_matrix(PyObject* self, PyObject*) { return graph_matrix(self, {}); }

PyObject* distance_matrix_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  // One argument is accepted and one is required, so `given` can't be null once binding has
  // succeeded.
  if (!bind_arguments({"Molecule.distance_matrix_with_params", kNames, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  // The params are read before graph_matrix takes the borrow, so a wrong object is reported
  // without the molecule being borrowed at all. The 3D form below keeps the same order.
  const auto params = DistanceMatrixBinding::read_argument(given, "params");
  if (!params) return nullptr;
  return graph_matrix(self, *params);
}

// Uses a default record, which leaves conformer_id unset instead of naming an id.
PyObject* distance_matrix_3d(PyObject* self, PyObject*) { return conformer_matrix(self, {}); }

PyObject* distance_matrix_3d_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Molecule.distance_matrix_3d_with_params", kNames, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  const auto params = DistanceMatrix3dBinding::read_argument(given, "params");
  if (!params) return nullptr;
  return conformer_matrix(self, *params);
}

// Kept as a macro because the table joins it to the signature by literal concatenation, which a
// constexpr pointer such as kAtomWeightsDoc doesn't allow.
#define GRAPH_MATRIX_DOC \
  "Return the atom-ordered graph-distance matrix using the selected bond/atom weight options."
#define CONFORMER_MATRIX_DOC                                                                  \
  "Return the atom-ordered Euclidean distance matrix for the selected stored 3D conformer, " \
  "in angstroms."

const PyMethodDef kDistanceMatrixMethods[] = {
    {"distance_matrix", TARVEX_NOARGS(distance_matrix),
     "distance_matrix($self)\n--\n\n" GRAPH_MATRIX_DOC},
    {"distance_matrix_with_params", TARVEX_FASTCALL(distance_matrix_with_params),
     "distance_matrix_with_params($self, params)\n--\n\n" GRAPH_MATRIX_DOC
     " Uses the supplied configuration object."},
    {"distance_matrix_3d", TARVEX_NOARGS(distance_matrix_3d),
     "distance_matrix_3d($self)\n--\n\n" CONFORMER_MATRIX_DOC},
    {"distance_matrix_3d_with_params", TARVEX_FASTCALL(distance_matrix_3d_with_params),
     "distance_matrix_3d_with_params($self, params)\n--\n\n" CONFORMER_MATRIX_DOC
     " Uses the supplied configuration object."},
};

}  // namespace

// The cell is created on the first call and shared by every later one, so all DenseMatrix results
// have the same Python type. matrix_result above relies on the declaration in the header to call
// it before this definition.
ClassTypeCell& dense_matrix_cell() {
  static ClassTypeCell cell(kDenseMatrix);
  return cell;
}
ClassTypeCell& distance_matrix_params_cell() { return DistanceMatrixBinding::cell(); }
ClassTypeCell& distance_matrix_3d_params_cell() { return DistanceMatrix3dBinding::cell(); }

std::span<const PyMethodDef> molecule_distance_matrix_methods() { return kDistanceMatrixMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef GRAPH_MATRIX_DOC
#undef CONFORMER_MATRIX_DOC

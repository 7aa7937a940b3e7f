// The molecular hash methods of Molecule: `molecular_hash` (atoms in legacy
// CIP rank order) and `molecular_hash_with_ranks` (the caller's ranks). Both
// read the molecule under a shared borrow and return the unsigned 64-bit
// hash as an int; failures are raised as MoleculeHashError.
#include "python/src/exceptions/exceptions.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// Both methods end here. On failure the Python exception is set and null returned; on success
// release() hands the new int's reference to the interpreter.
PyObject* hash_result(std::expected<std::uint64_t, fp::MolecularHashError> hash) {
  if (!hash) {
    raise_library_error(hash.error());
    return nullptr;
  }
  return to_python(*hash).release();
}

PyObject* molecular_hash(PyObject* self, PyObject*) {
  // The borrow lasts until the function returns, so it covers both the hash and the conversion of
  // its result.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return hash_result(fp::molecular_hash(molecule_value(self)));
}

PyObject* molecular_hash_with_ranks(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  static const char* const kNames[] = {"ranks"};
  PyObject* given[1] = {};
  if (!bind_arguments({"Molecule.molecular_hash_with_ranks", kNames, 1, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  // Taken before the ranks are converted, so when both steps would fail the borrow error is the
  // one raised.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto ranks = to_u32_list(given[0]);
  if (!ranks) {
    note_argument("ranks");
    return nullptr;
  }
  // The list length is not compared with the atom count in this function; a refusal by the library
  // comes back as an error value, which hash_result raises.
  return hash_result(fp::molecular_hash_with_ranks(molecule_value(self), *ranks));
}

// No null entry closes this table, because it is handed out as a span that carries its own length.
// The array has static storage, so that span stays valid after molecule_hash_methods returns.
const PyMethodDef kMoleculeHashMethods[] = {
    {"molecular_hash", TARVEX_NOARGS(molecular_hash),
     "molecular_hash($self)\n--\n\nCompute the native 64-bit molecular hash with the atoms in "
     "legacy CIP rank order. The molecule must already carry a prepared valence assignment; "
     "ring information absent from its cached state stays absent (rings are not perceived for "
     "the hash)."},
    {"molecular_hash_with_ranks", TARVEX_FASTCALL(molecular_hash_with_ranks),
     "molecular_hash_with_ranks($self, ranks)\n--\n\nCompute the same native hash with exactly "
     "one supplied rank per atom."},
};

}  // namespace

std::span<const PyMethodDef> molecule_hash_methods() { return kMoleculeHashMethods; }

}  // namespace tarvex::py

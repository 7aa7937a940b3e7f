// The Morgan fingerprint methods of Molecule: each reads the molecule under a
// shared borrow, computes one fingerprint with the default settings and
// wraps the value in a new object; a failure is raised as MorganReadError.
#include "exceptions/exceptions.hpp"
#include "fingerprints/fingerprint_classes.hpp"
#include "fingerprints/morgan.hpp"
#include "machinery/python_helpers.hpp"
#include "molecule/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

template <auto Compute, auto Wrap>
PyObject* morgan_plain(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const fp::MorganFingerprintParams defaults;
  auto result = Compute(molecule_value(self), defaults, nullptr);
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  return Wrap(std::move(*result)).release();
}

#define TARVEX_MORGAN_DOC(name, what)                                                       \
  name "($self)\n--\n\nCompute morgan " what " for this molecule without changing its graph " \
       "or coordinates."

const PyMethodDef kMethods[] = {
    {"fingerprint_morgan", &morgan_plain<&fp::compute_morgan_fingerprint, &fingerprint_object>,
     METH_NOARGS, TARVEX_MORGAN_DOC("fingerprint_morgan", "fixed-width bit fingerprints")},
    {"fingerprint_morgan_sparse",
     &morgan_plain<&fp::compute_morgan_sparse_fingerprint, &sparse_bit_fingerprint_object>,
     METH_NOARGS, TARVEX_MORGAN_DOC("fingerprint_morgan_sparse", "sparse feature bits")},
    {"fingerprint_morgan_count",
     &morgan_plain<&fp::compute_morgan_counts, &sparse_count_fingerprint32_object>, METH_NOARGS,
     TARVEX_MORGAN_DOC("fingerprint_morgan_count", "folded feature counts")},
    {"fingerprint_morgan_sparse_count",
     &morgan_plain<&fp::compute_morgan_sparse_counts, &sparse_count_fingerprint_object>,
     METH_NOARGS, TARVEX_MORGAN_DOC("fingerprint_morgan_sparse_count", "sparse feature counts")},
};

#undef TARVEX_MORGAN_DOC

}  // namespace

std::span<const PyMethodDef> molecule_fingerprint_methods() { return kMethods; }

}  // namespace tarvex::py

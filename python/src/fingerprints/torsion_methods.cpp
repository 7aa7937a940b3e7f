// The topological-torsion methods of Molecule: the plain forms with the
// default settings and their _with_params twins, the forms through a shared
// TopologicalTorsionFingerprintGenerator, the legacy hashed forms and the
// raw torsion ids. Failures are raised as TopologicalTorsionReadError.
#include "python/src/fingerprints/param_method_frame.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;
using TTParams = fp::TopologicalTorsionFingerprintParams;
using LegacyParams = fp::LegacyTopologicalTorsionParams;

// ---- through a shared generator ----

template <auto Compute, auto Wrap, const char* Function>
PyObject* with_generator(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  // The slots follow this order. The generator is the one required argument and may be positional;
  // params and output are optional and keyword-only, as the `*` in the documented signature says.
  static const char* const kNames[] = {"generator", "params", "output"};
  PyObject* given[3] = {};
  if (!bind_arguments({Function, kNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  // This check has to precede torsion_generator_state(given[0]) below, which reads the instance
  // without testing its class. The returned pointer is needed only for the null test.
  if (downcast_argument(given[0], torsion_generator_cell(), "generator") == nullptr) {
    return nullptr;
  }
  // Keeps the molecule from being changed through Python while Compute reads it; the borrow lasts
  // until the function returns. The generator needs no borrow, since its settings sit behind their
  // own lock.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // A named local, not a temporary, because `call` points at it until Compute has returned.
  const fp::TopologicalTorsionCallParams defaults{};
  const fp::TopologicalTorsionCallParams* call = &defaults;
  // Declared outside the `if` so that the borrow outlives that block. `call` will point into the
  // Python record, and the record must not change before Compute is done with it.
  std::optional<SharedBorrow> params_borrow;
  // Omitted and None mean the same thing, the default per-call options. These options are separate
  // from the generator's own settings, which come in through the generator argument.
  if (given[1] != nullptr && given[1] != Py_None) {
    call = extract_params_argument<fp::TopologicalTorsionCallParams>(
        given[1], torsion_call_params_cell(), "params", params_borrow);
    // Null means the argument was refused and the Python error is already set; falling back to the
    // defaults here would hide a wrong argument.
    if (call == nullptr) return nullptr;
  }
  // The output record is written to, so its borrow is exclusive where those on the molecule and
  // params are shared.
  std::optional<ExclusiveBorrow> output_borrow;
  fp::FingerprintAdditionalOutput* output = nullptr;
  // Called even when the argument was omitted: unlike params, the absent case is left to the
  // helper. `output` starts as null, and Compute takes it as a pointer so that it can be absent.
  if (!extract_additional_output_argument(given[2], "output", output_borrow, output)) {
    return nullptr;
  }
  // The settings are not copied out here; the handle itself is passed, so this call works with
  // whatever the generator's views have stored by now.
  auto result = Compute(molecule_value(self), torsion_generator_state(given[0]), *call, output);
  // Compute has finished writing, so the output record is given back before wrap_result creates
  // Python objects. Code that runs during that step can then use the record without meeting a
  // borrow conflict. The molecule and params borrows stay until the return.
  output_borrow.reset();
  // The whole result is handed over, errors included, which is why there is no failure test
  // between Compute and this line. Wrap turns a successful value into the Python class that
  // belongs to Compute, so the two template arguments must be chosen as a pair.
  return wrap_result(std::move(result), Wrap);
}

// ---- torsion ids ----

PyObject* ids_of(PyObject* self, std::uint32_t torsion_atom_count) {
  // The caller must already hold a borrow on `self`, as both callers below do; this function reads
  // the molecule without taking one.
  auto ids = fp::compute_topological_torsion_ids(molecule_value(self), torsion_atom_count);
  if (!ids) {
    // This error is passed on as it is, without the FingerprintCallError wrapping that the
    // generator's own failures get.
    raise_library_error(ids.error());
    return nullptr;
  }
  // Identifiers are returned as a list of 64-bit values, neither folded to a fingerprint size nor
  // merged into counts at this level.
  return u64_list_object(*ids).release();
}

PyObject* torsion_ids(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The plain form uses paths of four atoms, that is three bonds, and gives the same result as
  // `topological_torsion_ids_with_params(4)`. In an unbranched chain of five atoms, for example,
  // two paths have that length: atoms 1 to 4 and atoms 2 to 5.
  return ids_of(self, 4);
}

PyObject* torsion_ids_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"torsion_atom_count"};
  PyObject* given[1] = {};
  // Takes exactly one argument, a plain number and not a parameter record, so there is no second
  // object to borrow.
  if (!bind_arguments({"Molecule.topological_torsion_ids_with_params", kNames, 1, 1}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // Taken before the number is converted, so a borrow conflict on the molecule is reported ahead
  // of a bad argument.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The value has to fit an unsigned 32-bit integer, so -1 or 4294967296 cannot be represented. A
  // number that fits but makes no sense as a path length, such as 0, is not tested here and goes
  // on to the engine.
  auto count = to_u32(given[0]);
  if (!count) {
    // Adds the argument's name to the error that the failed conversion left pending, so it must
    // run before anything else touches that error.
    note_argument("torsion_atom_count");
    return nullptr;
  }
  return ids_of(self, *count);
}

// ---- the table ----

#define TARVEX_NAME(id, text) constexpr char id[] = "Molecule." text;
// These names reach bind_arguments as template arguments, which have to be named arrays because a
// string literal is not allowed there. The plain forms bind no arguments and so have no entry.
// Each text is typed separately from the method name in the table below, so renaming a method
// means changing both.
TARVEX_NAME(kTorsionBitParams, "fingerprint_topological_torsion_with_params")
TARVEX_NAME(kTorsionSparseParams, "fingerprint_topological_torsion_sparse_with_params")
TARVEX_NAME(kTorsionCountParams, "fingerprint_topological_torsion_count_with_params")
TARVEX_NAME(kTorsionSparseCountParams, "fingerprint_topological_torsion_sparse_count_with_params")
TARVEX_NAME(kBitGenerator, "fingerprint_topological_torsion_with_generator")
TARVEX_NAME(kSparseGenerator, "fingerprint_topological_torsion_sparse_with_generator")
TARVEX_NAME(kCountGenerator, "fingerprint_topological_torsion_count_with_generator")
TARVEX_NAME(kSparseCountGenerator, "fingerprint_topological_torsion_sparse_count_with_generator")
TARVEX_NAME(kLegacyParams, "fingerprint_topological_torsion_legacy_with_params")
TARVEX_NAME(kCountLegacyParams, "fingerprint_topological_torsion_count_legacy_with_params")
TARVEX_NAME(kSparseCountLegacyParams,
            "fingerprint_topological_torsion_sparse_count_legacy_with_params")
#undef TARVEX_NAME

#define TARVEX_TT_DOC(signature, what, tail)                                        \
  signature "\n--\n\nCompute topological torsion " what " for this molecule without " \
            "changing its graph or coordinates" tail "."
#define TARVEX_PLAIN(name, what) TARVEX_TT_DOC(name "($self)", what, "")
#define TARVEX_PARAMS(name, what) \
  TARVEX_TT_DOC(name "($self, params, additional_output)", what, "")
#define TARVEX_GENERATOR(name, what)                                         \
  TARVEX_TT_DOC(name "($self, generator, *, params=None, output=None)", what, \
                " using the supplied generator and per-call options")
#define TARVEX_LEGACY(signature, what) \
  TARVEX_TT_DOC(signature, what, " using the torsion-vector entry point")

const PyMethodDef kTorsionMoleculeMethods[] = {
    {"fingerprint_topological_torsion",
     TARVEX_NOARGS(plain_method<TTParams, &fp::compute_topological_torsion_fingerprint, &fingerprint_object>),
     TARVEX_PLAIN("fingerprint_topological_torsion", "fixed-width bit fingerprints")},
    {"fingerprint_topological_torsion_with_params",
     TARVEX_FASTCALL((with_params_method<TTParams, &torsion_fingerprint_params_cell,
                                         &fp::compute_topological_torsion_fingerprint,
                                         &fingerprint_object, kTorsionBitParams>)),
     TARVEX_PARAMS("fingerprint_topological_torsion_with_params", "fixed-width bit fingerprints")},
    {"fingerprint_topological_torsion_sparse",
     TARVEX_NOARGS(plain_method<TTParams, &fp::compute_tt_sparse_fingerprint, &sparse_bit_fingerprint_object>), TARVEX_PLAIN("fingerprint_topological_torsion_sparse", "sparse feature bits")},
    {"fingerprint_topological_torsion_sparse_with_params",
     TARVEX_FASTCALL((with_params_method<TTParams, &torsion_fingerprint_params_cell,
                                         &fp::compute_tt_sparse_fingerprint,
                                         &sparse_bit_fingerprint_object, kTorsionSparseParams>)),
     TARVEX_PARAMS("fingerprint_topological_torsion_sparse_with_params", "sparse feature bits")},
    {"fingerprint_topological_torsion_count",
     TARVEX_NOARGS(plain_method<TTParams, &fp::compute_tt_counts, &sparse_count_fingerprint32_object>), TARVEX_PLAIN("fingerprint_topological_torsion_count", "folded feature counts")},
    {"fingerprint_topological_torsion_count_with_params",
     TARVEX_FASTCALL((with_params_method<TTParams, &torsion_fingerprint_params_cell,
                                         &fp::compute_tt_counts,
                                         &sparse_count_fingerprint32_object, kTorsionCountParams>)),
     TARVEX_PARAMS("fingerprint_topological_torsion_count_with_params", "folded feature counts")},
    {"fingerprint_topological_torsion_sparse_count",
     TARVEX_NOARGS(plain_method<TTParams, &fp::compute_tt_sparse_counts, &sparse_count_fingerprint_object>),
     TARVEX_PLAIN("fingerprint_topological_torsion_sparse_count", "sparse feature counts")},
    {"fingerprint_topological_torsion_sparse_count_with_params",
     TARVEX_FASTCALL((with_params_method<TTParams, &torsion_fingerprint_params_cell,
                                         &fp::compute_tt_sparse_counts,
                                         &sparse_count_fingerprint_object,
                                         kTorsionSparseCountParams>)),
     TARVEX_PARAMS("fingerprint_topological_torsion_sparse_count_with_params",
                   "sparse feature counts")},
    {"fingerprint_topological_torsion_with_generator",
     TARVEX_FASTCALL((with_generator<&fp::fingerprint_topological_torsion_with_generator,
                                     &fingerprint_object, kBitGenerator>)),
     TARVEX_GENERATOR("fingerprint_topological_torsion_with_generator",
                      "fixed-width bit fingerprints")},
    {"fingerprint_topological_torsion_sparse_with_generator",
     TARVEX_FASTCALL((with_generator<&fp::fingerprint_topological_torsion_sparse_with_generator,
                                     &sparse_bit_fingerprint_object, kSparseGenerator>)),
     TARVEX_GENERATOR("fingerprint_topological_torsion_sparse_with_generator",
                      "sparse feature bits")},
    {"fingerprint_topological_torsion_count_with_generator",
     TARVEX_FASTCALL((with_generator<&fp::fingerprint_topological_torsion_count_with_generator,
                                     &sparse_count_fingerprint32_object, kCountGenerator>)),
     TARVEX_GENERATOR("fingerprint_topological_torsion_count_with_generator",
                      "folded feature counts")},
    {"fingerprint_topological_torsion_sparse_count_with_generator",
     TARVEX_FASTCALL(
         (with_generator<&fp::fingerprint_topological_torsion_sparse_count_with_generator,
                         &sparse_count_fingerprint_object, kSparseCountGenerator>)),
     TARVEX_GENERATOR("fingerprint_topological_torsion_sparse_count_with_generator",
                      "sparse feature counts")},
    {"fingerprint_topological_torsion_legacy",
     TARVEX_NOARGS(plain_method<LegacyParams, &fp::legacy_tt_fingerprint, &fingerprint_object>),
     TARVEX_LEGACY("fingerprint_topological_torsion_legacy($self)",
                   "fixed-width bit fingerprints")},
    {"fingerprint_topological_torsion_legacy_with_params",
     TARVEX_FASTCALL((params_only_method<LegacyParams, &legacy_torsion_params_cell,
                                         &fp::legacy_tt_fingerprint, &fingerprint_object,
                                         kLegacyParams>)),
     TARVEX_LEGACY("fingerprint_topological_torsion_legacy_with_params($self, params)",
                   "fixed-width bit fingerprints")},
    {"fingerprint_topological_torsion_count_legacy",
     TARVEX_NOARGS(plain_method<LegacyParams, &fp::legacy_tt_counts, &sparse_count_fingerprint_object>),
     TARVEX_LEGACY("fingerprint_topological_torsion_count_legacy($self)", "folded feature counts")},
    {"fingerprint_topological_torsion_count_legacy_with_params",
     TARVEX_FASTCALL((params_only_method<LegacyParams, &legacy_torsion_params_cell,
                                         &fp::legacy_tt_counts, &sparse_count_fingerprint_object,
                                         kCountLegacyParams>)),
     TARVEX_LEGACY("fingerprint_topological_torsion_count_legacy_with_params($self, params)",
                   "folded feature counts")},
    {"fingerprint_topological_torsion_sparse_count_legacy",
     TARVEX_NOARGS(plain_method<LegacyParams, &fp::legacy_tt_sparse_counts, &sparse_count_fingerprint_object>),
     TARVEX_LEGACY("fingerprint_topological_torsion_sparse_count_legacy($self)",
                   "sparse feature counts")},
    {"fingerprint_topological_torsion_sparse_count_legacy_with_params",
     TARVEX_FASTCALL((params_only_method<LegacyParams, &legacy_torsion_params_cell,
                                         &fp::legacy_tt_sparse_counts,
                                         &sparse_count_fingerprint_object,
                                         kSparseCountLegacyParams>)),
     TARVEX_LEGACY("fingerprint_topological_torsion_sparse_count_legacy_with_params($self, "
                   "params)",
                   "sparse feature counts")},
    {"topological_torsion_ids", TARVEX_NOARGS(torsion_ids),
     "topological_torsion_ids($self)\n--\n\nReturn feature identifiers for the enumerated "
     "topological torsion paths using the supplied atom-count/options."},
    {"topological_torsion_ids_with_params", TARVEX_FASTCALL(torsion_ids_with_params),
     "topological_torsion_ids_with_params($self, torsion_atom_count)\n--\n\nReturn feature "
     "identifiers for the enumerated topological torsion paths using the supplied "
     "atom-count/options. Uses the supplied configuration object."},
};

#undef TARVEX_TT_DOC
#undef TARVEX_PLAIN
#undef TARVEX_PARAMS
#undef TARVEX_GENERATOR
#undef TARVEX_LEGACY

}  // namespace

// The array has no closing null entry, unlike the tables in torsion_generator.cpp: the span
// carries the length, and a new row is picked up without further change. Code that hands these
// entries to CPython as an array must add the terminator itself. The array has static storage, so
// the span stays valid while the module is loaded. When adding a row, match the wrapper to the
// result: the current count methods use sparse_count_fingerprint32_object, while the legacy count
// methods use sparse_count_fingerprint_object.
std::span<const PyMethodDef> molecule_torsion_methods() { return kTorsionMoleculeMethods; }

}  // namespace tarvex::py

// The atom-pair methods of Molecule: the plain forms with the default
// settings and their _with_params twins (failures raised as
// AtomPairReadError), and with_atom_pair_atom_code, a molecule operation
// that returns one atom's code with the molecule it was computed on.
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/param_method_frame.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "ops/ops.hpp"
#include "ops/contract.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;
using APParams = fp::AtomPairFingerprintParams;

// Returns the code together with the molecule that run_operation hands back. The callback's
// success type is void, so the code leaves it through the captured local `code`, which holds a
// computed value only when `result` holds a molecule.
PyObject* with_atom_pair_atom_code(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id", "branch_subtract", "include_chirality",
                                       "use_legacy_stereo_perception"};
  // Omitted optional arguments stay null here, and the null tests further down leave the matching
  // option at its default. Only atom_id is required, so given[0] is read without such a test.
  PyObject* given[4] = {};
  if (!bind_arguments({"Molecule.with_atom_pair_atom_code", kNames, 4, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  // Taken before any argument is converted and held until return, so the shared borrow covers the
  // conversions as well as the whole operation that reads the molecule.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto atom = to_u64(given[0]);
  if (!atom) {
    note_argument("atom_id");
    return nullptr;
  }
  // The defaults for omitted arguments come from this struct's own initial values. The signature
  // text in the method table spells them out a second time, so a change to one has to be made in
  // the other too.
  fp::AtomCodeOptions options;
  if (given[1] != nullptr) {
    auto subtract = to_u32(given[1]);
    if (!subtract) {
      note_argument("branch_subtract");
      return nullptr;
    }
    options.branch_subtract = *subtract;
  }
  // The two arrays run in parallel and are offset by two from the argument slots: i = 0 pairs
  // given[2] with include_chirality, and i = 1 pairs given[3] with use_legacy_stereo_perception. A
  // new flag needs an entry at the same position in both arrays and in kNames, and a higher loop
  // bound.
  const char* const flag_names[] = {"include_chirality", "use_legacy_stereo_perception"};
  bool* const flags[] = {&options.include_chirality, &options.use_legacy_stereo_perception};
  for (int i = 0; i < 2; ++i) {
    if (given[2 + i] == nullptr) continue;
    auto flag = to_flag(given[2 + i]);
    if (!flag) {
      note_argument(flag_names[i]);
      return nullptr;
    }
    *flags[i] = *flag;
  }
  std::uint32_t code = 0;
  // The callback captures by reference, so `atom`, `options` and `code` have to outlive the call,
  // which they do as locals of this function.
  auto result = ops::run_operation(
      molecule_value(self), ops::require_operation_spec("with_atom_pair_atom_code"),
      [&](ops::OperationContext& context) -> std::expected<void, ops::OperationError> {
        const ops::Molecule& source = context.source();
        // Stays empty unless the cached valences are marked valid, are present and reach this
        // atom. The size test keeps an atom_id past the end from indexing the vector; such an id
        // still goes on to atom_pair_atom_code, just without a valence.
        std::optional<std::int8_t> valence;
        const ops::DerivedCache& derived = source.derived();
        // The validity bit is tested as well as the pointer, because a cache object being there
        // does not by itself mark its contents as current.
        if ((derived.validity & ops::derived::valence) != 0 && derived.valence_cache &&
            *atom < derived.valence_cache->explicit_valence.size()) {
          // Keeps the low byte and reads it as a signed value: 4 stays 4, while 255 becomes -1.
          valence = static_cast<std::int8_t>(derived.valence_cache->explicit_valence[*atom] & 0xffu);
        }
        // The code reads the labels the molecule already carries, so the
        // blocks stay the source's own and nothing is staged.
        fp::AtomCodeState state{&source.topology(), &source.properties(), nullptr, nullptr};
        // A failure is wrapped as an AtomCode operation error, so it leaves through the same
        // raise_operation_error path as failures of the operation itself.
        auto computed = fp::atom_pair_atom_code(state, *atom, valence, options);
        if (!computed) return std::unexpected(ops::OperationError::AtomCode{computed.error()});
        code = *computed;
        return {};
      });
  if (!result) return raise_operation_error(result.error());
  return atom_pair_atom_code_result_object(std::move(*result), code).release();
}

// with_params_method takes the printed method name as a template argument, and a string literal
// cannot be one. A named constexpr array with static storage can, so each name gets its own array;
// kBitParams, for instance, holds "Molecule.fingerprint_atom_pair_with_params". The same names
// stand again in the table rows without the class prefix, and the two spellings have to agree for
// messages to name the method called.
#define TARVEX_NAME(id, text) constexpr char id[] = "Molecule." text;
TARVEX_NAME(kBitParams, "fingerprint_atom_pair_with_params")
TARVEX_NAME(kSparseParams, "fingerprint_atom_pair_sparse_with_params")
TARVEX_NAME(kCountParams, "fingerprint_atom_pair_count_with_params")
TARVEX_NAME(kSparseCountParams, "fingerprint_atom_pair_sparse_count_with_params")
#undef TARVEX_NAME

#define TARVEX_AP_DOC(signature, what)                                                 \
  signature "\n--\n\nCompute atom pair " what " for this molecule without changing its " \
            "graph or coordinates."
#define TARVEX_PLAIN(name, what) TARVEX_AP_DOC(name "($self)", what)
#define TARVEX_PARAMS(name, what) TARVEX_AP_DOC(name "($self, params, additional_output)", what)

const PyMethodDef kAtomPairMoleculeMethods[] = {
    {"fingerprint_atom_pair",
     TARVEX_NOARGS(plain_method<APParams, &fp::compute_atom_pair_fingerprint, &fingerprint_object>),
     TARVEX_PLAIN("fingerprint_atom_pair", "fixed-width bit fingerprints")},
    {"fingerprint_atom_pair_with_params",
     TARVEX_FASTCALL((with_params_method<APParams, &atom_pair_fingerprint_params_cell,
                                         &fp::compute_atom_pair_fingerprint, &fingerprint_object,
                                         kBitParams>)),
     TARVEX_PARAMS("fingerprint_atom_pair_with_params", "fixed-width bit fingerprints")},
    {"fingerprint_atom_pair_sparse",
     TARVEX_NOARGS(plain_method<APParams, &fp::compute_atom_pair_sparse_fingerprint,
                   &sparse_bit_fingerprint_object>), TARVEX_PLAIN("fingerprint_atom_pair_sparse", "sparse feature bits")},
    {"fingerprint_atom_pair_sparse_with_params",
     TARVEX_FASTCALL((with_params_method<APParams, &atom_pair_fingerprint_params_cell,
                                         &fp::compute_atom_pair_sparse_fingerprint,
                                         &sparse_bit_fingerprint_object, kSparseParams>)),
     TARVEX_PARAMS("fingerprint_atom_pair_sparse_with_params", "sparse feature bits")},
    {"fingerprint_atom_pair_count",
     TARVEX_NOARGS(plain_method<APParams, &fp::compute_atom_pair_counts, &sparse_count_fingerprint32_object>), TARVEX_PLAIN("fingerprint_atom_pair_count", "folded feature counts")},
    {"fingerprint_atom_pair_count_with_params",
     TARVEX_FASTCALL((with_params_method<APParams, &atom_pair_fingerprint_params_cell,
                                         &fp::compute_atom_pair_counts,
                                         &sparse_count_fingerprint32_object, kCountParams>)),
     TARVEX_PARAMS("fingerprint_atom_pair_count_with_params", "folded feature counts")},
    {"fingerprint_atom_pair_sparse_count",
     TARVEX_NOARGS(plain_method<APParams, &fp::compute_atom_pair_sparse_counts,
                   &sparse_count_fingerprint_object>), TARVEX_PLAIN("fingerprint_atom_pair_sparse_count", "sparse feature counts")},
    {"fingerprint_atom_pair_sparse_count_with_params",
     TARVEX_FASTCALL((with_params_method<APParams, &atom_pair_fingerprint_params_cell,
                                         &fp::compute_atom_pair_sparse_counts,
                                         &sparse_count_fingerprint_object, kSparseCountParams>)),
     TARVEX_PARAMS("fingerprint_atom_pair_sparse_count_with_params", "sparse feature counts")},
    {"with_atom_pair_atom_code", TARVEX_FASTCALL(with_atom_pair_atom_code),
     "with_atom_pair_atom_code($self, atom_id, branch_subtract=0, include_chirality=False, "
     "use_legacy_stereo_perception=True)\n--\n\nReturn the atom-pair atom code and associated "
     "molecule result for the requested atom."},
};

#undef TARVEX_AP_DOC
#undef TARVEX_PLAIN
#undef TARVEX_PARAMS

}  // namespace

// The table has no null row at its end, so a consumer has to go by the span's size and not look
// for a terminator. The array has static storage, which keeps the span valid after the return.
std::span<const PyMethodDef> molecule_atom_pair_methods() { return kAtomPairMoleculeMethods; }

}  // namespace tarvex::py

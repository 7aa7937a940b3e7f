// The Morgan fingerprint methods of Molecule, in four result kinds: the plain
// method (the MorganFingerprintParams defaults), its `_with_params` twin (a
// MorganFingerprintParams and an optional collector) and the
// `_with_generator` form (a shared generator, optional MorganCallParams and
// collector). Each reads the molecule under a shared borrow, makes one engine
// call on the calling thread and wraps the value in a new object; a failure
// is raised as MorganReadError.
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// The engine function and the wrapper are template arguments, so each instantiation is an ordinary
// function with the C signature that a method table entry needs.
template <auto Compute, auto Wrap>
PyObject* morgan_plain(PyObject* self, PyObject*) {
  // The borrow lives until the function returns, so it covers the whole engine call that reads the
  // molecule.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The settings are a default-built record and the null third argument means that no collector is
  // filled.
  const fp::MorganFingerprintParams defaults;
  auto result = Compute(molecule_value(self), defaults, nullptr);
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  return Wrap(std::move(*result)).release();
}

// The per-call settings object, read under a shared borrow for the call.
struct ParamsArgument {
  // This is optional because a borrow can be made only once the argument is known to have the
  // right class. It is held as long as the struct lives, so the struct must outlast every use of
  // the record.
  std::optional<SharedBorrow> borrow;
  PyObject* object = nullptr;

  bool take(PyObject* value, ClassTypeCell& cell, const char* argument) {
    // The class test comes before the borrow, which relies on the cell's description.
    // downcast_argument is told the argument name itself, so this path needs no note_argument.
    if (downcast_argument(value, cell, argument) == nullptr) return false;
    borrow.emplace(value, cell.description());
    if (!borrow->ok()) {
      note_argument(argument);
      return false;
    }
    // Set last, so a non-null object means that the class test and the borrow both succeeded; it
    // stays null after a failure or when take was not called.
    object = value;
    return true;
  }
};

template <class Result, auto Wrap>
PyObject* finish(std::expected<Result, fp::FingerprintCallError> result, CollectorArgument& output) {
  // The engine call is already over, since its result is a parameter. Giving the collector back
  // first covers success and failure alike, and happens before the wrapper or the error code
  // creates Python objects.
  output.release();
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  return Wrap(std::move(*result)).release();
}

// Name is a template argument so that binding errors can carry the method's own name. The steps
// run in the order molecule, params, collector, so with several bad arguments the caller sees the
// error of the first.
template <const char* Name, auto Compute, auto Wrap>
PyObject* morgan_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"params", "additional_output"};
  PyObject* given[2] = {};
  // Both arguments are required (2, 2), so neither entry of given is null after this line.
  if (!bind_arguments({Name, kNames, 2, 2}, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  ParamsArgument params;
  if (!params.take(given[0], morgan_fingerprint_params_cell(), "params")) return nullptr;
  CollectorArgument output(given[1], "additional_output");
  if (!output.ok()) return nullptr;
  // The call inside decltype is never evaluated; it only supplies the value type. The engine runs
  // once, in the argument below, while the molecule, params and collector are all still held.
  return finish<typename decltype(Compute(molecule_value(self), {}, nullptr))::value_type, Wrap>(
      Compute(molecule_value(self), parameter_record<fp::MorganFingerprintParams>(params.object),
              output.get()),
      output);
}

template <const char* Name, auto Compute, auto Wrap>
PyObject* morgan_with_generator(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"generator", "params", "output"};
  PyObject* given[3] = {};
  // Three names with the numbers 1, 1: generator is required and may be positional, while params
  // and output are keyword-only and stay null when omitted.
  if (!bind_arguments({Name, kNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // morgan_generator_value below reads the object as a generator, so the class has to be settled
  // first.
  if (downcast_argument(given[0], morgan_generator_cell(), "generator") == nullptr) return nullptr;
  ParamsArgument params;
  // For an omitted or None params the test stops before take, so params.object stays null and the
  // default options are used further down.
  if (given[1] != nullptr && given[1] != Py_None &&
      !params.take(given[1], morgan_call_params_cell(), "params")) {
    return nullptr;
  }
  CollectorArgument output(given[2], "output");
  if (!output.ok()) return nullptr;
  // Built once on first use and const, so all calls of this instantiation can share it, and the
  // reference taken below stays valid.
  static const fp::FingerprintCallParams kNoOptions;
  // With a params object this refers into that object's record without copying it; the borrow held
  // by params keeps it readable until the function returns.
  const fp::FingerprintCallParams& call =
      params.object != nullptr ? parameter_record<fp::FingerprintCallParams>(params.object)
                               : kNoOptions;
  return finish<typename decltype(Compute(molecule_value(self), {}, {}, nullptr))::value_type,
                Wrap>(
      Compute(molecule_value(self), morgan_generator_value(given[0]), call, output.get()), output);
}

// The argument must be a string literal, because the pieces are joined by literal concatenation at
// compile time.
#define TARVEX_MORGAN_SUMMARY(what) \
  "Compute morgan " what " for this molecule without changing its graph or coordinates"

// One use makes three table entries. The suffix "_count" gives fingerprint_morgan_count,
// fingerprint_morgan_count_with_params and fingerprint_morgan_count_with_generator, and the Name
// Count picks kCountWithParams and kCountWithGenerator, which must exist. The doubled parentheses
// keep the commas of the template arguments from splitting the macro argument.
#define TARVEX_MORGAN_KIND(suffix, what, Name, plain, generator_form, Wrap)                     \
  {"fingerprint_morgan" suffix, TARVEX_NOARGS(morgan_plain<&fp::plain, &Wrap>),                  \
   "fingerprint_morgan" suffix "($self)\n--\n\n" TARVEX_MORGAN_SUMMARY(what) "."},              \
      {"fingerprint_morgan" suffix "_with_params",                                              \
       TARVEX_FASTCALL((morgan_with_params<k##Name##WithParams, &fp::plain, &Wrap>)),          \
       "fingerprint_morgan" suffix "_with_params($self, params, additional_output)\n--\n\n"     \
           TARVEX_MORGAN_SUMMARY(what) "."},                                                    \
      {"fingerprint_morgan" suffix "_with_generator",                                           \
       TARVEX_FASTCALL((morgan_with_generator<k##Name##WithGenerator, &fp::generator_form,     \
                                              &Wrap>)),                                         \
       "fingerprint_morgan" suffix                                                              \
       "_with_generator($self, generator, *, params=None, output=None)\n--\n\n"                 \
           TARVEX_MORGAN_SUMMARY(what) " using the supplied generator and per-call options."}

// A string literal cannot be a template argument, so the names are arrays with static storage.
// Nothing ties their text to the method table, so a renamed method needs its name changed here
// too.
constexpr char kBitsWithParams[] = "Molecule.fingerprint_morgan_with_params";
constexpr char kSparseWithParams[] = "Molecule.fingerprint_morgan_sparse_with_params";
constexpr char kCountWithParams[] = "Molecule.fingerprint_morgan_count_with_params";
constexpr char kSparseCountWithParams[] = "Molecule.fingerprint_morgan_sparse_count_with_params";
constexpr char kBitsWithGenerator[] = "Molecule.fingerprint_morgan_with_generator";
constexpr char kSparseWithGenerator[] = "Molecule.fingerprint_morgan_sparse_with_generator";
constexpr char kCountWithGenerator[] = "Molecule.fingerprint_morgan_count_with_generator";
constexpr char kSparseCountWithGenerator[] =
    "Molecule.fingerprint_morgan_sparse_count_with_generator";

// Four kinds with three forms each make 12 entries. There is no null entry at the end because the
// table is handed out as a span that carries its length.
const PyMethodDef kMorganMoleculeMethods[] = {
    TARVEX_MORGAN_KIND("", "fixed-width bit fingerprints", Bits, compute_morgan_fingerprint,
                       fingerprint_morgan_with_generator, fingerprint_object),
    TARVEX_MORGAN_KIND("_sparse", "sparse feature bits", Sparse, compute_morgan_sparse_fingerprint,
                       fingerprint_morgan_sparse_with_generator, sparse_bit_fingerprint_object),
    TARVEX_MORGAN_KIND("_count", "folded feature counts", Count, compute_morgan_counts,
                       fingerprint_morgan_count_with_generator, sparse_count_fingerprint32_object),
    TARVEX_MORGAN_KIND("_sparse_count", "sparse feature counts", SparseCount,
                       compute_morgan_sparse_counts, fingerprint_morgan_sparse_count_with_generator,
                       sparse_count_fingerprint_object),
};

#undef TARVEX_MORGAN_KIND
#undef TARVEX_MORGAN_SUMMARY

}  // namespace

std::span<const PyMethodDef> molecule_fingerprint_methods() { return kMorganMoleculeMethods; }

}  // namespace tarvex::py

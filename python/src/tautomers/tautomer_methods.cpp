// The canonical tautomer and the tautomer score from Python: the Molecule
// methods canonical_tautomer, tautomer_score and their _with_params twins,
// and canonical_tautomer_from_molecules with its twin.
//
// Every call runs the library with the interpreter lock held and holds the
// molecule and the parameter object under a shared borrow throughout; the
// sources are never changed. A Python scorer and progress callback run
// nested inside the call; the first exception either raises is the one the
// call raises, unchanged. A run that Ctrl-C cut short raises
// KeyboardInterrupt in place of its result.
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ops/tautomer_op.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/tautomers/tautomer_classes.hpp"
#include "python/src/tautomers/tautomer_records.hpp"

namespace tarvex::py {
namespace {

// One array serves both forms: the plain function binds the first name only, the _with_params twin
// both.
constexpr const char* kMoleculesArguments[] = {"molecules", "params"};

// The first exception a Python callable raised wins over the run's result,
// and an interrupt caught since `watch` began over any other outcome.
PyObject* molecule_result(std::expected<ops::Molecule, ops::OperationError> done,
                          CallbackErrorSlot& slot, const InterruptWatch& watch) {
  // The run was evaluated as an argument of this call, so it is over by now and the slot and the
  // watch hold all it left behind.
  if (Ref kept = slot.take()) {
    PyErr_SetRaisedException(kept.release());
    return nullptr;
  }
  if (watch.interrupted()) return nullptr;
  if (!done) return raise_operation_error(done.error());
  return molecule_object(std::move(*done)).release();
}

// The canonical tautomer of the best of `molecules`; a single molecule is
// the source itself.
PyObject* canonical_choice(std::span<const ops::Molecule* const> molecules,
                           const tautomers::TautomerParams& settings, CallbackErrorSlot& slot) {
  // Must be a named local ahead of the library calls; they run while the arguments of
  // molecule_result are evaluated.
  const InterruptWatch watch;
  // A list of one makes the same library call as Molecule.canonical_tautomer. An empty list is not
  // caught here and goes on to the library with the longer ones.
  if (molecules.size() == 1) {
    return molecule_result(ops::canonical_tautomer(*molecules.front(), settings), slot, watch);
  }
  return molecule_result(ops::canonical_tautomer_from_molecules(molecules, settings), slot, watch);
}

// Binds, borrows the molecule, converts the settings, and only then starts the watch and the run.
// Borrows already taken are released by their destructors on every early return.
template <bool WithParams>
PyObject* canonical_tautomer_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  PyObject* params = nullptr;
  if (!bind_params_form(WithParams, "Molecule.canonical_tautomer",
                        "Molecule.canonical_tautomer_with_params", args, nargs, kwnames, params)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<SharedBorrow> params_borrow;
  auto slot = std::make_shared<CallbackErrorSlot>();
  const auto settings = tautomer_run_settings(params, params_borrow, slot);
  if (!settings) return nullptr;
  const InterruptWatch watch;
  return molecule_result(ops::canonical_tautomer(molecule_value(self), *settings), *slot, watch);
}

template <bool WithParams>
PyObject* tautomer_score_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  PyObject* params = nullptr;
  if (!bind_params_form(WithParams, "Molecule.tautomer_score",
                        "Molecule.tautomer_score_with_params", args, nargs, kwnames, params)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<std::vector<tautomers::TautomerScoreTerm>> terms;
  // Here `params` goes through score_terms_argument and yields score terms, not run settings. No
  // callback is passed to the library, so there is no error slot to check afterwards.
  if (WithParams) {
    auto converted = score_terms_argument(params, "params");
    if (!converted) return nullptr;
    terms = std::move(*converted);
  }
  const InterruptWatch watch;
  // A null pointer says that no terms were given. An empty vector of terms still passes a non-null
  // pointer, so the two cases stay distinct.
  auto score = ops::tautomer_score(molecule_value(self), terms ? &*terms : nullptr);
  // A term search that Ctrl-C cut short counted only part of its matches.
  if (watch.interrupted()) return nullptr;
  if (!score) return raise_operation_error(score.error());
  return create_object(tautomer_score_cell(), *score).release();
}

template <bool WithParams>
PyObject* from_molecules_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  PyObject* given[2] = {};
  const std::size_t count = WithParams ? 2 : 1;
  if (!bind_arguments({WithParams ? "canonical_tautomer_from_molecules_with_params"
                                  : "canonical_tautomer_from_molecules",
                       std::span<const char* const>(kMoleculesArguments, count), count, count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  std::optional<SharedBorrow> params_borrow;
  tautomers::TautomerParams settings;
  auto slot = std::make_shared<CallbackErrorSlot>();
  // The parameters are converted before the iterable is touched, so a wrong `params` does not use
  // up a generator passed as `molecules`.
  if (WithParams) {
    auto converted = tautomer_run_settings(given[1], params_borrow, slot);
    if (!converted) return nullptr;
    settings = std::move(*converted);
  }
  // Every item is collected and class-checked before any work.
  Ref iterator = Ref::steal(PyObject_GetIter(given[0]));
  if (!iterator) return nullptr;
  // Owns a reference to each item; a molecule made on the fly by a generator would otherwise be
  // gone before it is copied.
  std::vector<Ref> items;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto checked = downcast(item.get(), molecule_cell());
    if (!checked) {
      checked.error().raise();
      return nullptr;
    }
    items.push_back(std::move(item));
  }
  // PyIter_Next returns null both at the end and on failure. Without this test an iterator that
  // raised halfway would pass for a shorter list.
  if (PyErr_Occurred()) return nullptr;
  // Each molecule is copied (its blocks shared) and released at once.
  std::vector<ops::Molecule> copies;
  // Copying waits until collection has ended, because the iterator may run Python code that
  // changes a molecule it has already yielded. The run then works on the copies, with no borrow on
  // the originals.
  copies.reserve(items.size());
  for (const Ref& item : items) {
    SharedBorrow borrow(item.get(), molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    copies.push_back(molecule_value(item.get()));
  }
  // Addresses are taken only once `copies` is complete; growing it afterwards could move the
  // elements and leave these pointers dangling.
  std::vector<const ops::Molecule*> pointers;
  for (const ops::Molecule& copy : copies) pointers.push_back(&copy);
  return canonical_choice(pointers, settings, *slot);
}

// Starts with a space because it is joined to the preceding text by literal concatenation.
#define TARVEX_CONFIG_TEXT " Uses the supplied configuration object."
#define TARVEX_CANONICAL_TEXT \
  "Return the highest-ranked canonical tautomer using the configured scoring rules; leave the source unchanged."
#define TARVEX_SCORE_TEXT \
  "Return ring, SMARTS-pattern and heteroatom-hydrogen score contributions for this tautomer."
#define TARVEX_FROM_MOLECULES_TEXT \
  "Choose the canonical tautomer from the supplied molecules using the configured score terms."

const PyMethodDef kTautomerMoleculeMethods[] = {
    {"canonical_tautomer", TARVEX_FASTCALL(canonical_tautomer_entry<false>),
     "canonical_tautomer($self)\n--\n\n" TARVEX_CANONICAL_TEXT},
    {"canonical_tautomer_with_params", TARVEX_FASTCALL(canonical_tautomer_entry<true>),
     "canonical_tautomer_with_params($self, params)\n--\n\n" TARVEX_CANONICAL_TEXT
         TARVEX_CONFIG_TEXT},
    {"tautomer_score", TARVEX_FASTCALL(tautomer_score_entry<false>),
     "tautomer_score($self)\n--\n\n" TARVEX_SCORE_TEXT},
    {"tautomer_score_with_params", TARVEX_FASTCALL(tautomer_score_entry<true>),
     "tautomer_score_with_params($self, params)\n--\n\n" TARVEX_SCORE_TEXT TARVEX_CONFIG_TEXT},
};

}  // namespace

// Shared by the entry points that take either nothing or one required `params`. In the plain form
// the count is 0, so `params` comes back null, which tautomer_run_settings reads as a request for
// defaults. Otherwise it is a borrowed reference that the caller's arguments keep alive.
bool bind_params_form(bool with_params, const char* plain, const char* with_params_name,
                      PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      PyObject*& params) {
  static constexpr const char* kParams[] = {"params"};
  PyObject* given[1] = {};
  const std::size_t count = with_params ? 1 : 0;
  if (!bind_arguments({with_params ? with_params_name : plain,
                       std::span<const char* const>(kParams, count), count, count},
                      args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return false;
  }
  params = given[0];
  return true;
}

// Returns nullopt with a Python exception set, so callers just return null. Only a null pointer
// means defaults; None is an ordinary object and goes through the class check.
std::optional<tautomers::TautomerParams> tautomer_run_settings(PyObject* params,
                                                               std::optional<SharedBorrow>& borrow,
                                                               const SharedErrorSlot& slot) {
  if (params == nullptr) return tautomers::TautomerParams{};
  // The class check has to precede the borrow, which treats the object as laid out by the
  // TautomerParams description.
  if (downcast_argument(params, tautomer_params_cell(), "params") == nullptr) return std::nullopt;
  borrow.emplace(params, tautomer_params_cell().description());
  if (!borrow->ok()) {
    note_argument("params");
    return std::nullopt;
  }
  return library_tautomer_params(params, slot);
}

std::span<const PyMethodDef> molecule_tautomer_methods() { return kTautomerMoleculeMethods; }

// Defined outside the unnamed namespace because tautomer_classes.hpp declares both objects extern.
ModuleFunctionDef kCanonicalTautomerFromMoleculesFunction = {
    "canonical_tautomer_from_molecules", TARVEX_FASTCALL(from_molecules_entry<false>),
    "canonical_tautomer_from_molecules(molecules)\n--\n\n" TARVEX_FROM_MOLECULES_TEXT};
ModuleFunctionDef kCanonicalTautomerFromMoleculesWithParamsFunction = {
    "canonical_tautomer_from_molecules_with_params", TARVEX_FASTCALL(from_molecules_entry<true>),
    "canonical_tautomer_from_molecules_with_params(molecules, params)\n--\n\n" TARVEX_FROM_MOLECULES_TEXT
        TARVEX_CONFIG_TEXT};

#undef TARVEX_FROM_MOLECULES_TEXT
#undef TARVEX_SCORE_TEXT
#undef TARVEX_CANONICAL_TEXT
#undef TARVEX_CONFIG_TEXT

}  // namespace tarvex::py

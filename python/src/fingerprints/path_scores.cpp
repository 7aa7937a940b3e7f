// Torsion path scores: Molecule.topological_torsion_path_score packs the
// atom codes of one atom path as the torsion fingerprint does, and the module
// function explain_path_score decodes a packed score atom by atom. A refused
// path is raised as TopologicalTorsionPathScoreError (IndexError for an atom
// outside the molecule) with its kind and fields as attributes.
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/field_kinds.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// The exception is built as an instance, given its attributes, and only then set as the pending
// error. The function returns nullptr on every path, so a caller can return its result directly.
// If a step fails on the way, the function stops there and never sets the path score exception.
PyObject* raise_path_score_error(const fp::PathScoreError& error) {
  const std::string_view kind = error.variant_name();
  // The type is chosen by comparing text, so this literal has to match what variant_name() returns
  // for that kind; any other name falls through to the library class.
  const bool index_error = kind == "AtomIndexOutOfRange";
  Ref type = index_error ? Ref::borrow(PyExc_IndexError)
                         : exception_class("TopologicalTorsionPathScoreError");
  if (!type) return nullptr;
  Ref message = to_python(std::string_view(error.message()));
  if (!message) return nullptr;
  // The instance is created by hand because the attributes below need an object to be set on
  // before the error is raised.
  Ref exception = Ref::steal(PyObject_CallOneArg(type.get(), message.get()));
  if (!exception) return nullptr;
  if (set_attribute_value(exception.get(), "domain", std::string_view("Fingerprint")) < 0 ||
      set_attribute_value(exception.get(), "kind", kind) < 0) {
    return nullptr;
  }
  const auto set = [&](const char* name, std::uint64_t value) {
    return set_attribute_value(exception.get(), name, value);
  };
  // Kinds that match no branch of the visitor carry no extra fields and leave this at 0, which
  // counts as success.
  int failed = 0;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, fp::PathScoreError::ShortPath> ||
                      std::is_same_v<V, fp::PathScoreError::ShortAtomCodes>) {
          // The bitwise | runs each setter and merges the status codes, so a single failure is
          // enough to make the result nonzero: 0 | -1 is -1. The one check after the visit then
          // covers whichever branch ran.
          failed = set("actual", v.actual) | set("required", v.required);
        } else if constexpr (std::is_same_v<V, fp::PathScoreError::AtomIndexOutOfRange>) {
          failed = set("index", v.index) | set("atom_count", v.atom_count);
        } else if constexpr (std::is_same_v<V, fp::PathScoreError::AtomCodeUnderflow>) {
          failed = set("index", v.index) | set("code", v.code) | set("subtract", v.subtract);
        }
      },
      error.variant());
  if (failed != 0) return nullptr;
  // The wrapped kinds carry the engine's failure as the cause.
  if (const tarvex::Error* wrapped = error.inner()) {
    Ref cause = source_error_to_exception(*wrapped);
    // PyException_SetCause steals the reference, so ownership is given up with release(); a Ref
    // that kept it would drop it a second time.
    PyException_SetCause(exception.get(), cause.release());
  }
  // PyErr_SetObject takes its own references, so the local Refs can still release theirs on
  // return.
  PyErr_SetObject(type.get(), exception.get());
  return nullptr;
}

// Two of the three arguments are required, so given[2] may still be null after binding. Each
// failed conversion is noted with its argument name, while a path refused by the engine goes
// through raise_path_score_error.
PyObject* path_score(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path", "size", "atom_codes"};
  PyObject* given[3] = {};
  if (!bind_arguments({"Molecule.topological_torsion_path_score", kNames, 3, 2}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // The borrow lasts until the function returns, so it covers the read of molecule_value(self) in
  // the engine call.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto path = to_u64_list(given[0]);
  if (!path) {
    note_argument("path");
    return nullptr;
  }
  auto size = to_u64(given[1]);
  if (!size) {
    note_argument("size");
    return nullptr;
  }
  std::optional<std::vector<std::uint32_t>> codes;
  // Leaving atom_codes out and passing None mean the same: codes stays disengaged and the engine
  // gets no view. A converted list, even one without elements, does produce a view.
  if (given[2] != nullptr && given[2] != Py_None) {
    codes = to_u32_list(given[2]);
    if (!codes) {
      note_argument("atom_codes");
      return nullptr;
    }
  }
  // The view points into the vector held by codes and owns nothing, so codes must stay alive and
  // unchanged until the engine call is over.
  std::optional<std::span<const std::uint32_t>> code_view;
  if (codes) code_view = std::span<const std::uint32_t>(*codes);
  auto score = fp::topological_torsion_path_score(molecule_value(self), *path, *size, code_view);
  if (!score) return raise_path_score_error(score.error());
  return to_python(*score).release();
}

// 1u << 20 is 1048576. The limit itself is accepted, and 1048577 is the first size refused.
constexpr std::uint64_t kMaxExplainedAtoms = 1u << 20;

// This works on the packed number alone, so it takes no borrow and ignores the module object
// passed first.
PyObject* explain(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"score", "size"};
  PyObject* given[2] = {};
  if (!bind_arguments({"explain_path_score", kNames, 2, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  auto score = to_u64(given[0]);
  if (!score) {
    note_argument("score");
    return nullptr;
  }
  std::uint64_t size = 4;
  // The default of 4 applies only when size is left out. Unlike atom_codes above, an explicit None
  // is not treated as omitted and goes to to_u64.
  if (given[1] != nullptr) {
    auto converted = to_u64(given[1]);
    if (!converted) {
      note_argument("size");
      return nullptr;
    }
    size = *converted;
  }
  // Past chunk 8 every atom decodes the same, so a longer path says
  // nothing new; a size that no path reaches is refused before a tuple of
  // that length is allocated.
  if (size > kMaxExplainedAtoms) {
    PyErr_Format(PyExc_OverflowError, "size %llu exceeds the %llu atoms a score can be decoded for",
                 static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(kMaxExplainedAtoms));
    note_argument("size");
    return nullptr;
  }
  // The size limit keeps this cast from overflowing. A new tuple starts with null slots, which its
  // deallocation tolerates, so the early returns in the loop may drop a partly filled one. For
  // size 0 the loop is skipped and the empty tuple is returned.
  Ref atoms = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(size)));
  if (!atoms) return nullptr;
  for (std::uint64_t k = 0; k < size; ++k) {
    const fp::PathScoreAtom atom = fp::explain_path_score_atom(*score, k, size);
    Ref symbol = to_python(atom.symbol);
    Ref degree = to_python(atom.degree);
    Ref pi = to_python(atom.pi_electrons);
    if (!symbol || !degree || !pi) return nullptr;
    // PyTuple_Pack takes its own references to the three values. The triple is kept as a raw
    // pointer because PyTuple_SET_ITEM steals it, and nothing between the two calls can fail.
    PyObject* triple = PyTuple_Pack(3, symbol.get(), degree.get(), pi.get());
    if (triple == nullptr) return nullptr;
    PyTuple_SET_ITEM(atoms.get(), static_cast<Py_ssize_t>(k), triple);
  }
  return atoms.release();
}

const PyMethodDef kPathScoreMethods[] = {
    {"topological_torsion_path_score", TARVEX_FASTCALL(path_score),
     "topological_torsion_path_score($self, path, size, atom_codes=None)\n--\n\nReturn the "
     "packed topological-torsion identifier for the supplied path and atom codes."},
};

}  // namespace

ModuleFunctionDef kExplainPathScoreFunction = {
    "explain_path_score", TARVEX_FASTCALL(explain),
    "explain_path_score(score, size=4)\n--\n\nDecode a packed topological-torsion score into one "
    "(element symbol, degree, pi electrons) triple per path atom. The value is decoded "
    "completely: a size of zero gives an empty tuple, and the chunks that lie beyond the end of "
    "the 64-bit value decode as all-zero chunks."};

// The table has no terminating null entry; the span carries its length, so a reader must stop at
// the span's size.
std::span<const PyMethodDef> molecule_path_score_methods() { return kPathScoreMethods; }

}  // namespace tarvex::py

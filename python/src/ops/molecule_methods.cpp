// The perception, sanitization and hydrogen methods of Molecule: each
// operation as a new-value method and an in-place method, with and without
// a parameter object, plus the valence-violation query.
#include <expected>
#include <optional>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "core/elements/elements.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/ops/molecule_frames.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/ops.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// ---- the sanitize and hydrogen operations ---------------------------------------------

NewResult sanitize_new(const ops::Molecule& m, std::uint32_t mask) {
  // Wraps the raw mask in the type the operation expects. Both the default entry and the one with
  // a parameter object come through here, so they differ only in the mask they pass.
  return ops::sanitize_op(m, core::SanitizeOperations{mask});
}
// In-place counterpart, which takes the molecule by non-const reference; its success carries no
// value, only the absence of an error.
InPlaceResult sanitize_in_place(ops::Molecule& m, std::uint32_t mask) {
  return ops::sanitize_in_place_op(m, core::SanitizeOperations{mask});
}
// Takes the record type that remove_hs_params_argument returns, so one function serves the entry
// with a parameter object and the plain one, which passes `{}`.
NewResult remove_hydrogens_new(const ops::Molecule& m, const RemoveHsRecord& params) {
  return ops::without_hydrogens_op(m, params);
}
InPlaceResult remove_hydrogens_in_place(ops::Molecule& m, const RemoveHsRecord& params) {
  return ops::remove_hydrogens_in_place_op(m, params);
}
// Same arrangement as for removal: an empty `{}` from with_hydrogens means a default AddHsRecord,
// and otherwise the record comes from the Python object.
NewResult add_hydrogens_new(const ops::Molecule& m, const AddHsRecord& params) {
  return ops::with_hydrogens_op(m, params);
}
InPlaceResult add_hydrogens_in_place(ops::Molecule& m, const AddHsRecord& params) {
  return ops::add_hydrogens_in_place_op(m, params);
}

// ---- entries --------------------------------------------------------------------------------

// Valence.
PyObject* with_assigned_valence(PyObject* self, PyObject*) {
  // The frame calls its operation with the molecule alone, so the lambda supplies the second
  // argument. The `{}` makes default parameters in C++, and no Python parameter object is created.
  return new_value(self,
                   [](const ops::Molecule& m) { return ops::with_assigned_valence_op(m, {}); });
}
PyObject* assign_valence_(PyObject* self, PyObject*) {
  // Same default parameters as the copying form, but run through the in_place frame, which holds
  // an exclusive borrow and returns None.
  return in_place(self, [](ops::Molecule& m) { return ops::assign_valence_in_place_op(m, {}); });
}
PyObject* with_assigned_valence_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                            PyObject* kw) {
  // The reader is a template argument, fixed at compile time, and must return an optional of
  // exactly the first template argument. The operation is passed by address, with no lambda,
  // because it already takes the molecule and the parameters in the order in which the frame calls
  // it.
  return new_value_with_params<ops::ValenceParams, &valence_params_argument>(
      "Molecule.with_assigned_valence_with_params", self, args, n, kw,
      &ops::with_assigned_valence_op);
}
PyObject* assign_valence_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                      PyObject* kw) {
  // The name passed here goes to the argument binder and is written out by hand, so it has to be
  // changed together with the entry in the method table.
  return in_place_with_params<ops::ValenceParams, &valence_params_argument>(
      "Molecule.assign_valence_with_params_", self, args, n, kw, &ops::assign_valence_in_place_op);
}

// Kekulization.
PyObject* with_kekulized_bonds(PyObject* self, PyObject*) {
  // The four kekulization entries follow the valence pattern: two with default parameters and two
  // that read a KekulizeParams object.
  return new_value(self,
                   [](const ops::Molecule& m) { return ops::with_kekulized_bonds_op(m, {}); });
}
PyObject* kekulize_bonds_(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) { return ops::kekulize_bonds_in_place_op(m, {}); });
}
PyObject* with_kekulized_bonds_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                           PyObject* kw) {
  return new_value_with_params<ops::KekulizeParams, &kekulize_params_argument>(
      "Molecule.with_kekulized_bonds_with_params", self, args, n, kw,
      &ops::with_kekulized_bonds_op);
}
PyObject* kekulize_bonds_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                      PyObject* kw) {
  // The frame borrows the molecule exclusively before it reads the parameter object, so a borrow
  // conflict is reported before a wrong parameter class.
  return in_place_with_params<ops::KekulizeParams, &kekulize_params_argument>(
      "Molecule.kekulize_bonds_with_params_", self, args, n, kw, &ops::kekulize_bonds_in_place_op);
}

// Aromaticity.
PyObject* with_assigned_aromaticity(PyObject* self, PyObject*) {
  // Uses the default AromaticityParams, so choosing another model requires the entry with a
  // parameter object.
  return new_value(self,
                   [](const ops::Molecule& m) { return ops::with_assigned_aromaticity_op(m, {}); });
}
PyObject* assign_aromaticity_(PyObject* self, PyObject*) {
  return in_place(self,
                  [](ops::Molecule& m) { return ops::assign_aromaticity_in_place_op(m, {}); });
}
PyObject* with_assigned_aromaticity_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                                PyObject* kw) {
  // Pairs AromaticityParams with its own reader. A reader for another parameter class would not
  // compile here, because its return type would differ.
  return new_value_with_params<ops::AromaticityParams, &aromaticity_params_argument>(
      "Molecule.with_assigned_aromaticity_with_params", self, args, n, kw,
      &ops::with_assigned_aromaticity_op);
}
PyObject* assign_aromaticity_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                          PyObject* kw) {
  return in_place_with_params<ops::AromaticityParams, &aromaticity_params_argument>(
      "Molecule.assign_aromaticity_with_params_", self, args, n, kw,
      &ops::assign_aromaticity_in_place_op);
}

// Radicals and rings.
PyObject* with_assigned_radicals(PyObject* self, PyObject*) {
  // This operation takes nothing but the molecule, so its address fits the frame directly and
  // there is no twin with a parameter object.
  return new_value(self, &ops::with_assigned_radicals_op);
}
PyObject* assign_radicals_(PyObject* self, PyObject*) {
  return in_place(self, &ops::assign_radicals_in_place_op);
}
// Also without parameters. Ring families, below, are a separate operation that does take search
// parameters.
PyObject* with_assigned_rings(PyObject* self, PyObject*) {
  return new_value(self, &ops::with_assigned_rings_op);
}
PyObject* assign_rings_(PyObject* self, PyObject*) {
  return in_place(self, &ops::assign_rings_in_place_op);
}
PyObject* with_assigned_ring_families(PyObject* self, PyObject*) {
  // Needs a lambda, unlike with_assigned_rings just above, because the operation has a second
  // parameter of type RingSearchParams.
  return new_value(
      self, [](const ops::Molecule& m) { return ops::with_assigned_ring_families_op(m, {}); });
}
PyObject* assign_ring_families_(PyObject* self, PyObject*) {
  return in_place(self,
                  [](ops::Molecule& m) { return ops::assign_ring_families_in_place_op(m, {}); });
}
PyObject* with_assigned_ring_families_with_params(PyObject* self, PyObject* const* args,
                                                  Py_ssize_t n, PyObject* kw) {
  return new_value_with_params<ops::RingSearchParams, &ring_search_params_argument>(
      "Molecule.with_assigned_ring_families_with_params", self, args, n, kw,
      &ops::with_assigned_ring_families_op);
}
PyObject* assign_ring_families_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                            PyObject* kw) {
  // The same RingSearchParams reader as in the copying form, so both accept the same Python class.
  return in_place_with_params<ops::RingSearchParams, &ring_search_params_argument>(
      "Molecule.assign_ring_families_with_params_", self, args, n, kw,
      &ops::assign_ring_families_in_place_op);
}

// Hydrogens.
PyObject* without_hydrogens_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                        PyObject* kw) {
  // Passes the local adapter, not the operation itself, so this entry and without_hydrogens reach
  // the operation through the same call.
  return new_value_with_params<RemoveHsRecord, &remove_hs_params_argument>(
      "Molecule.without_hydrogens_with_params", self, args, n, kw, &remove_hydrogens_new);
}
PyObject* remove_hydrogens_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                        PyObject* kw) {
  return in_place_with_params<RemoveHsRecord, &remove_hs_params_argument>(
      "Molecule.remove_hydrogens_with_params_", self, args, n, kw, &remove_hydrogens_in_place);
}
PyObject* without_hydrogens(PyObject* self, PyObject*) {
  // The `{}` becomes a default RemoveHsRecord, so the outcome depends on the default member values
  // of that record.
  return new_value(self, [](const ops::Molecule& m) { return remove_hydrogens_new(m, {}); });
}
PyObject* remove_hydrogens_(PyObject* self, PyObject*) {
  // Shares its defaults with without_hydrogens, since both start from the same empty record;
  // changing a default in the record changes both.
  return in_place(self, [](ops::Molecule& m) { return remove_hydrogens_in_place(m, {}); });
}
PyObject* with_hydrogens_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                     PyObject* kw) {
  // The record read from Python may hold atom indices in only_on_atoms. They reach the operation
  // as given, and a failure there is raised by the frame.
  return new_value_with_params<AddHsRecord, &add_hs_params_argument>(
      "Molecule.with_hydrogens_with_params", self, args, n, kw, &add_hydrogens_new);
}
PyObject* add_hydrogens_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                     PyObject* kw) {
  return in_place_with_params<AddHsRecord, &add_hs_params_argument>(
      "Molecule.add_hydrogens_with_params_", self, args, n, kw, &add_hydrogens_in_place);
}
PyObject* with_hydrogens(PyObject* self, PyObject*) {
  // With a default record, whose only_on_atoms is an empty optional, so no restriction to
  // particular atoms is passed on.
  return new_value(self, [](const ops::Molecule& m) { return add_hydrogens_new(m, {}); });
}
PyObject* add_hydrogens_(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) { return add_hydrogens_in_place(m, {}); });
}

// Sanitization.
PyObject* sanitize(PyObject* self, PyObject*) {
  // Passes kSanitizeAll explicitly, where the other plain entries rely on `{}`, because the
  // adapter takes a bare mask that has no default.
  return new_value(self, [](const ops::Molecule& m) { return sanitize_new(m, kSanitizeAll); });
}
PyObject* sanitize_(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) { return sanitize_in_place(m, kSanitizeAll); });
}
PyObject* sanitize_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  // The lambda takes the mask out of the record, since sanitize_new expects a number and not the
  // record.
  return new_value_with_params<SanitizeParamsRecord, &sanitize_params_argument>(
      "Molecule.sanitize_with_params", self, args, n, kw,
      [](const ops::Molecule& m, const SanitizeParamsRecord& p) {
        return sanitize_new(m, p.operations);
      });
}
PyObject* sanitize_with_params_(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return in_place_with_params<SanitizeParamsRecord, &sanitize_params_argument>(
      "Molecule.sanitize_with_params_", self, args, n, kw,
      [](ops::Molecule& m, const SanitizeParamsRecord& p) {
        return sanitize_in_place(m, p.operations);
      });
}

// ---- the valence-violation query
// -----------------------------------------------------------------

// True when the atom's valence cannot be right under its charge: an
// effective element outside the table or in another period (Na+ is not
// neon-like), a hydrogen beyond +/-1, or a lenient valence computation that
// flags a violation.
std::expected<bool, model::AtomValenceError> valence_violation(const model::TopologyBlock& topology,
                                                               std::uint64_t atom) {
  // Checked before the row is read. An index past the end is an error and not a "no": for a
  // molecule of 3 atoms, index 3 gives AtomOutOfRange with the count 3.
  if (atom >= topology.atoms.size()) {
    return std::unexpected(model::AtomValenceError(
        model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), topology.atoms.size()}));
  }
  const model::Atom& row = topology.atoms[static_cast<std::size_t>(atom)];
  const int z = row.atomic_number;
  const int charge = row.body.formal_charge;
  // Atomic number zero never counts as a violation, whatever its charge, and leaves before the
  // element arithmetic below.
  if (z == 0) return false;
  // The element with the same number of electrons. For nitrogen with charge +1 this is 7 - 1 = 6;
  // for oxygen with charge -1 it is 8 + 1 = 9.
  const int effective = z - charge;
  // Has to come before the table lookup, which uses this number as an index. A carbon with charge
  // +7 gives 6 - 7 = -1 and is reported here.
  if (effective < 0 || effective > 118) return true;
  if (z == 1) {
    // Hydrogen is exempt from the period comparison, since its ordinary ions would be judged by
    // rows 0 and 2. A charge of -2 gives effective 3, passes the range check above and is caught
    // here.
    if (charge < -1 || charge > 1) return true;
  } else {
    const auto& rows = core::periodic_table().rows;
    // The guard keeps an atomic number above 118 from indexing past the known rows; the -1 is only
    // a filler, because the next condition tests z > 118 first.
    const int own_period = z <= 118 ? rows[static_cast<std::size_t>(z)].period : -1;
    // Compares periods, not elements. Nitrogen with charge +1 maps to 6, still in period 2, and
    // goes on to the valence calculation; oxygen with charge -3 maps to 11, in period 3, and is a
    // violation.
    if (z > 118 || own_period != rows[static_cast<std::size_t>(effective)].period) return true;
  }
  const model::AtomId id(atom);
  // Runs before the implicit calculation, which takes its result as an input.
  auto explicit_valence = core::calc_explicit_valence(topology.atoms, topology.bonds,
                                                      topology.adjacency, id, false, true);
  if (!explicit_valence) return std::unexpected(std::move(explicit_valence.error()));
  // A result of -1 is the flag for a violation and becomes the answer true, while an error from
  // the calculation is passed on separately. Testing it here also keeps -1 from entering the
  // implicit calculation as if it were a real valence.
  if (*explicit_valence == -1) return true;
  auto implicit = core::calc_implicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                                              id, *explicit_valence, false, true);
  if (!implicit) return std::unexpected(std::move(implicit.error()));
  // With the earlier checks passed, the implicit result alone decides: -1 means a violation, and
  // any other value, zero included, means none.
  return *implicit == -1;
}

PyObject* has_valence_violation(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id"};
  PyObject* given = nullptr;
  // A single required argument, so one pointer and a span of length 1 stand in for the array used
  // by the other frames.
  if (!bind_arguments({"Molecule.has_valence_violation", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // Declared outside the block so that the answer outlives the borrow. It starts empty, and each
  // early return inside the block leaves the function, so the code after the block always finds it
  // filled.
  std::optional<std::expected<bool, model::AtomValenceError>> answer;
  {
    // Held just for the conversion and the query. The inner block ends it before an exception is
    // raised or the Python result is made.
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    auto atom = to_u64(given);
    if (!atom) {
      note_argument("atom_id");
      return nullptr;
    }
    // The topology is used by reference and must not be touched after the block; the answer holds
    // its own bool or error.
    answer = valence_violation(molecule_value(self).topology(), *atom);
  }
  // Tests whether the query failed, not whether the atom is valid. For an answer of false,
  // `*answer` is an expected that holds a value, so the error branch is skipped and Python
  // receives False.
  if (!*answer) {
    raise_library_error(answer->error());
    return nullptr;
  }
  // The first star opens the optional and the second takes the bool out of the expected.
  return to_python(**answer).release();
}

// Joins adjacent string literals, so every argument must be a literal and not a variable. The
// phrase lands in the middle of a sentence and therefore starts in lower case and has no final
// period.
#define TARVEX_NEW_DOC(name, args, phrase)                                        \
  name "(" args ")\n--\n\nApply to a new molecule and return the result: " phrase \
       ". The "                                                                   \
       "source molecule is unchanged."
// Here the phrase follows "In place, " and so must read as an instruction, such as "assign atomic
// radical electron counts". The same phrase macros serve both documentation forms.
#define TARVEX_IN_PLACE_DOC(name, args, phrase)           \
  name "(" args ")\n--\n\nIn place, " phrase              \
       ". Copy-on-write isolates other molecule values; " \
       "errors do not commit partial changes."

// The phrase macros are defined inside the initializer and undefined at its end, since short names
// such as RINGS could clash with other code in the same unit. Each method name appears twice, as
// the entry's name and at the head of its docstring, and CPython recognizes the signature only if
// the two agree. The array has no closing zero entry.
const PyMethodDef kMoleculeMethods[] = {
#define VALENCE "calculate and install the atom valence assignment"
#define KEKULE "assign explicit single/double bonds to aromatic systems"
#define AROMATIC "assign aromatic atom and bond flags using the selected aromaticity model"
#define RADICALS "assign atomic radical electron counts"
#define RINGS "calculate and install ring membership and ring information"
#define FAMILIES "calculate and install unique ring families"
#define REMOVE_HS "remove eligible explicit hydrogen atoms using the selected removal policy"
#define ADD_HS "add explicit hydrogen atoms with the selected hydrogen/coordinate options"
#define SANITIZE "perform the selected chemical sanitization stages"
    {"with_assigned_valence", TARVEX_NOARGS(with_assigned_valence),
     TARVEX_NEW_DOC("with_assigned_valence", "$self", VALENCE)},
    {"with_assigned_valence_with_params", TARVEX_FASTCALL(with_assigned_valence_with_params),
     TARVEX_NEW_DOC("with_assigned_valence_with_params", "$self, params", VALENCE)},
    {"assign_valence_", TARVEX_NOARGS(assign_valence_),
     TARVEX_IN_PLACE_DOC("assign_valence_", "$self", VALENCE)},
    {"assign_valence_with_params_", TARVEX_FASTCALL(assign_valence_with_params_),
     TARVEX_IN_PLACE_DOC("assign_valence_with_params_", "$self, params", VALENCE)},
    {"has_valence_violation", TARVEX_FASTCALL(has_valence_violation),
     "has_valence_violation($self, atom_id)\n--\n\nReturn whether the atom has a valence "
     "violation under the current chemical state."},
    {"with_kekulized_bonds", TARVEX_NOARGS(with_kekulized_bonds),
     TARVEX_NEW_DOC("with_kekulized_bonds", "$self", KEKULE)},
    {"kekulize_bonds_", TARVEX_NOARGS(kekulize_bonds_),
     TARVEX_IN_PLACE_DOC("kekulize_bonds_", "$self", KEKULE)},
    {"with_kekulized_bonds_with_params", TARVEX_FASTCALL(with_kekulized_bonds_with_params),
     TARVEX_NEW_DOC("with_kekulized_bonds_with_params", "$self, params", KEKULE)},
    {"kekulize_bonds_with_params_", TARVEX_FASTCALL(kekulize_bonds_with_params_),
     TARVEX_IN_PLACE_DOC("kekulize_bonds_with_params_", "$self, params", KEKULE)},
    {"with_assigned_aromaticity", TARVEX_NOARGS(with_assigned_aromaticity),
     TARVEX_NEW_DOC("with_assigned_aromaticity", "$self", AROMATIC)},
    {"assign_aromaticity_", TARVEX_NOARGS(assign_aromaticity_),
     TARVEX_IN_PLACE_DOC("assign_aromaticity_", "$self", AROMATIC)},
    {"with_assigned_aromaticity_with_params",
     TARVEX_FASTCALL(with_assigned_aromaticity_with_params),
     TARVEX_NEW_DOC("with_assigned_aromaticity_with_params", "$self, params", AROMATIC)},
    {"assign_aromaticity_with_params_", TARVEX_FASTCALL(assign_aromaticity_with_params_),
     TARVEX_IN_PLACE_DOC("assign_aromaticity_with_params_", "$self, params", AROMATIC)},
    {"with_assigned_radicals", TARVEX_NOARGS(with_assigned_radicals),
     TARVEX_NEW_DOC("with_assigned_radicals", "$self", RADICALS)},
    {"assign_radicals_", TARVEX_NOARGS(assign_radicals_),
     TARVEX_IN_PLACE_DOC("assign_radicals_", "$self", RADICALS)},
    {"with_assigned_rings", TARVEX_NOARGS(with_assigned_rings),
     TARVEX_NEW_DOC("with_assigned_rings", "$self", RINGS)},
    {"assign_rings_", TARVEX_NOARGS(assign_rings_),
     TARVEX_IN_PLACE_DOC("assign_rings_", "$self", RINGS)},
    {"with_assigned_ring_families", TARVEX_NOARGS(with_assigned_ring_families),
     TARVEX_NEW_DOC("with_assigned_ring_families", "$self", FAMILIES)},
    {"assign_ring_families_", TARVEX_NOARGS(assign_ring_families_),
     TARVEX_IN_PLACE_DOC("assign_ring_families_", "$self", FAMILIES)},
    {"with_assigned_ring_families_with_params",
     TARVEX_FASTCALL(with_assigned_ring_families_with_params),
     TARVEX_NEW_DOC("with_assigned_ring_families_with_params", "$self, params", FAMILIES)},
    {"assign_ring_families_with_params_", TARVEX_FASTCALL(assign_ring_families_with_params_),
     TARVEX_IN_PLACE_DOC("assign_ring_families_with_params_", "$self, params", FAMILIES)},
    {"without_hydrogens", TARVEX_NOARGS(without_hydrogens),
     TARVEX_NEW_DOC("without_hydrogens", "$self", REMOVE_HS)},
    {"remove_hydrogens_", TARVEX_NOARGS(remove_hydrogens_),
     TARVEX_IN_PLACE_DOC("remove_hydrogens_", "$self", REMOVE_HS)},
    {"without_hydrogens_with_params", TARVEX_FASTCALL(without_hydrogens_with_params),
     TARVEX_NEW_DOC("without_hydrogens_with_params", "$self, params", REMOVE_HS)},
    {"remove_hydrogens_with_params_", TARVEX_FASTCALL(remove_hydrogens_with_params_),
     TARVEX_IN_PLACE_DOC("remove_hydrogens_with_params_", "$self, params", REMOVE_HS)},
    {"with_hydrogens", TARVEX_NOARGS(with_hydrogens),
     TARVEX_NEW_DOC("with_hydrogens", "$self", ADD_HS)},
    {"add_hydrogens_", TARVEX_NOARGS(add_hydrogens_),
     TARVEX_IN_PLACE_DOC("add_hydrogens_", "$self", ADD_HS)},
    {"with_hydrogens_with_params", TARVEX_FASTCALL(with_hydrogens_with_params),
     TARVEX_NEW_DOC("with_hydrogens_with_params", "$self, params", ADD_HS)},
    {"add_hydrogens_with_params_", TARVEX_FASTCALL(add_hydrogens_with_params_),
     TARVEX_IN_PLACE_DOC("add_hydrogens_with_params_", "$self, params", ADD_HS)},
    {"sanitize", TARVEX_NOARGS(sanitize),
     "sanitize($self)\n--\n\nReturn the new molecule value of the sanitization operation; the "
     "operation runtime owns descriptor-cache clearing and the atomic commit."},
    {"sanitize_", TARVEX_NOARGS(sanitize_), TARVEX_IN_PLACE_DOC("sanitize_", "$self", SANITIZE)},
    {"sanitize_with_params", TARVEX_FASTCALL(sanitize_with_params),
     TARVEX_NEW_DOC("sanitize_with_params", "$self, params", SANITIZE)},
    {"sanitize_with_params_", TARVEX_FASTCALL(sanitize_with_params_),
     TARVEX_IN_PLACE_DOC("sanitize_with_params_", "$self, params", SANITIZE)},
#undef VALENCE
#undef KEKULE
#undef AROMATIC
#undef RADICALS
#undef RINGS
#undef FAMILIES
#undef REMOVE_HS
#undef ADD_HS
#undef SANITIZE
};

}  // namespace

// The span carries the entry count that the array itself does not mark, and it points to static
// storage, so callers may keep it.
std::span<const PyMethodDef> molecule_perception_methods() { return kMoleculeMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_NEW_DOC
#undef TARVEX_IN_PLACE_DOC

// MolecularForceField from Python: an owned MMFF94 or UFF evaluator over its
// own copy of one conformer, with ForceFieldMinimizeParams,
// ForceFieldMinimizeOutcome and ForceFieldEnergyGradient beside it.
//
// The evaluator serialises its actions behind its own lock, so one object
// may be used from several Python threads. Every library call here runs with
// the interpreter lock released: a long minimisation lets other threads run,
// and a thread waiting for the evaluator's lock never holds the interpreter
// lock that the running action needs to return. Arguments are converted
// before the call and Python results built after it, so no Python object is
// touched without the interpreter lock. A Ctrl-C during a minimisation
// raises KeyboardInterrupt and leaves the coordinates as they were.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/src/forcefield/persistent_binding.hpp"
#include "forcefield/forcefield.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/forcefield/forcefield_fields.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace pff = tarvex::forcefield;
using PffKind = pff::MolecularForceFieldErrorKind;

// Narrows an error kind to the single byte in which this code hands kinds to
// persistent_forcefield_input_error and extract_persistent_atom_index. The cast keeps the
// enumerator's numeric value.
constexpr std::uint8_t kind_code(PffKind kind) { return static_cast<std::uint8_t>(kind); }

// Sets `exception` (an exception instance) as the current error; null.
PyObject* raise_exception(Ref exception) {
  // A null Ref returns early because passing null to PyErr_SetRaisedException would clear the
  // error that explains the failure, and the caller would then return null with no exception set.
  if (!exception) return nullptr;  // building it failed; that error is set
  // PyErr_SetRaisedException takes over the reference, hence release(). It also replaces any error
  // already set, so an earlier error survives only if it was attached as a cause beforehand.
  PyErr_SetRaisedException(exception.release());
  return nullptr;
}

// Turns an error returned by the evaluator into the current Python exception and gives back null,
// so a method can end with a single return statement. It creates a Python object, so it must run
// after without_interpreter_lock has returned, never inside the lambda.
PyObject* raise_force_field_error(const pff::ForceFieldError& error) {
  return raise_exception(convert::make_force_field_error(error));
}

// The malformed-argument ForceFieldError, the current exception (if any) as
// its cause.
PyObject* raise_input_error(PffKind kind, bool with_cause, std::optional<std::uint64_t> actual,
                            std::optional<std::uint64_t> expected) {
  // PyErr_GetRaisedException both fetches and clears the current error. It has to come before the
  // new exception is built, because Python objects should not be created while an error is
  // pending. Without with_cause the cause stays a null Ref.
  Ref cause;
  if (with_cause) cause = Ref::steal(PyErr_GetRaisedException());
  return raise_exception(persistent_forcefield_input_error(kind_code(kind), std::move(cause), actual, expected));
}

// Converts a Python object to an atom index, with `kind` choosing how a failure is classified:
// InvalidAtomIndex for the position methods, InvalidFixedAtom for the fixed set. An empty result
// means the Python error is already set, so callers return null without raising again.
std::optional<std::uint64_t> atom_index_argument(PyObject* object, PffKind kind) {
  Ref exception;
  auto index = extract_persistent_atom_index(object, kind_code(kind), exception);
  if (!index) {
    // The helper hands its exception back through the out parameter instead of setting it, so it
    // is raised here. Should building that exception have failed, the Ref is null and
    // raise_exception leaves the earlier error in place.
    raise_exception(std::move(exception));
    return std::nullopt;
  }
  return *index;
}

// Lays the rows end to end in row-major order, the layout of an (N, 3) array: {1, 2, 3} and {4, 5,
// 6} become 1, 2, 3, 4, 5, 6. Value c of row r therefore sits at 3 * r + c.
std::vector<double> flat_rows(std::span<const std::array<double, 3>> rows) {
  std::vector<double> flat;
  flat.reserve(3 * rows.size());
  for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}

// Builds the (N, 3) array from a fresh flat copy, so nothing in the array points back at the rows
// passed in. It creates a Python object and needs the interpreter lock; with no rows the shape is
// (0, 3).
Ref rows_array(std::span<const std::array<double, 3>> rows) {
  return new_float64_array(rows.size(), 3, flat_rows(rows));
}

// ---- ForceFieldMinimizeParams -----------------------------------------------------------

struct ForceFieldMinimizeParamsSpec {
  using Record = pff::ForceFieldMinimizeParams;
  // Both tables are function-local statics, built once on the first call and kept for the life of
  // the process. `fields` stands first because the initialiser of `declaration` takes it.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        u32_field<R, &R::max_iterations>("max_iterations",
                                         "Maximum iterations allowed by the optimizer or embedding algorithm."),
        float_field<R, &R::force_tolerance>("force_tolerance",
                                            "Force/gradient convergence tolerance for minimization."),
        float_field<R, &R::energy_tolerance>("energy_tolerance",
                                             "Energy-change convergence tolerance for minimization."),
    };
    // The documentation starts with a call signature, then a line holding only two dashes and a
    // blank line. CPython splits text of that form into the signature shown by inspection tools
    // and the docstring proper, so the separator must stay exactly as written.
    static const ParameterClass<R> declaration{
        "ForceFieldMinimizeParams",
        "ForceFieldMinimizeParams(*, max_iterations=..., force_tolerance=..., energy_tolerance=...)\n--\n\n"
        "Writable configuration for persistent force-field minimization with iteration, force and energy "
        "convergence limits.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        fields, 0};
    return declaration;
  }
};
using ForceFieldMinimizeParamsBinding = ParameterClassBinding<ForceFieldMinimizeParamsSpec>;

// ---- MmffForceFieldParams and UffForceFieldParams ---------------------------------------

// The settings of the two evaluator builders: keyword-only, no range checks,
// and the defaults of Molecule.mmff_force_field and uff_force_field.
#define PFF_CONFORMER_ID_DOC \
  "Stored 3D conformer identifier used by this operation; not its position in the conformer list."
#define PFF_INTERFRAGMENT_DOC "Whether force-field interactions between disconnected fragments are omitted."
// Starts with its own blank line because it is pasted straight after a summary sentence by literal
// concatenation. The macros have to expand to plain string literals for that to work, and they are
// undefined again at the end of the file.
#define PFF_SETTINGS_CLOSING                                                                  \
  "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n" \
  "documented constructor defaults; invalid assignments leave the previous value unchanged."

// Setter of the one field here that the ready-made field templates do not cover. The text is
// converted in full before the record is touched, so a rejected value leaves the previous variant
// in place; false tells the caller that the assignment failed.
bool store_pff_mmff_variant(PyObject* value, pff::MmffForceFieldParams& record) {
  auto text = mmff_variant_argument(value);
  if (!text) return false;
  record.mmff_variant = std::move(*text);
  return true;
}
// Counterpart of the setter: makes a Python string from the stored variant. The view only has to
// last for this call, during which the record holds the text.
Ref load_pff_mmff_variant(const pff::MmffForceFieldParams& record) {
  return to_python(std::string_view(record.mmff_variant));
}

struct MmffForceFieldParamsSpec {
  using Record = pff::MmffForceFieldParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Three entries come from templates that take a member pointer, while mmff_variant is spelled
    // out with its own store and load functions, because its value goes through
    // mmff_variant_argument. The first string of an entry is the name Python sees and should agree
    // with the signature text below.
    static const ParameterField<R> fields[] = {
        optional_u64_field<R, &R::conformer_id>("conformer_id", PFF_CONFORMER_ID_DOC),
        {"mmff_variant", "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\".",
         &store_pff_mmff_variant, &load_pff_mmff_variant},
        float_field<R, &R::non_bonded_threshold>("non_bonded_threshold",
                                                 "MMFF nonbonded interaction distance threshold in angstroms."),
        flag_field<R, &R::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                             PFF_INTERFRAGMENT_DOC),
    };
    static const ParameterClass<R> declaration{
        "MmffForceFieldParams",
        "MmffForceFieldParams(*, conformer_id=..., mmff_variant=..., non_bonded_threshold=..., "
        "ignore_interfragment_interactions=...)\n--\n\n"
        "Writable configuration for persistent MMFF evaluator construction." PFF_SETTINGS_CLOSING,
        fields, 0};
    return declaration;
  }
};
using MmffForceFieldParamsBinding = ParameterClassBinding<MmffForceFieldParamsSpec>;

struct UffForceFieldParamsSpec {
  using Record = pff::UffForceFieldParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Has the same shape as the MMFF table, without a variant and with vdw_threshold in place of
    // non_bonded_threshold. Because all three fields fit the templates, no hand-written store or
    // load function is needed.
    static const ParameterField<R> fields[] = {
        optional_u64_field<R, &R::conformer_id>("conformer_id", PFF_CONFORMER_ID_DOC),
        float_field<R, &R::vdw_threshold>("vdw_threshold",
                                          "UFF van der Waals interaction threshold used during force-field "
                                          "construction."),
        flag_field<R, &R::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                             PFF_INTERFRAGMENT_DOC),
    };
    static const ParameterClass<R> declaration{
        "UffForceFieldParams",
        "UffForceFieldParams(*, conformer_id=..., vdw_threshold=..., ignore_interfragment_interactions=...)"
        "\n--\n\nWritable configuration for persistent UFF evaluator construction." PFF_SETTINGS_CLOSING,
        fields, 0};
    return declaration;
  }
};
using UffForceFieldParamsBinding = ParameterClassBinding<UffForceFieldParamsSpec>;

// ---- the read-only results --------------------------------------------------------------

#define PFF_ENERGY_DOC "Force-field potential energy in kcal/mol."

// Getters receive an unused closure pointer as their second parameter. Each one returns a new
// reference through release(), or null with the error set if the conversion failed.
PyObject* pff_outcome_converged(PyObject* self, void*) {
  return to_python(instance_value<pff::ForceFieldMinimizeOutcome>(self).converged).release();
}
PyObject* pff_outcome_iterations(PyObject* self, void*) {
  return to_python(instance_value<pff::ForceFieldMinimizeOutcome>(self).iterations).release();
}
PyObject* pff_outcome_energy(PyObject* self, void*) {
  return to_python(instance_value<pff::ForceFieldMinimizeOutcome>(self).energy).release();
}

// The null in the third place of each row is the missing setter, which makes the attribute
// read-only: assigning to it raises AttributeError. The all-null row ends the table and must stay
// last, since CPython reads up to it.
PyGetSetDef kOutcomeGetSets[] = {
    {"converged", TARVEX_GETTER(pff_outcome_converged), nullptr,
     "Whether minimization met its convergence criteria.", nullptr},
    {"iterations", TARVEX_GETTER(pff_outcome_iterations), nullptr,
     "Number of minimization iterations performed.", nullptr},
    {"energy", TARVEX_GETTER(pff_outcome_energy), nullptr, PFF_ENERGY_DOC, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kForceFieldMinimizeOutcome = value_class<pff::ForceFieldMinimizeOutcome>(
    "ForceFieldMinimizeOutcome",
    "Persistent force-field minimization result containing final energy and convergence status.",
    {.getsets = kOutcomeGetSets});

PyObject* pff_energy_gradient_energy(PyObject* self, void*) {
  return to_python(instance_value<pff::ForceFieldEnergyGradient>(self).energy).release();
}
// Converts the stored rows on each read, so two reads give two separate arrays. Writing into one
// changes neither the result object nor the next read; code that needs the gradient repeatedly
// should keep the array instead of reading the attribute in a loop.
PyObject* pff_energy_gradient_gradient(PyObject* self, void*) {
  return rows_array(instance_value<pff::ForceFieldEnergyGradient>(self).gradient).release();
}

PyGetSetDef kEnergyGradientGetSets[] = {
    {"energy", TARVEX_GETTER(pff_energy_gradient_energy), nullptr, PFF_ENERGY_DOC, nullptr},
    {"gradient", TARVEX_GETTER(pff_energy_gradient_gradient), nullptr,
     "Independent float64 NumPy array of shape (num_atoms, 3) containing Cartesian energy derivatives.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kForceFieldEnergyGradient = value_class<pff::ForceFieldEnergyGradient>(
    "ForceFieldEnergyGradient",
    "Energy in kcal/mol and an independent atom-ordered float64 gradient array of shape (N, 3).",
    {.getsets = kEnergyGradientGetSets});

// ---- MolecularForceField ----------------------------------------------------------------

pff::PersistentForceField& field_of(PyObject* self) { return instance_value<pff::PersistentForceField>(self); }

// The pattern the evaluator methods with arguments follow: bind the arguments, convert them to C++
// values, run the evaluator without the interpreter lock, then turn its error or value into a
// Python result. The pair 1, 1 goes with a signature of one required argument that may be given by
// position.
PyObject* ff_position(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id"};
  PyObject* atom_object = nullptr;
  if (!bind_arguments({"MolecularForceField.position", kNames, 1, 1}, args, nargs, kwnames, {&atom_object, 1})) {
    return nullptr;
  }
  const auto atom = atom_index_argument(atom_object, PffKind::InvalidAtomIndex);
  if (!atom) return nullptr;
  auto& field = field_of(self);
  // The lambda captures by reference, which works because without_interpreter_lock returns only
  // once the lambda has finished. Inside it only C++ values may be used; the index was already
  // taken out of its Python object above.
  auto row = without_interpreter_lock([&] { return field.position(*atom); });
  if (!row) return raise_force_field_error(row.error());
  return Py_BuildValue("(ddd)", (*row)[0], (*row)[1], (*row)[2]);
}

// Three floats from any sequence but a str; the CoordinateShape input error
// otherwise.
std::optional<std::array<double, 3>> position_argument(PyObject* object) {
  if (PyUnicode_Check(object)) {
    // A str is a sequence too, so it would get past PySequence_Fast and be judged character by
    // character. Rejecting it up front gives one clear TypeError, which raise_input_error then
    // picks up as the cause.
    PyErr_Format(PyExc_TypeError, "'%.200s' object is not a sequence of floats", Py_TYPE(object)->tp_name);
    raise_input_error(PffKind::CoordinateShape, true, std::nullopt, 3);
    return std::nullopt;
  }
  // PySequence_Fast returns a list or tuple as it is and collects any other iterable into a new
  // list, so a NumPy row or a generator works as well. Something that cannot be iterated gives a
  // TypeError with this message, which becomes the cause.
  Ref items = Ref::steal(PySequence_Fast(object, "position must be a sequence of three floats"));
  if (!items) {
    raise_input_error(PffKind::CoordinateShape, true, std::nullopt, 3);
    return std::nullopt;
  }
  const Py_ssize_t length = PySequence_Fast_GET_SIZE(items.get());
  std::vector<double> values;
  for (Py_ssize_t i = 0; i < length; ++i) {
    const double value = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(items.get(), i));
    // -1.0 is both the failure value of PyFloat_AsDouble and an ordinary coordinate, so the error
    // indicator has to decide. For the position (-1.0, 0.0, 0.0) no error is set and the value is
    // kept.
    if (value == -1.0 && PyErr_Occurred()) {
      raise_input_error(PffKind::CoordinateShape, true, std::nullopt, 3);
      return std::nullopt;
    }
    values.push_back(value);
  }
  // The length is judged after the conversion, so [1.0, "x"] reports the failed item as its cause,
  // while [1.0, 2.0] reports actual 2 and expected 3. No Python error is pending at this point,
  // hence no cause.
  if (length != 3) {
    raise_input_error(PffKind::CoordinateShape, false, static_cast<std::uint64_t>(length), 3);
    return std::nullopt;
  }
  return std::array<double, 3>{values[0], values[1], values[2]};
}

PyObject* ff_set_position(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"atom_id", "position"};
  PyObject* objects[2] = {nullptr, nullptr};
  if (!bind_arguments({"MolecularForceField.set_position_", kNames, 2, 2}, args, nargs, kwnames, objects)) {
    return nullptr;
  }
  // The index is converted before the coordinates, so when both are wrong the error is about the
  // index. Both conversions finish before the evaluator is called, which means a bad argument
  // never reaches set_position.
  const auto atom = atom_index_argument(objects[0], PffKind::InvalidAtomIndex);
  if (!atom) return nullptr;
  const auto row = position_argument(objects[1]);
  if (!row) return nullptr;
  auto& field = field_of(self);
  // NaN and infinity pass the float conversion above, so refusing them is left to set_position, as
  // is checking the index against the number of atoms. Its refusal comes back in `done` and is
  // raised as a ForceFieldError.
  auto done = without_interpreter_lock([&] { return field.set_position(*atom, *row); });
  if (!done) return raise_force_field_error(done.error());
  Py_RETURN_NONE;
}

PyObject* ff_positions(PyObject* self, PyObject*) {
  auto& field = field_of(self);
  // Unlike the energy and gradient calls, this one returns the rows directly with no error to
  // test. The array is built afterwards, once the interpreter lock is held again.
  auto rows = without_interpreter_lock([&] { return field.positions(); });
  return rows_array(rows).release();
}

PyObject* ff_set_positions(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"positions"};
  PyObject* object = nullptr;
  if (!bind_arguments({"MolecularForceField.set_positions_", kNames, 1, 1}, args, nargs, kwnames, {&object, 1})) {
    return nullptr;
  }
  auto matrix = float64_matrix(object);
  if (!matrix) {
    // Two kinds of failure arrive here. If the conversion itself raised, that exception becomes
    // the cause; otherwise the object was an array with the wrong number of dimensions. A flat
    // array of 12 numbers, for example, reports actual 1 and expected 2.
    if (matrix.error().raised) return raise_input_error(PffKind::CoordinateShape, true, std::nullopt, 3);
    return raise_input_error(PffKind::CoordinateShape, false,
                             static_cast<std::uint64_t>(matrix.error().dimensions), 2);
  }
  // Here `actual` and `expected` count columns, not dimensions as in the branch above: an array of
  // shape (4, 2) reports actual 2 and expected 3.
  if (matrix->columns != 3) {
    return raise_input_error(PffKind::CoordinateShape, false, matrix->columns, 3);
  }
  const std::vector<double> flat = copy_matrix(*matrix);
  // The array reference is dropped as soon as the numbers are copied, while the interpreter lock
  // is still held, as releasing a Python object requires. From here on only `flat` may be read,
  // not the matrix.
  matrix->array = Ref();
  std::vector<std::array<double, 3>> rows(flat.size() / 3);
  // The column check guarantees that the size divides evenly by 3. Twelve values give four rows,
  // and row 2 takes the values at 6, 7 and 8. The number of rows is not compared with the number
  // of atoms here; set_positions receives them as they are.
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = {flat[3 * r], flat[3 * r + 1], flat[3 * r + 2]};
  auto& field = field_of(self);
  auto done = without_interpreter_lock([&] { return field.set_positions(rows); });
  if (!done) return raise_force_field_error(done.error());
  Py_RETURN_NONE;
}

PyObject* ff_fixed_atoms(PyObject* self, PyObject*) {
  auto& field = field_of(self);
  const auto fixed = without_interpreter_lock([&] { return field.fixed_atoms(); });
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(fixed.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    Ref item = to_python(fixed[i]);
    if (!item) return nullptr;
    // PyTuple_SET_ITEM takes over the reference, hence release(). If converting a later item
    // fails, the early return drops the partly filled tuple, which frees the items already placed
    // and skips the empty slots.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return tuple.release();
}

PyObject* ff_set_fixed_atoms(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"atom_ids"};
  PyObject* object = nullptr;
  if (!bind_arguments({"MolecularForceField.set_fixed_atoms_", kNames, 1, 1}, args, nargs, kwnames, {&object, 1})) {
    return nullptr;
  }
  // Any iterable will do, including a set or a generator. The indices are all collected before the
  // evaluator is called once, so a bad item halfway through leaves the fixed set untouched, and an
  // empty iterable passes on an empty list.
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (!iterator) return raise_input_error(PffKind::InvalidFixedAtom, true, std::nullopt, std::nullopt);
  std::vector<std::uint64_t> atoms;
  while (true) {
    Ref item = Ref::steal(PyIter_Next(iterator.get()));
    if (!item) {
      // PyIter_Next returns null both at the end and when the iterator raised, and only the error
      // indicator tells them apart. Without this test, an iterator that failed after two items
      // would quietly set just those two atoms.
      if (PyErr_Occurred()) return raise_input_error(PffKind::InvalidFixedAtom, true, std::nullopt, std::nullopt);
      break;
    }
    const auto atom = atom_index_argument(item.get(), PffKind::InvalidFixedAtom);
    // atom_index_argument has already raised the InvalidFixedAtom error, so it is passed on as it
    // is and not wrapped a second time.
    if (!atom) return nullptr;
    atoms.push_back(*atom);
  }
  auto& field = field_of(self);
  auto done = without_interpreter_lock([&] { return field.set_fixed_atoms(atoms); });
  if (!done) return raise_force_field_error(done.error());
  Py_RETURN_NONE;
}

PyObject* ff_energy(PyObject* self, PyObject*) {
  auto& field = field_of(self);
  // A run of energy() may have to wait for another thread's action on the same evaluator, which is
  // why even this short query gives up the interpreter lock.
  auto energy = without_interpreter_lock([&] { return field.energy(); });
  if (!energy) return raise_force_field_error(energy.error());
  return to_python(*energy).release();
}

// Shared body of the two gradient methods. `zero_fixed` is true for gradient(), which reports zero
// rows for fixed atoms, and false for gradient_unconstrained(), which keeps their real
// derivatives.
PyObject* gradient_of(PyObject* self, bool zero_fixed) {
  auto& field = field_of(self);
  auto gradient = without_interpreter_lock([&] { return field.gradient(zero_fixed); });
  if (!gradient) return raise_force_field_error(gradient.error());
  return rows_array(*gradient).release();
}
PyObject* ff_gradient(PyObject* self, PyObject*) { return gradient_of(self, true); }
PyObject* ff_gradient_unconstrained(PyObject* self, PyObject*) { return gradient_of(self, false); }

PyObject* ff_energy_gradient(PyObject* self, PyObject*) {
  auto& field = field_of(self);
  auto both = without_interpreter_lock([&] { return field.energy_and_gradient(); });
  if (!both) return raise_force_field_error(both.error());
  // Energy and gradient come from a single evaluator call, so both belong to the same positions
  // even if another thread edits them. Calling energy() and gradient() in turn gives no such
  // guarantee. The result is moved into the new Python object, so `both` must not be read
  // afterwards.
  return create_object(force_field_energy_gradient_cell(), std::move(*both)).release();
}

PyObject* minimize_with(PyObject* self, const pff::ForceFieldMinimizeParams& params) {
  auto& field = field_of(self);
  // The watch is created before the interpreter lock is released and stays alive until the
  // function returns, so it spans the whole minimisation. It is asked before `outcome` is
  // examined; otherwise an interrupted run would surface as a ForceFieldError instead of
  // KeyboardInterrupt.
  const InterruptWatch watch;
  auto outcome = without_interpreter_lock([&] { return field.minimize(params); });
  // A Ctrl-C failed the minimisation, the coordinates as they were (or came
  // as it ended): no outcome.
  if (watch.interrupted()) return nullptr;
  if (!outcome) return raise_force_field_error(outcome.error());
  return create_object(force_field_minimize_outcome_cell(), *outcome).release();
}

PyObject* ff_minimize(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"max_iterations", "force_tolerance", "energy_tolerance"};
  PyObject* objects[3] = {nullptr, nullptr, nullptr};
  // The two zeros go with a signature whose parameters are all keyword-only and optional. A slot
  // that was not supplied stays null, which the code below reads as keeping the default.
  if (!bind_arguments({"MolecularForceField.minimize_", kNames, 0, 0}, args, nargs, kwnames, objects)) {
    return nullptr;
  }
  // The record starts with the library's own defaults, and only the supplied arguments overwrite
  // them. With just max_iterations=50, both tolerances keep their default values.
  pff::ForceFieldMinimizeParams params;
  if (objects[0] != nullptr) {
    const auto iterations = to_u32(objects[0]);
    if (!iterations) {
      note_argument("max_iterations");
      return nullptr;
    }
    params.max_iterations = *iterations;
  }
  // Slots 1 and 2 are the two tolerances and share one conversion; the index also picks the name
  // added to the error. Only null counts as omitted: None reaches PyFloat_AsDouble and raises
  // TypeError. No range is checked here.
  for (int i = 1; i < 3; ++i) {
    if (objects[i] == nullptr) continue;
    const double value = PyFloat_AsDouble(objects[i]);
    if (value == -1.0 && PyErr_Occurred()) {
      note_argument(kNames[i]);
      return nullptr;
    }
    (i == 1 ? params.force_tolerance : params.energy_tolerance) = value;
  }
  return minimize_with(self, params);
}

PyObject* ff_minimize_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* object = nullptr;
  if (!bind_arguments({"MolecularForceField.minimize_with_params_", kNames, 1, 1}, args, nargs, kwnames,
                      {&object, 1})) {
    return nullptr;
  }
  // The settings are read into a C++ value before the run, because the minimisation works without
  // the interpreter lock and must not go back to the Python object.
  const auto params = ForceFieldMinimizeParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return minimize_with(self, *params);
}

// Names ending in an underscore change the evaluator's state; the others only read it. The macro
// in each row must match the function's parameters: TARVEX_FASTCALL for those taking args, nargs
// and kwnames, TARVEX_NOARGS for those taking only self. The null row ends the table.
PyMethodDef kMolecularForceFieldMethods[] = {
    {"position", TARVEX_FASTCALL(ff_position),
     "position($self, atom_id)\n--\n\nReturn one atom position as an (x, y, z) tuple in angstroms; invalid "
     "indices raise ForceFieldError."},
    {"set_position_", TARVEX_FASTCALL(ff_set_position),
     "set_position_($self, atom_id, position)\n--\n\nReplace one evaluator atom position with three finite "
     "coordinates in angstroms; invalid input leaves evaluator positions unchanged."},
    {"positions", TARVEX_NOARGS(ff_positions),
     "positions($self)\n--\n\nReturn an independent float64 NumPy array of shape (num_atoms, 3), in "
     "angstroms and atom-index order. Editing the array does not change the evaluator."},
    {"set_positions_", TARVEX_FASTCALL(ff_set_positions),
     "set_positions_($self, positions)\n--\n\nReplace evaluator coordinates from an array-like of shape "
     "(num_atoms, 3). Validate shape, count and finite values before changing state; the source Molecule "
     "is unaffected."},
    {"fixed_atoms", TARVEX_NOARGS(ff_fixed_atoms),
     "fixed_atoms($self)\n--\n\nReturn the tuple of fixed atom indices. Fixed atoms remain in their "
     "current positions during minimization."},
    {"set_fixed_atoms_", TARVEX_FASTCALL(ff_set_fixed_atoms),
     "set_fixed_atoms_($self, atom_ids)\n--\n\nReplace the set of fixed atom indices used by subsequent "
     "minimization. Invalid indices raise ForceFieldError without changing the fixed set."},
    {"energy", TARVEX_NOARGS(ff_energy),
     "energy($self)\n--\n\nEvaluate potential energy in kcal/mol at the current evaluator positions; does "
     "not minimize or modify coordinates."},
    {"gradient", TARVEX_NOARGS(ff_gradient),
     "gradient($self)\n--\n\nReturn an independent float64 (num_atoms, 3) array of energy derivatives in "
     "kcal/(mol angstrom). Fixed-atom rows are zero; physical force is the negative gradient."},
    {"gradient_unconstrained", TARVEX_NOARGS(ff_gradient_unconstrained),
     "gradient_unconstrained($self)\n--\n\nFull energy derivative as an independent float64 (N, 3) array.\n"
     "Fixed-atom rows are not zeroed; the fixed set and positions are unchanged.\n"
     "Physical force is the negative of this gradient."},
    {"energy_gradient", TARVEX_NOARGS(ff_energy_gradient),
     "energy_gradient($self)\n--\n\nReturn energy and the constrained atom-ordered gradient evaluated at "
     "the current positions."},
    {"minimize_", TARVEX_FASTCALL(ff_minimize),
     "minimize_($self, *, max_iterations=..., force_tolerance=..., energy_tolerance=...)\n--\n\nMinimize "
     "evaluator positions in place while holding fixed atoms still. Return ForceFieldMinimizeOutcome with "
     "energy and convergence status; the source Molecule is unchanged. Uses max_iterations, "
     "force_tolerance and energy_tolerance."},
    {"minimize_with_params_", TARVEX_FASTCALL(ff_minimize_with_params),
     "minimize_with_params_($self, params)\n--\n\nMinimize evaluator positions in place using "
     "ForceFieldMinimizeParams and the current fixed atom set; return energy and convergence status "
     "without changing the source Molecule. Uses the supplied configuration object."},
    {nullptr, nullptr, 0, nullptr},
};

// Instances hold the PersistentForceField itself, which field_of reads back. In this code they are
// created by the two build functions, which move a finished evaluator into a new object.
const ClassDescription kMolecularForceField = value_class<pff::PersistentForceField>(
    "MolecularForceField",
    "Owned persistent MMFF/UFF evaluator for interactive coordinate editing.\n\n"
    "Build through mol.mmff_force_field() or mol.uff_force_field(). Position updates\n"
    "and minimize_() change only evaluator state, not the source molecule. Gradients\n"
    "are energy derivatives; physical force is their negative.",
    {.methods = kMolecularForceFieldMethods});

// ---- the Molecule methods that build one ------------------------------------------------

// None, or an id from 0 to 2^64-1 (OverflowError for a negative one).
bool conformer_id_argument(PyObject* object, std::optional<std::uint64_t>& out) {
  // Both a missing argument and an explicit None leave `out` untouched, so the record keeps its
  // default. The float and flag helpers below treat only a missing argument that way.
  if (object == nullptr || object == Py_None) return true;
  const unsigned long long id = PyLong_AsUnsignedLongLong(object);
  // The failure value equals 2^64-1, which is itself a permitted id, so the error indicator has to
  // settle which it is. 18446744073709551615 is accepted, while -1 sets OverflowError and fails.
  if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    note_argument("conformer_id");
    return false;
  }
  out = id;
  return true;
}

// Writes `out` only after a successful conversion, so a missing argument keeps the default already
// in the record. On failure the argument's name is added to the Python error, and false tells the
// caller to return null.
bool float_argument(PyObject* object, const char* name, double& out) {
  if (object == nullptr) return true;
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) {
    note_argument(name);
    return false;
  }
  out = value;
  return true;
}

// Works like float_argument, but leaves it to to_flag to decide which objects count as a flag.
bool flag_argument(PyObject* object, const char* name, bool& out) {
  if (object == nullptr) return true;
  const auto flag = to_flag(object);
  if (!flag) {
    note_argument(name);
    return false;
  }
  out = *flag;
  return true;
}

// Declared ahead because the keyword methods call the build functions before their definitions.
// The `_with_params` forms end in the same two functions, so both ways of passing settings share
// one construction path.
PyObject* build_mmff_field(PyObject* self, const pff::MmffForceFieldParams& params);
PyObject* build_uff_field(PyObject* self, const pff::UffForceFieldParams& params);

PyObject* molecule_mmff_force_field(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"conformer_id", "mmff_variant", "non_bonded_threshold",
                                       "ignore_interfragment_interactions"};
  PyObject* objects[4] = {nullptr, nullptr, nullptr, nullptr};
  if (!bind_arguments({"Molecule.mmff_force_field", kNames, 0, 0}, args, nargs, kwnames, objects)) return nullptr;
  pff::MmffForceFieldParams params;
  // Arguments are converted in signature order and the first failure returns at once, so a call
  // with several bad values reports the earliest one. The molecule has not been borrowed yet at
  // this point.
  if (!conformer_id_argument(objects[0], params.conformer_id)) return nullptr;
  if (objects[1] != nullptr) {
    auto variant = mmff_variant_argument(objects[1]);
    if (!variant) {
      note_argument("mmff_variant");
      return nullptr;
    }
    params.mmff_variant = std::move(*variant);
  }
  if (!float_argument(objects[2], "non_bonded_threshold", params.non_bonded_threshold)) return nullptr;
  if (!flag_argument(objects[3], "ignore_interfragment_interactions", params.ignore_interfragment_interactions)) {
    return nullptr;
  }
  return build_mmff_field(self, params);
}

// The evaluator of `self` with `params`; the molecule is borrowed for the build.
PyObject* build_mmff_field(PyObject* self, const pff::MmffForceFieldParams& params) {
  // The shared borrow lasts until the function returns and so covers the stretch without the
  // interpreter lock. The builder reads the molecule's topology, coordinates and properties by
  // reference then, and another Python thread could otherwise edit them in the middle of the
  // build.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const ops::Molecule& molecule = molecule_value(self);
  const auto& cache = molecule.derived();
  // Cached rings are passed on only if the validity bit is set and the pointer is not null; the
  // bit alone or a leftover entry without it gives null. The pointer leads into the molecule's
  // cache, so it must not be used once the borrow ends.
  const core::RingInfo* rings =
      (cache.validity & ops::derived::ring_info) != 0 && cache.ring_info ? cache.ring_info.get() : nullptr;
  auto field = without_interpreter_lock([&] {
    return pff::PersistentForceField::build_mmff(molecule.topology(), molecule.coordinates().conformers_3d,
                                                 molecule.properties(), rings, params);
  });
  if (!field) {
    pff::ForceFieldError& error = field.error();
    // Records the id the caller asked for, so asking for a missing conformer 7 reports 7. If no id
    // was given, params.conformer_id is empty and so is `actual`. `error` refers into `field`, so
    // the change is seen by the converter below.
    if (error.kind == PffKind::MissingConformer) error.actual = params.conformer_id;
    // Construction errors go through the MMFF converter, whereas errors from a finished evaluator
    // go through make_force_field_error. The UFF builder has its own converter in the same place.
    return raise_exception(convert::make_mmff_force_field_error(error));
  }
  return create_object(molecular_force_field_cell(), std::move(*field)).release();
}

PyObject* molecule_uff_force_field(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"conformer_id", "vdw_threshold", "ignore_interfragment_interactions"};
  PyObject* objects[3] = {nullptr, nullptr, nullptr};
  if (!bind_arguments({"Molecule.uff_force_field", kNames, 0, 0}, args, nargs, kwnames, objects)) return nullptr;
  pff::UffForceFieldParams params;
  if (!conformer_id_argument(objects[0], params.conformer_id)) return nullptr;
  if (!float_argument(objects[1], "vdw_threshold", params.vdw_threshold)) return nullptr;
  if (!flag_argument(objects[2], "ignore_interfragment_interactions", params.ignore_interfragment_interactions)) {
    return nullptr;
  }
  return build_uff_field(self, params);
}

// Follows build_mmff_field step by step, but passes cached valences where the MMFF builder passes
// the molecule's properties.
PyObject* build_uff_field(PyObject* self, const pff::UffForceFieldParams& params) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const ops::Molecule& molecule = molecule_value(self);
  const auto& cache = molecule.derived();
  const core::RingInfo* rings =
      (cache.validity & ops::derived::ring_info) != 0 && cache.ring_info ? cache.ring_info.get() : nullptr;
  // Valences are optional input: without a valid cache entry the optional stays empty and the
  // builder gets null. The cache is walked with unsigned 32-bit values while the builder's rows
  // take signed ones, so the values are copied one by one instead of passed by pointer.
  std::optional<core::ValenceRows> valences;
  if ((cache.validity & ops::derived::valence) != 0 && cache.valence_cache) {
    valences.emplace();
    for (std::uint32_t v : cache.valence_cache->explicit_valence) {
      valences->explicit_valence.push_back(static_cast<std::int32_t>(v));
    }
    for (std::uint32_t v : cache.valence_cache->implicit_hydrogens) {
      valences->implicit_hydrogens.push_back(static_cast<std::int32_t>(v));
    }
  }
  auto field = without_interpreter_lock([&] {
    // `&*valences` points into the local optional, which outlives the call. As with the rings,
    // null tells the builder that nothing was cached.
    return pff::PersistentForceField::build_uff(molecule.topology(), molecule.coordinates().conformers_3d,
                                                valences ? &*valences : nullptr, rings, params);
  });
  if (!field) {
    pff::ForceFieldError& error = field.error();
    if (error.kind == PffKind::MissingConformer) error.actual = params.conformer_id;
    return raise_exception(convert::make_uff_force_field_error(error));
  }
  return create_object(molecular_force_field_cell(), std::move(*field)).release();
}

// The `_with_params` forms: `params` by position or keyword, its record
// copied under a shared borrow before the molecule is borrowed.
template <class Binding, auto Build>
PyObject* build_with_params(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  // Binding chooses the settings class that is accepted, and Build is a function fixed at compile
  // time, so each pairing gets its own instantiation. `function` is the qualified method name
  // given to bind_arguments.
  static const char* const kNames[] = {"params"};
  PyObject* object = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&object, 1})) return nullptr;
  auto params = Binding::read_argument(object, "params");
  if (!params) return nullptr;
  // Build takes the record by const reference; the local optional keeps it alive until the
  // evaluator has been built and wrapped.
  return Build(self, *params);
}

PyObject* molecule_mmff_force_field_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  return build_with_params<MmffForceFieldParamsBinding, &build_mmff_field>(
      "Molecule.mmff_force_field_with_params", self, args, nargs, kwnames);
}

PyObject* molecule_uff_force_field_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  return build_with_params<UffForceFieldParamsBinding, &build_uff_field>(
      "Molecule.uff_force_field_with_params", self, args, nargs, kwnames);
}

}  // namespace

ClassTypeCell& mmff_force_field_params_cell() { return MmffForceFieldParamsBinding::cell(); }
ClassTypeCell& uff_force_field_params_cell() { return UffForceFieldParamsBinding::cell(); }
ClassTypeCell& force_field_minimize_params_cell() { return ForceFieldMinimizeParamsBinding::cell(); }
// The cell is a function-local static, created on the first call and the same object on each later
// one. This also lets methods further up use it through the function without depending on the
// order in which globals are initialised.
ClassTypeCell& force_field_energy_gradient_cell() {
  static ClassTypeCell cell(kForceFieldEnergyGradient);
  return cell;
}
ClassTypeCell& force_field_minimize_outcome_cell() {
  static ClassTypeCell cell(kForceFieldMinimizeOutcome);
  return cell;
}
ClassTypeCell& molecular_force_field_cell() {
  static ClassTypeCell cell(kMolecularForceField);
  return cell;
}

// Adds read-only context properties to the force-field exception classes by running a small piece
// of Python. It returns 0 on success and -1 on failure; the module argument is not used.
// Properties set before a failure stay in place.
int install_persistent_error_properties(PyObject*) {
  // A property per context field, reading the attribute the converters set
  // (its name with a leading underscore).
  static constexpr const char* kSource =
      "def getter(field):\n"
      "    def read(self):\n"
      "        return getattr(self, '_' + field, None)\n"
      "    doc = 'The {} context recorded by this force-field error, or None when not applicable.'\n"
      "    return property(read, doc=doc.format(field.replace('_', ' ')))\n";
  Ref code = Ref::steal(Py_CompileString(kSource, "_persistent_error_properties", Py_file_input));
  if (!code) return -1;
  Ref globals = Ref::steal(PyDict_New());
  // The snippet uses getattr and property, which Python looks up through the builtins of its
  // globals, so the fresh dictionary is given them explicitly.
  if (!globals || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0) return -1;
  // The same dictionary serves as globals and locals, so the function defined by the snippet ends
  // up where the next lookup expects it. Running the code only defines `getter`; no property
  // exists yet.
  Ref done = Ref::steal(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
  if (!done) return -1;
  PyObject* getter = PyDict_GetItemString(globals.get(), "getter");  // borrowed
  if (getter == nullptr) return -1;
  // Each name serves as the property name and, with a leading underscore, as the attribute it
  // reads: atom_index reads _atom_index, and its documentation says "atom index". An exception
  // without that attribute gives None instead of raising AttributeError.
  static constexpr const char* kFields[] = {"requested", "kind", "atom_index", "component", "actual", "expected"};
  for (const char* name : {"ForceFieldError", "MmffForceFieldError", "UffForceFieldError"}) {
    Ref cls = exception_class(name);
    if (!cls) return -1;
    for (const char* field : kFields) {
      // Calls getter(field) anew for each class and field, so six names on three classes make 18
      // property objects. Each property remembers its own field because `field` is a parameter of
      // getter, not a loop variable shared by them all.
      Ref property = Ref::steal(PyObject_CallFunction(getter, "s", field));
      if (!property || PyObject_SetAttrString(cls.get(), field, property.get()) < 0) return -1;
    }
  }
  return 0;
}

// Returns the table row by value. Its name and documentation are string literals, so the pointers
// stay valid after the row is copied into a method table.
PyMethodDef molecule_mmff_force_field_method() {
  return {"mmff_force_field", TARVEX_FASTCALL(molecule_mmff_force_field),
          "mmff_force_field($self, *, conformer_id=..., mmff_variant=..., non_bonded_threshold=..., "
          "ignore_interfragment_interactions=...)\n--\n\nCreate an owned persistent MMFF evaluator from the "
          "selected stored conformer. Later evaluator edits do not change this molecule."};
}

// The method name stands both here and in the string passed to build_with_params, which serves the
// argument binder. A rename has to change both, together with the signature at the start of the
// documentation.
PyMethodDef molecule_mmff_force_field_with_params_method() {
  return {"mmff_force_field_with_params", TARVEX_FASTCALL(molecule_mmff_force_field_with_params),
          "mmff_force_field_with_params($self, params)\n--\n\nCreate an owned persistent MMFF evaluator from "
          "the selected stored conformer. Later evaluator edits do not change this molecule. Uses the supplied "
          "configuration object."};
}

// The signature text repeats the names in kNames of molecule_uff_force_field by hand. Nothing ties
// the two together, so a parameter added there must be added here as well for help() to show it.
PyMethodDef molecule_uff_force_field_method() {
  return {"uff_force_field", TARVEX_FASTCALL(molecule_uff_force_field),
          "uff_force_field($self, *, conformer_id=..., vdw_threshold=..., "
          "ignore_interfragment_interactions=...)\n--\n\nCreate an owned persistent UFF evaluator from the "
          "selected stored conformer. Later evaluator edits do not change this molecule."};
}

PyMethodDef molecule_uff_force_field_with_params_method() {
  return {"uff_force_field_with_params", TARVEX_FASTCALL(molecule_uff_force_field_with_params),
          "uff_force_field_with_params($self, params)\n--\n\nCreate an owned persistent UFF evaluator from the "
          "selected stored conformer. Later evaluator edits do not change this molecule. Uses the supplied "
          "configuration object."};
}

}  // namespace tarvex::py

#undef PFF_ENERGY_DOC
#undef PFF_CONFORMER_ID_DOC
#undef PFF_INTERFRAGMENT_DOC
#undef PFF_SETTINGS_CLOSING

// UFF from Python: the parameter classes UffEvaluationParams,
// UffOptimizationParams and UffConformerOptimizationParams; the read-only
// result classes UffEnergyGradient, UffOptimizationResult, UffConformerResult
// and UffConformerOptimizationResult; the error kind UffOptimizationErrorKind
// that a raised UffOptimizationError carries; and the UFF methods of Molecule.
//
// Every Molecule method binds its arguments, takes a shared borrow of the
// molecule for the whole call, reads the parameter object's record, calls
// the UFF operation and converts its result. Every failure is an
// OperationError (kind "UffOptimization" with the UffOptimizationError as
// its cause, or the missing-valence "InvalidDerivedCache"). None of them
// changes the molecule, nor does a Ctrl-C during a minimisation, which
// raises KeyboardInterrupt.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/src/forcefield/uff_binding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/uff_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/forcefield/forcefield_fields.hpp"
#include "python/src/forcefield/persistent_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

namespace uff_ff = tarvex::forcefield;

// Shared by the `vdw_threshold` field of the three parameter classes below, so a change to this
// wording shows up in each of them.
constexpr const char* kUffVdwDoc =
    "UFF van der Waals interaction threshold used during force-field construction.";

// ---- field conversions ------------------------------------------------------------------

template <class R>
constexpr ParameterField<R> uff_vdw_field() {
  // The member pointer is resolved for whichever record the template is instantiated with, so a
  // record without a `vdw_threshold` member fails to compile here instead of misbehaving at run
  // time.
  return float_field<R, &R::vdw_threshold>("vdw_threshold", kUffVdwDoc);
}

// ---- the parameter classes --------------------------------------------------------------

struct UffEvaluationParamsSpec {
  using Record = ops::UffEvaluationParams;
  // Everything the declaration points at is a function-local static: the declaration gets the
  // field array and the raw `doc.c_str()` pointer, and both must outlive it. They are built in
  // order on the first call, fields and text before the declaration that refers to them. Making
  // `doc` an ordinary local would leave the class with a dangling docstring.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        uff_vdw_field<R>(),
        forcefield_conformer_id_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    // The text up to `--` and the blank line is the signature CPython shows for the class. It is
    // written by hand, so its names, order and defaults have to be kept in step with the field
    // array above and with the record's own default values.
    static const std::string doc =
        std::string("UffEvaluationParams(vdw_threshold=10.0, conformer_id=None, "
                    "ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for UFF energy and gradient evaluation.") +
        kForceFieldParamsClosing;
    // The trailing count is the number of entries in `fields` and is not derived from the array.
    // Adding a field means raising it too: with a fourth entry and a count of 3, the last one
    // would not be covered by the count.
    static const ParameterClass<R> declaration{"UffEvaluationParams", doc.c_str(), fields, 3};
    return declaration;
  }
};
using UffEvaluationParamsBinding = ParameterClassBinding<UffEvaluationParamsSpec>;

// Takes the three evaluation settings and puts an iteration limit in front of them, hence the
// field count of 4. The record type differs from the evaluation one, so an object of one class
// does not supply the record the other's operation expects.
struct UffOptimizationParamsSpec {
  using Record = ops::UffMoleculeOptimizationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        forcefield_max_iterations_field<R>(),
        uff_vdw_field<R>(),
        forcefield_conformer_id_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    static const std::string doc =
        std::string("UffOptimizationParams(max_iterations=1000, vdw_threshold=10.0, "
                    "conformer_id=None, ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for single-conformer UFF minimization.") +
        kForceFieldParamsClosing;
    static const ParameterClass<R> declaration{"UffOptimizationParams", doc.c_str(), fields, 4};
    return declaration;
  }
};
using UffOptimizationParamsBinding = ParameterClassBinding<UffOptimizationParamsSpec>;

// Has no conformer id, since the operation covers the stored conformers rather than one selected
// by id; a thread count takes its place. The record comes from the force-field namespace, whereas
// the two classes above use records of the operation layer.
struct UffConformerOptimizationParamsSpec {
  using Record = uff_ff::UffConformerOptimizationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        forcefield_num_threads_field<R>(),
        forcefield_max_iterations_field<R>(),
        uff_vdw_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    static const std::string doc =
        std::string("UffConformerOptimizationParams(num_threads=1, max_iterations=1000, "
                    "vdw_threshold=10.0, ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for multi-conformer UFF minimization.") +
        kForceFieldParamsClosing;
    static const ParameterClass<R> declaration{"UffConformerOptimizationParams", doc.c_str(), fields,
                                               4};
    return declaration;
  }
};
using UffConformerOptimizationParamsBinding = ParameterClassBinding<UffConformerOptimizationParamsSpec>;

// ---- the result values ------------------------------------------------------------------

#define UFF_ENERGY_DOC "Force-field potential energy in kcal/mol."
// These texts are macros and not constants because they are joined to a signature literal such as
// `"needs_more($self)\n--\n\n"` by adjacent-literal concatenation, which works only on literals.
// They are undefined again at the end.
#define UFF_NEEDS_MORE_DOC \
  "Whether optimization stopped before convergence and may need additional iterations."
#define UFF_STATUS_DOC "Optimizer status code; zero indicates convergence."
#define UFF_MOLECULE_DOC \
  "Return the molecule produced by this operation; the input molecule remains independently owned."

// UffEnergyGradient

PyObject* uff_gradient_energy(PyObject* self, PyObject*) {
  return to_python(instance_value<ops::UffEnergyGradient>(self).energy).release();
}
PyObject* uff_gradient_values(PyObject* self, PyObject*) {
  // The reference keeps the values inside the Python instance and the span only views them, so no
  // temporary vector is made. The list is flat, one float per Cartesian component, not one entry
  // per atom.
  const auto& gradient = instance_value<ops::UffEnergyGradient>(self).gradient;
  return list_object(std::span<const double>(gradient)).release();
}

// CPython walks this table until it meets a null name, so the last row must stay last; a row added
// after it would never be seen.
PyMethodDef kUffEnergyGradientMethods[] = {
    {"energy", TARVEX_NOARGS(uff_gradient_energy), "energy($self)\n--\n\n" UFF_ENERGY_DOC},
    {"gradient", TARVEX_NOARGS(uff_gradient_values),
     "gradient($self)\n--\n\nReturn atom-ordered Cartesian energy derivatives in kcal/(mol "
     "angstrom); physical force is the negative gradient."},
    {nullptr, nullptr, 0, nullptr},
};

// Only describes the class. The Python type is reached through `uff_energy_gradient_cell()`, which
// hands this description to its cell, so the method table named here has to live as long as the
// module does; at namespace scope it does.
const ClassDescription kUffEnergyGradient = value_class<ops::UffEnergyGradient>(
    "UffEnergyGradient", "UFF energy in kcal/mol and atom-ordered Cartesian energy derivatives.",
    {.methods = kUffEnergyGradientMethods});

// UffOptimizationResult

PyObject* uff_result_molecule(PyObject* self, PyObject*) {
  return molecule_object(instance_value<ops::UffOptimizationResult>(self).molecule).release();
}
PyObject* uff_result_needs_more(PyObject* self, PyObject*) {
  // Derived from the status code and not stored separately, so the two accessors cannot disagree:
  // status 0 gives False and status 1 gives True. The final energy is available in both cases,
  // because stopping early is a result here and not an exception.
  return to_python(instance_value<ops::UffOptimizationResult>(self).status_code > 0).release();
}
PyObject* uff_result_status_code(PyObject* self, PyObject*) {
  return to_python(instance_value<ops::UffOptimizationResult>(self).status_code).release();
}
PyObject* uff_result_energy(PyObject* self, PyObject*) {
  return to_python(instance_value<ops::UffOptimizationResult>(self).energy).release();
}
PyObject* uff_result_repr(PyObject* self) {
  const auto& result = instance_value<ops::UffOptimizationResult>(self);
  const std::string text = "UffOptimizationResult(needs_more=" + std::to_string(result.status_code) +
                           ", energy=" + plain_decimal(result.energy) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kUffOptimizationResultMethods[] = {
    {"molecule", TARVEX_NOARGS(uff_result_molecule), "molecule($self)\n--\n\n" UFF_MOLECULE_DOC},
    {"needs_more", TARVEX_NOARGS(uff_result_needs_more), "needs_more($self)\n--\n\n" UFF_NEEDS_MORE_DOC},
    {"status_code", TARVEX_NOARGS(uff_result_status_code), "status_code($self)\n--\n\n" UFF_STATUS_DOC},
    {"energy", TARVEX_NOARGS(uff_result_energy), "energy($self)\n--\n\n" UFF_ENERGY_DOC},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kUffOptimizationResultSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(uff_result_repr)},
    {0, nullptr},
};

const ClassDescription kUffOptimizationResult = value_class<ops::UffOptimizationResult>(
    "UffOptimizationResult", "Optimized molecule with UFF convergence status and final energy in kcal/mol.",
    {.methods = kUffOptimizationResultMethods, .slots = kUffOptimizationResultSlots});

// UffConformerResult

PyObject* uff_conf_needs_more(PyObject* self, PyObject*) {
  // Same rule as for the single-conformer result, applied to this conformer's own status: one
  // conformer may report True while its neighbours have converged.
  return to_python(instance_value<uff_ff::UffConformerOutcome>(self).status > 0).release();
}
PyObject* uff_conf_status_code(PyObject* self, PyObject*) {
  return to_python(instance_value<uff_ff::UffConformerOutcome>(self).status).release();
}
PyObject* uff_conf_energy(PyObject* self, PyObject*) {
  return to_python(instance_value<uff_ff::UffConformerOutcome>(self).energy).release();
}
PyObject* uff_conf_conformer_id(PyObject* self, PyObject*) {
  // The identifier travels with the outcome, so a caller can match a report to its conformer
  // without relying on list positions. With stored ids 4 and 9, for example, the second report
  // would carry 9, not 1.
  return to_python(instance_value<uff_ff::UffConformerOutcome>(self).conformer_id).release();
}
PyObject* uff_conf_repr(PyObject* self) {
  const auto& outcome = instance_value<uff_ff::UffConformerOutcome>(self);
  const std::string text = "UffConformerResult(needs_more=" + std::to_string(outcome.status) +
                           ", energy=" + plain_decimal(outcome.energy) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kUffConformerResultMethods[] = {
    {"needs_more", TARVEX_NOARGS(uff_conf_needs_more), "needs_more($self)\n--\n\n" UFF_NEEDS_MORE_DOC},
    {"status_code", TARVEX_NOARGS(uff_conf_status_code), "status_code($self)\n--\n\n" UFF_STATUS_DOC},
    {"energy", TARVEX_NOARGS(uff_conf_energy), "energy($self)\n--\n\n" UFF_ENERGY_DOC},
    {"conformer_id", TARVEX_NOARGS(uff_conf_conformer_id),
     "conformer_id($self)\n--\n\nStored 3D conformer identifier used by this operation; not its "
     "position in the conformer list."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kUffConformerResultSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(uff_conf_repr)},
    {0, nullptr},
};

const ClassDescription kUffConformerResult = value_class<uff_ff::UffConformerOutcome>(
    "UffConformerResult", "One source-ordered conformer status and final UFF energy.",
    {.methods = kUffConformerResultMethods, .slots = kUffConformerResultSlots});

// UffConformerOptimizationResult

PyObject* uff_confs_molecule(PyObject* self, PyObject*) {
  return molecule_object(instance_value<ops::UffConformerOptimizationResult>(self).molecule).release();
}
// Builds a new list with new item objects on each call, so a caller who edits the returned list
// does not alter the stored result. With no conformer results the loop is skipped and the list is
// empty.
PyObject* uff_confs_results(PyObject* self, PyObject*) {
  const auto& results = instance_value<ops::UffConformerOptimizationResult>(self).conformer_results;
  // The list is created at full length with empty slots, and these must all be filled before it
  // reaches Python code. If an item cannot be made, the early return drops the partly filled list,
  // which CPython's list destructor accepts, and releases the items already placed.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(results.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    Ref item = create_object(uff_conformer_result_cell(), results[i]);
    if (!item) return nullptr;
    // `PyList_SET_ITEM` takes over the reference, which is why the item is released into it; using
    // `get()` here would let the item be freed while the list still points at it. It also does no
    // bounds check, relying on the list having been sized from the same `results`.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}
PyObject* uff_confs_repr(PyObject* self) {
  const std::string text =
      "UffConformerOptimizationResult(conformers=" +
      std::to_string(instance_value<ops::UffConformerOptimizationResult>(self).conformer_results.size()) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kUffConformerOptimizationResultMethods[] = {
    {"molecule", TARVEX_NOARGS(uff_confs_molecule), "molecule($self)\n--\n\n" UFF_MOLECULE_DOC},
    {"conformer_results", TARVEX_NOARGS(uff_confs_results),
     "conformer_results($self)\n--\n\nPer-conformer optimization reports in input conformer order."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kUffConformerOptimizationResultSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(uff_confs_repr)},
    {0, nullptr},
};

const ClassDescription kUffConformerOptimizationResult =
    value_class<ops::UffConformerOptimizationResult>(
        "UffConformerOptimizationResult",
        "Optimized molecule with per-conformer UFF statuses and final energies.",
        {.methods = kUffConformerOptimizationResultMethods,
         .slots = kUffConformerOptimizationResultSlots});

// UffOptimizationErrorKind: made by the exception converter from a kind code
// (0 and 1 a missing conformer without and with a requested id, 2 Rings,
// 3 Optimization, 4 ConformerOptimization, 5 Evaluation) and the selector.

struct UffErrorKindValue {
  // Doubles as the index into `kUffErrorKindNames`, which is read without a bounds check, so it
  // must stay in 0 to 4. It is not the constructor's code, which runs from 0 to 5.
  std::uint8_t variant = 0;  // 0 MissingConformer .. 4 Evaluation
  // Set only for a missing conformer that was asked for by id. An empty value is distinct from id
  // 0, which is a valid request.
  std::optional<std::uint64_t> requested;
};

// The position is the meaning: entry n names variant n. Reordering or inserting names changes what
// existing variants print, and the code arithmetic in the constructor and in `__reduce__` has to
// follow.
constexpr const char* kUffErrorKindNames[] = {"MissingConformer", "Rings", "Optimization",
                                              "ConformerOptimization", "Evaluation"};

// Serves as `tp_new`: binds one required and one optional argument, checks the code's range, folds
// the six codes into five variants and stores the value in an instance of the type being
// constructed.
PyObject* uff_error_kind_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* const kNames[] = {"code", "requested"};
  PyObject* given[2] = {};
  if (!bind_arguments({"UffOptimizationErrorKind.__new__", kNames, 2, 1}, args, kwargs, given)) {
    return nullptr;
  }
  const auto code = to_u64(given[0]);
  if (!code) {
    note_argument("code");
    return nullptr;
  }
  // This range check is what keeps the variant inside the name table. It has to come before the
  // narrowing to `uint8_t` below, since a large code such as 256 would otherwise wrap to a small
  // number and pass as a valid variant.
  if (*code > 5) {
    PyErr_SetString(PyExc_ValueError, "UffOptimizationErrorKind code must lie in 0 to 5");
    return nullptr;
  }
  UffErrorKindValue value;
  // Codes 0 and 1 share the missing-conformer variant, so every later code moves down by one: 0
  // and 1 give 0, 2 gives 1 (`Rings`), and 5 gives 4 (`Evaluation`). The test for 0 also keeps the
  // unsigned subtraction from wrapping.
  value.variant = static_cast<std::uint8_t>(*code == 0 ? 0 : *code - 1);
  // The id is looked at only for code 1; with another code it is ignored, whatever its type. Code
  // 1 with the id omitted or None is accepted and yields the same value as code 0. An omitted
  // argument leaves a null slot, so that test must come before the others.
  if (*code == 1 && given[1] != nullptr && given[1] != Py_None) {
    const auto requested = to_u64(given[1]);
    if (!requested) {
      note_argument("requested");
      return nullptr;
    }
    value.requested = *requested;
  }
  return create_instance(type, value).release();
}

// Gives the bare variant name, except for a missing conformer, where the id is spelled out: id 7
// gives `MissingConformer { requested: Some(7) }` and no id gives `MissingConformer { requested:
// None }`. The repr wraps this text, so the repr is for reading and is not a constructor call that
// can be evaluated.
std::string uff_error_kind_debug(const UffErrorKindValue& value) {
  std::string text = kUffErrorKindNames[value.variant];
  if (value.variant == 0) {
    text += " { requested: ";
    text += value.requested ? "Some(" + std::to_string(*value.requested) + ")" : std::string("None");
    text += " }";
  }
  return text;
}

PyObject* uff_error_kind_variant(PyObject* self, void*) {
  return to_python(std::string_view(kUffErrorKindNames[instance_value<UffErrorKindValue>(self).variant]))
      .release();
}
PyObject* uff_error_kind_requested(PyObject* self, void*) {
  const auto& value = instance_value<UffErrorKindValue>(self);
  if (!value.requested) Py_RETURN_NONE;
  return to_python(*value.requested).release();
}
PyObject* uff_error_kind_repr(PyObject* self) {
  const std::string text =
      "UffOptimizationErrorKind(" + uff_error_kind_debug(instance_value<UffErrorKindValue>(self)) + ")";
  return to_python(std::string_view(text)).release();
}
PyObject* uff_error_kind_compare(PyObject* self, PyObject* other, int op) {
  PyTypeObject* type = uff_optimization_error_kind_cell().get_or_create();
  if (type == nullptr) return nullptr;
  // Ordering operators and foreign objects yield NotImplemented, so Python tries the other operand
  // and then falls back: `==` becomes an identity test and `<` raises TypeError. The type check
  // must precede `instance_value` on `other`, which reads that object's storage as an
  // `UffErrorKindValue`.
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, type)) Py_RETURN_NOTIMPLEMENTED;
  const auto& a = instance_value<UffErrorKindValue>(self);
  const auto& b = instance_value<UffErrorKindValue>(other);
  // Two empty ids compare equal, while an empty id and id 0 do not. For the other four variants
  // the id is always empty, so the variant alone decides.
  const bool equal = a.variant == b.variant && a.requested == b.requested;
  return to_python(op == Py_EQ ? equal : !equal).release();
}

PyGetSetDef kUffErrorKindGetSets[] = {
    {"variant", TARVEX_GETTER(uff_error_kind_variant), nullptr,
     "Named variant/category of the result.", nullptr},
    {"requested", TARVEX_GETTER(uff_error_kind_requested), nullptr,
     "Requested conformer identifier in a missing-conformer error, when available.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Pickled as the constructor call that made it, so that an error carrying
// it crosses a process pool.
PyObject* uff_error_kind_reduce(PyObject* self, PyObject*) {
  const auto& value = instance_value<UffErrorKindValue>(self);
  // Inverse of the mapping in the constructor. A missing conformer gives code 1 when it has an id
  // and 0 when it has none; the others move up by one, so `Rings`, variant 1, goes out as code 2
  // and comes back as variant 1. Change both places together, or unpickling gives a different
  // category.
  const int code = value.variant == 0 ? (value.requested ? 1 : 0) : value.variant + 1;
  Ref requested = value.requested ? to_python(*value.requested) : Ref::borrow(Py_None);
  if (!requested) return nullptr;
  // Produces `(type, (code, requested))`, the pair from which pickle calls the type with those two
  // arguments. `O` adds its own reference, so `requested` keeps its reference and drops it on
  // return.
  return Py_BuildValue("(O(iO))", reinterpret_cast<PyObject*>(Py_TYPE(self)), code, requested.get());
}

PyMethodDef kUffErrorKindMethods[] = {
    {"__reduce__", TARVEX_NOARGS(uff_error_kind_reduce),
     "__reduce__($self)\n--\n\nReturn the pickle form: the kind code and the requested id."},
    {nullptr, nullptr, 0, nullptr},
};

// The class defines equality but is deliberately unhashable: `hash()` on a kind raises TypeError,
// so it cannot be a dict key or a set member. Code that needs a key can use the `variant` string.
PyType_Slot kUffErrorKindSlots[] = {
    {Py_tp_new, TARVEX_SLOT(uff_error_kind_construct)},
    {Py_tp_repr, TARVEX_SLOT(uff_error_kind_repr)},
    {Py_tp_richcompare, TARVEX_SLOT(uff_error_kind_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

const ClassDescription kUffOptimizationErrorKind = value_class<UffErrorKindValue>(
    "UffOptimizationErrorKind",
    "UffOptimizationErrorKind(code, requested=None)\n--\n\n"
    "Stable categories; unavailable geometry is not a guessed 2D fallback.",
    {.methods = kUffErrorKindMethods, .getsets = kUffErrorKindGetSets,
     .slots = kUffErrorKindSlots});

// ---- Molecule methods -------------------------------------------------------------------

bool uff_params_object(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       PyObject*& params) {
  static const char* const kNames[] = {"params"};
  // The one-element span is laid directly over the caller's pointer, so binding writes the
  // argument straight into it. The pointer is a borrowed reference that the callers never release.
  // `params` is required and may be passed by position or by keyword.
  return bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&params, 1});
}

// Common tail of the two evaluation methods, which differ only in where the record comes from. The
// caller must already hold the shared borrow, because `molecule` refers into the Python object.
PyObject* uff_energy_gradient_result(const ops::Molecule& molecule, const ops::UffEvaluationParams& params) {
  auto result = ops::uff_energy_gradient_op(molecule, params);
  if (!result) return raise_operation_error(result.error());
  return create_object(uff_energy_gradient_cell(), std::move(*result)).release();
}

PyObject* uff_energy_gradient(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // A value-initialised record supplies the defaults here, without going through the Python
  // parameter class. The defaults shown in that class's signature text must therefore match the
  // record's.
  return uff_energy_gradient_result(molecule_value(self), ops::UffEvaluationParams{});
}

PyObject* uff_energy_gradient_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!uff_params_object("Molecule.uff_energy_gradient_with_params", args, nargs, kwnames, object)) {
    return nullptr;
  }
  // The borrow is a scoped object, so it lasts through reading the parameters, the evaluation and
  // the conversion of the result. It is taken after binding, so a call with the wrong arguments
  // fails before the molecule is touched at all.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = UffEvaluationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return uff_energy_gradient_result(molecule_value(self), *params);
}

PyObject* uff_optimized_result(const ops::Molecule& molecule, const ops::UffMoleculeOptimizationParams& params) {
  // The watch has to be in place before the minimisation starts and stay alive until it has been
  // asked, or a Ctrl-C during the run would go unnoticed. The interruption test comes before the
  // error test, so an operation error caused by the interruption is not raised in place of
  // KeyboardInterrupt.
  const InterruptWatch watch;
  auto result = ops::with_uff_optimized_op(molecule, params);
  // A Ctrl-C failed the minimisation (or came as it ended): no result.
  if (watch.interrupted()) return nullptr;
  if (!result) return raise_operation_error(result.error());
  // Moving the result hands the new molecule to the Python object without copying it first;
  // `result` must not be read after this.
  return create_object(uff_optimization_result_cell(), std::move(*result)).release();
}

PyObject* with_uff_optimized(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return uff_optimized_result(molecule_value(self), ops::UffMoleculeOptimizationParams{});
}

PyObject* with_uff_optimized_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!uff_params_object("Molecule.with_uff_optimized_with_params", args, nargs, kwnames, object)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = UffOptimizationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return uff_optimized_result(molecule_value(self), *params);
}

PyObject* uff_optimized_conformers_result(const ops::Molecule& molecule,
                                          const uff_ff::UffConformerOptimizationParams& params) {
  // Follows the same order as the single-conformer helper: watch, run, ask about interruption,
  // then look at the error. An interrupted run gives back no partial list, even for conformers
  // that had already finished.
  const InterruptWatch watch;
  auto result = ops::with_uff_optimized_conformers_op(molecule, params);
  if (watch.interrupted()) return nullptr;
  if (!result) return raise_operation_error(result.error());
  return create_object(uff_conformer_optimization_result_cell(), std::move(*result)).release();
}

PyObject* with_uff_optimized_conformers(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return uff_optimized_conformers_result(molecule_value(self), uff_ff::UffConformerOptimizationParams{});
}

PyObject* with_uff_optimized_conformers_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                    PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!uff_params_object("Molecule.with_uff_optimized_conformers_with_params", args, nargs, kwnames, object)) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = UffConformerOptimizationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return uff_optimized_conformers_result(molecule_value(self), *params);
}

#define UFF_ENERGY_TEXT                                                                       \
  "Evaluate UFF energy in kcal/mol and atom-ordered Cartesian energy derivatives at the " \
  "selected stored coordinates."
#define UFF_WITH_PARAMS_TEXT " Uses the supplied configuration object."
#define UFF_OPTIMIZE_TEXT                                                                      \
  "Optimize the selected 3D conformer with UFF and return UffOptimizationResult containing " \
  "the new molecule, convergence status and final energy. The source molecule is unchanged."
#define UFF_OPTIMIZE_ALL_TEXT                                                                 \
  "Optimize stored 3D conformers with UFF and return a new molecule with per-conformer "    \
  "convergence statuses and energies. The source molecule is unchanged."

// The UffParameterQueryError of a failed parameter query: caused by an
// UffParameterError (its kind the UffParameterErrorKind of the failure) for a
// typing or parameter-table failure, by the OperationError for a missing
// valence assignment.
PyObject* raise_uff_parameter_query(const ops::UffParameterQueryFailure& failure) {
  // Builds the exceptions from the inside out and always returns null, so callers can write
  // `return raise_uff_parameter_query(...)`. If a step on the way fails, it returns early and the
  // query error itself is not raised.
  std::string message;
  std::string_view kind = "Cache";
  Ref cause;
  if (const auto* operation = std::get_if<ops::OperationError>(&failure)) {
    message = operation->message();
    cause = exception_from_error(*operation);
  } else {
    const auto& setup = std::get<forcefield::UffSetupError>(failure);
    const std::string_view variant = setup.variant_name();
    const tarvex::Error* inner = setup.source();
    std::size_t member = 0;  // Preparation
    // The text and the kind come from the inner error when there is one. A table failure uses its
    // message and a typing failure its debug form. Any other variant, or one of these two without
    // a source, keeps member 0 and uses the setup error's own message.
    if (variant == "ParameterTable" && inner != nullptr) {
      member = 1;
      message = inner->message();
    } else if (variant == "Typing" && inner != nullptr) {
      member = 2;
      message = inner->debug();
    } else {
      message = setup.message();
    }
    kind = "Parameters";
    Ref parameter_class = exception_class("UffParameterError");
    if (!parameter_class) return nullptr;
    // `s#` passes the length along with the pointer, so the text is taken whole and need not end
    // at a null byte.
    cause = Ref::steal(PyObject_CallFunction(parameter_class.get(), "s#", message.data(),
                                             static_cast<Py_ssize_t>(message.size())));
    if (!cause) return nullptr;
    // `member` is a position in the Python enum, so 0, 1 and 2 rely on the order in which
    // `UffParameterErrorKind` lists its members.
    Ref member_object = enum_member_object(EnumLike::UffParameterErrorKind, member);
    if (!member_object || set_attribute(cause.get(), "_kind", member_object.get()) < 0) return nullptr;
    // Adds a third level when the setup error has a source to convert: the query error is caused
    // by the parameter error, which is caused by this one. `PyException_SetCause` takes over the
    // reference, hence the release.
    Ref chain = source_error_to_exception(setup);
    if (chain) PyException_SetCause(cause.get(), chain.release());
  }
  // Serves the operation-error branch, where the conversion may have produced nothing; the other
  // branch has already checked its own cause.
  if (!cause) return nullptr;
  Ref query_class = exception_class("UffParameterQueryError");
  if (!query_class) return nullptr;
  Ref error = Ref::steal(PyObject_CallFunction(query_class.get(), "s#", message.data(),
                                               static_cast<Py_ssize_t>(message.size())));
  if (!error) return nullptr;
  // `domain` is the same for both branches, while `kind` tells them apart: `Parameters` for a
  // typing or table failure and `Cache` for an operation error. Python code can therefore choose
  // on attributes without parsing the message.
  Ref domain = to_python(std::string_view("uff_parameters"));
  Ref kind_text = to_python(kind);
  if (!domain || !kind_text || set_attribute(error.get(), "domain", domain.get()) < 0 ||
      set_attribute(error.get(), "kind", kind_text.get()) < 0) {
    return nullptr;
  }
  PyException_SetCause(error.get(), cause.release());
  // `PyErr_SetObject` takes its own reference, so `error` is only lent and its local reference is
  // dropped on return. The cause must be attached before this, while the exception is still held
  // only here.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  return nullptr;
}

PyObject* uff_has_all_molecule_params(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Missing parameters are an ordinary answer, False; an exception is raised only when the query
  // itself could not be carried out.
  auto has = ops::uff_has_all_molecule_params_op(molecule_value(self));
  if (!has) return raise_uff_parameter_query(has.error());
  return to_python(*has).release();
}

// Unlike the class tables above, this one has no null row at the end. It is handed out as a span
// by `molecule_uff_methods()`, so its user must go by the span's length and not search for a
// sentinel. The last two rows are filled in by function calls, so the table is not a plain
// constant initialiser.
const PyMethodDef kUffMoleculeMethods[] = {
    {"uff_has_all_molecule_params", TARVEX_NOARGS(uff_has_all_molecule_params),
     "uff_has_all_molecule_params($self)\n--\n\nReturn whether UFF parameters are available for all "
     "atoms in this molecule."},
    {"uff_energy_gradient", TARVEX_NOARGS(uff_energy_gradient),
     "uff_energy_gradient($self)\n--\n\n" UFF_ENERGY_TEXT},
    {"uff_energy_gradient_with_params", TARVEX_FASTCALL(uff_energy_gradient_with_params),
     "uff_energy_gradient_with_params($self, params)\n--\n\n" UFF_ENERGY_TEXT UFF_WITH_PARAMS_TEXT},
    {"with_uff_optimized", TARVEX_NOARGS(with_uff_optimized),
     "with_uff_optimized($self)\n--\n\n" UFF_OPTIMIZE_TEXT},
    {"with_uff_optimized_with_params", TARVEX_FASTCALL(with_uff_optimized_with_params),
     "with_uff_optimized_with_params($self, params)\n--\n\n" UFF_OPTIMIZE_TEXT UFF_WITH_PARAMS_TEXT},
    {"with_uff_optimized_conformers", TARVEX_NOARGS(with_uff_optimized_conformers),
     "with_uff_optimized_conformers($self)\n--\n\n" UFF_OPTIMIZE_ALL_TEXT},
    {"with_uff_optimized_conformers_with_params", TARVEX_FASTCALL(with_uff_optimized_conformers_with_params),
     "with_uff_optimized_conformers_with_params($self, params)\n--\n\n" UFF_OPTIMIZE_ALL_TEXT
         UFF_WITH_PARAMS_TEXT},
    molecule_uff_force_field_method(),
    molecule_uff_force_field_with_params_method(),
};

}  // namespace

ClassTypeCell& uff_evaluation_params_cell() { return UffEvaluationParamsBinding::cell(); }
ClassTypeCell& uff_optimization_params_cell() { return UffOptimizationParamsBinding::cell(); }
ClassTypeCell& uff_conformer_optimization_params_cell() { return UffConformerOptimizationParamsBinding::cell(); }

// The function-local static gives one cell per class, made on the first call. Results are created
// through the same cell that type checks use, and a second cell for the same description would be
// a separate one whose type need not match.
ClassTypeCell& uff_energy_gradient_cell() {
  static ClassTypeCell cell(kUffEnergyGradient);
  return cell;
}
ClassTypeCell& uff_optimization_result_cell() {
  static ClassTypeCell cell(kUffOptimizationResult);
  return cell;
}
ClassTypeCell& uff_conformer_result_cell() {
  static ClassTypeCell cell(kUffConformerResult);
  return cell;
}
ClassTypeCell& uff_conformer_optimization_result_cell() {
  static ClassTypeCell cell(kUffConformerOptimizationResult);
  return cell;
}
// Used by the comparison above as well as by outside code, so both must go through this function
// to agree on which type counts as an error kind.
ClassTypeCell& uff_optimization_error_kind_cell() {
  static ClassTypeCell cell(kUffOptimizationErrorKind);
  return cell;
}

std::span<const PyMethodDef> molecule_uff_methods() { return kUffMoleculeMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef UFF_ENERGY_DOC
#undef UFF_NEEDS_MORE_DOC
#undef UFF_STATUS_DOC
#undef UFF_MOLECULE_DOC
#undef UFF_ENERGY_TEXT
#undef UFF_WITH_PARAMS_TEXT
#undef UFF_OPTIMIZE_TEXT
#undef UFF_OPTIMIZE_ALL_TEXT

// MMFF94 and MMFF94s from Python: the parameter classes MmffPropertiesParams,
// MmffEvaluationParams, MmffOptimizationParams and
// MmffConformerOptimizationParams; the read-only result classes
// MmffAtomProperties, MmffProperties, MmffEnergyGradient and the three
// optimisation results; and the MMFF methods of Molecule.
//
// Every Molecule method binds its arguments, takes a shared borrow of the
// molecule for the whole call, reads the parameter object's record, calls the
// MMFF operation and converts its result. A typing failure of the properties
// queries is raised as MmffMolPropertiesError; every failure of an energy or
// minimisation is an OperationError of kind "MmffOptimization" with the
// MmffOptimizationError as its cause. A molecule that cannot be typed for
// every atom is no error: the results say so. A Ctrl-C during a
// minimisation raises KeyboardInterrupt, the molecule unchanged.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/src/forcefield/mmff_binding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/mmff_op.hpp"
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

namespace ff = tarvex::forcefield;

// The record of MmffPropertiesParams: the variant text only.
struct MmffPropertiesRecord {
  // The same default that mmff_properties passes directly, so calling that method and calling the
  // `_with_params` form with an untouched object ask for the same typing. The field setter lets in
  // only text that mmff_variant_argument has accepted.
  std::string mmff_variant = "MMFF94";
};

constexpr const char* kVariantDoc =
    "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\".";
constexpr const char* kThresholdDoc = "MMFF nonbonded interaction distance threshold in angstroms.";

// ---- field conversions ------------------------------------------------------------------

template <class R>
bool store_mmff_variant(PyObject* value, R& record) {
  // The value is checked before the record is changed, so a misspelt variant raises and leaves the
  // earlier one in place, as the closing words of the docstring promise.
  auto text = mmff_variant_argument(value);
  if (!text) return false;
  record.mmff_variant = std::move(*text);
  return true;
}

// Reads back as a str even if an MmffVariant member was assigned: the record keeps only the text,
// so storing the member for MMFF94s gives "MMFF94s".
template <class R>
Ref load_mmff_variant(const R& record) {
  return to_python(std::string_view(record.mmff_variant));
}

// Fits a record type that has a string member called `mmff_variant`. The four parameter classes
// here share it, so they accept and reject the same values.
template <class R>
constexpr ParameterField<R> variant_field() {
  return {"mmff_variant", kVariantDoc, &store_mmff_variant<R>, &load_mmff_variant<R>};
}
template <class R>
constexpr ParameterField<R> threshold_field() {
  return float_field<R, &R::non_bonded_threshold>("non_bonded_threshold", kThresholdDoc);
}

// ---- the parameter classes --------------------------------------------------------------

struct MmffPropertiesParamsSpec {
  using Record = MmffPropertiesRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {variant_field<Record>()};
    // The text is put together at run time because kForceFieldParamsClosing is a pointer, not a
    // literal that the compiler could join on. It is static, and initialised before the
    // declaration, so that the pointer from c_str() stays valid for as long as the declaration
    // does.
    static const std::string doc =
        std::string("MmffPropertiesParams(mmff_variant=\"MMFF94\")\n--\n\n"
                    "Writable configuration for MMFF atom typing and charge assignment.") +
        kForceFieldParamsClosing;
    // The signature text has no `*` here and the last number equals the number of fields, as in
    // the other three MMFF parameter classes. Adding a field means changing the array, the text
    // and this number together.
    static const ParameterClass<Record> declaration{"MmffPropertiesParams", doc.c_str(), fields,
                                                    1};
    return declaration;
  }
};
using MmffPropertiesParamsBinding = ParameterClassBinding<MmffPropertiesParamsSpec>;

struct MmffEvaluationParamsSpec {
  using Record = ff::MmffEvaluationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The order of the fields is the order of the names in the signature text below, and must stay
    // so for positional arguments to mean what the text says.
    static const ParameterField<R> fields[] = {
        variant_field<R>(),
        threshold_field<R>(),
        forcefield_conformer_id_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    static const std::string doc =
        std::string("MmffEvaluationParams(mmff_variant=\"MMFF94\", non_bonded_threshold=100.0, "
                    "conformer_id=None, ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for MMFF energy and gradient evaluation.") +
        kForceFieldParamsClosing;
    static const ParameterClass<R> declaration{"MmffEvaluationParams", doc.c_str(), fields, 4};
    return declaration;
  }
};
using MmffEvaluationParamsBinding = ParameterClassBinding<MmffEvaluationParamsSpec>;

struct MmffOptimizationParamsSpec {
  using Record = ff::MmffOptimizationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // max_iterations sits second here, between the variant and the threshold. It passes through a
    // signed int: -1 is stored as 4294967295 and reads back as -1, while 200 stays 200 both ways.
    static const ParameterField<R> fields[] = {
        variant_field<R>(),
        forcefield_max_iterations_field<R>(),
        threshold_field<R>(),
        forcefield_conformer_id_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    static const std::string doc =
        std::string("MmffOptimizationParams(mmff_variant=\"MMFF94\", max_iterations=200, "
                    "non_bonded_threshold=100.0, conformer_id=None, "
                    "ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for single-conformer MMFF minimization.") +
        kForceFieldParamsClosing;
    static const ParameterClass<R> declaration{"MmffOptimizationParams", doc.c_str(), fields, 5};
    return declaration;
  }
};
using MmffOptimizationParamsBinding = ParameterClassBinding<MmffOptimizationParamsSpec>;

struct MmffConformerOptimizationParamsSpec {
  using Record = ff::MmffConformerOptimizationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // There is no conformer_id, since this run covers the stored conformers and does not pick one,
    // and num_threads takes the first place. The order also differs from MmffOptimizationParams,
    // so positional arguments cannot be carried over from one class to the other.
    static const ParameterField<R> fields[] = {
        forcefield_num_threads_field<R>(),
        forcefield_max_iterations_field<R>(),
        variant_field<R>(),
        threshold_field<R>(),
        forcefield_interfragment_field<R>(),
    };
    // The documented defaults differ from the single-conformer class: 1000 iterations instead of
    // 200 and a threshold of 10.0 instead of 100.0. Energies from the two default runs need not
    // agree, even for the same conformer.
    static const std::string doc =
        std::string("MmffConformerOptimizationParams(num_threads=1, max_iterations=1000, "
                    "mmff_variant=\"MMFF94\", non_bonded_threshold=10.0, "
                    "ignore_interfragment_interactions=True)\n--\n\n"
                    "Writable configuration for multi-conformer MMFF minimization.") +
        kForceFieldParamsClosing;
    static const ParameterClass<R> declaration{"MmffConformerOptimizationParams", doc.c_str(),
                                               fields, 5};
    return declaration;
  }
};
using MmffConformerOptimizationParamsBinding =
    ParameterClassBinding<MmffConformerOptimizationParamsSpec>;

// ---- the result values ------------------------------------------------------------------

struct MmffPropertiesValue {
  // Position in this vector is the atom index: `atoms()` keeps the order, and the methods that
  // take an atom_index look up directly by it.
  std::vector<ff::MmffAtomProperties> atoms;
  // False when typing ran but did not cover every atom. That is a result to be asked for, not an
  // exception, so callers have to check it before they rely on the atom records.
  bool is_valid = false;
  ff::MmffVariant variant = ff::MmffVariant::Mmff94;
};

struct MmffOptimizeValue {
  // Held by the result object itself, so the molecule stays available however long the caller
  // waits and whatever happens to the molecule the method was called on.
  ops::Molecule molecule;
  std::int32_t status_code = 0;
};

struct MmffOptimizeAllValue {
  ops::Molecule molecule;
  // One record for each conformer report, in the order the operation returned them;
  // `conformer_results()` keeps that order.
  std::vector<ff::ConformerResult> conformer_results;
};

PyObject* needs_more_object(std::int32_t status_code) {
  // Only a positive status counts as needing more: 1 gives True and 0 gives False. A negative
  // status would give False as well, so False alone does not prove convergence; status_code tells
  // the two apart.
  return to_python(status_code > 0).release();
}

// MmffAtomProperties

PyObject* atom_record_type(PyObject* self, PyObject*) {
  // The cast settles which conversion is used, so the type comes out as a Python int whatever
  // integer type the record holds it in.
  return to_python(static_cast<std::uint32_t>(instance_value<ff::MmffAtomProperties>(self).atom_type))
      .release();
}
PyObject* atom_record_formal_charge(PyObject* self, PyObject*) {
  return to_python(instance_value<ff::MmffAtomProperties>(self).formal_charge).release();
}
PyObject* atom_record_partial_charge(PyObject* self, PyObject*) {
  return to_python(instance_value<ff::MmffAtomProperties>(self).partial_charge).release();
}

// These are macros and not constants because the method tables join them to a signature at compile
// time, which works only with string literals. Several are shared, so the same quantity reads the
// same on different classes.
#define MMFF_ATOM_TYPE_DOC "MMFF atom type identifier."
#define MMFF_FORMAL_DOC "Formal charge in units of the elementary charge."
#define MMFF_PARTIAL_DOC "MMFF partial charge in units of the elementary charge."
#define MMFF_ENERGY_DOC "Force-field potential energy in kcal/mol."
#define MMFF_NEEDS_MORE_DOC \
  "Whether optimization stopped before convergence and may need additional iterations."
#define MMFF_STATUS_DOC "Optimizer status code; zero indicates convergence."
#define MMFF_MOLECULE_DOC \
  "Return the molecule produced by this operation; the input molecule remains independently owned."

// In these texts the part before the `--` line is what CPython turns into __text_signature__, and
// the rest becomes __doc__. The blank line and the `$self` are part of that format; without them
// the signature would show up as ordinary documentation.
PyMethodDef kMmffAtomPropertiesMethods[] = {
    {"atom_type", TARVEX_NOARGS(atom_record_type), "atom_type($self)\n--\n\n" MMFF_ATOM_TYPE_DOC},
    {"formal_charge", TARVEX_NOARGS(atom_record_formal_charge),
     "formal_charge($self)\n--\n\n" MMFF_FORMAL_DOC},
    {"partial_charge", TARVEX_NOARGS(atom_record_partial_charge),
     "partial_charge($self)\n--\n\n" MMFF_PARTIAL_DOC},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kMmffAtomProperties = value_class<ff::MmffAtomProperties>(
    "MmffAtomProperties", "MMFF type and formal/partial charge for one atom.",
    {.methods = kMmffAtomPropertiesMethods});

// MmffProperties

PyObject* properties_is_valid(PyObject* self, PyObject*) {
  return to_python(instance_value<MmffPropertiesValue>(self).is_valid).release();
}
PyObject* properties_variant(PyObject* self, PyObject*) {
  const auto variant = instance_value<MmffPropertiesValue>(self).variant;
  // The enum's number is used as the index of the Python member, and mmff_variant_argument casts
  // the other way. The order of ff::MmffVariant and of the members registered for
  // EnumLike::MmffVariant therefore has to stay the same.
  return enum_member_object(EnumLike::MmffVariant, static_cast<std::size_t>(variant)).release();
}
PyObject* properties_atoms(PyObject* self, PyObject*) {
  const auto& atoms = instance_value<MmffPropertiesValue>(self).atoms;
  // PyList_New leaves its slots null, so the list must not reach Python code until the loop has
  // filled them. Returning early is fine: dropping the Ref frees the list, and CPython skips slots
  // that are still null.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(atoms.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Wraps this atom's record in an object of its own, created anew on each call. Two calls of
    // `atoms()` give equal data but different objects, and changing the returned list does not
    // affect the result it came from.
    Ref item = create_object(mmff_atom_properties_cell(), atoms[i]);
    if (!item) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(); keeping it in `item` as well
    // would free the object while the list still points to it.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// The record of the `atom_index` argument, or null with the error raised.
const ff::MmffAtomProperties* indexed_atom(const char* function, PyObject* self,
                                           PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  static const char* const kNames[] = {"atom_index"};
  PyObject* bound = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&bound, 1})) {
    return nullptr;
  }
  // The index is unsigned, so there is no counting from the end as with a Python list: -1 does not
  // mean the last atom.
  const auto index = to_u64(bound);
  if (!index) {
    note_argument("atom_index");
    return nullptr;
  }
  const auto& atoms = instance_value<MmffPropertiesValue>(self).atoms;
  // With 9 atoms, 8 is the last index accepted and 9 raises the error, which carries both the
  // index and the atom count. An empty result refuses 0 in the same way.
  if (*index >= atoms.size()) {
    raise_library_error(ff::MmffPropertiesError(
        ff::MmffPropertiesError::AtomIndexOutOfRange{*index, atoms.size()}));
    return nullptr;
  }
  // Points into the vector held by `self`, so it is good only while that object lives. The three
  // callers read one value from it and return, and do not keep it.
  return &atoms[*index];
}

PyObject* properties_atom_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  // The qualified name is passed down so that an error in binding the arguments speaks of this
  // method and not of the shared helper.
  const auto* atom = indexed_atom("MmffProperties.atom_type", self, args, nargs, kwnames);
  if (atom == nullptr) return nullptr;
  return to_python(static_cast<std::uint32_t>(atom->atom_type)).release();
}
PyObject* properties_formal_charge(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  const auto* atom = indexed_atom("MmffProperties.formal_charge", self, args, nargs, kwnames);
  if (atom == nullptr) return nullptr;
  return to_python(atom->formal_charge).release();
}
PyObject* properties_partial_charge(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  const auto* atom = indexed_atom("MmffProperties.partial_charge", self, args, nargs, kwnames);
  if (atom == nullptr) return nullptr;
  return to_python(atom->partial_charge).release();
}

PyMethodDef kMmffPropertiesMethods[] = {
    {"is_valid", TARVEX_NOARGS(properties_is_valid),
     "is_valid($self)\n--\n\nWhether this result satisfies its domain validity conditions."},
    {"variant", TARVEX_NOARGS(properties_variant),
     "variant($self)\n--\n\nNamed variant/category of the result."},
    {"atoms", TARVEX_NOARGS(properties_atoms),
     "atoms($self)\n--\n\nReturn atom-indexed MMFF types and charge properties as "
     "MmffAtomProperties values."},
    {"atom_type", TARVEX_FASTCALL(properties_atom_type),
     "atom_type($self, atom_index)\n--\n\n" MMFF_ATOM_TYPE_DOC},
    {"formal_charge", TARVEX_FASTCALL(properties_formal_charge),
     "formal_charge($self, atom_index)\n--\n\n" MMFF_FORMAL_DOC},
    {"partial_charge", TARVEX_FASTCALL(properties_partial_charge),
     "partial_charge($self, atom_index)\n--\n\n" MMFF_PARTIAL_DOC},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kMmffProperties = value_class<MmffPropertiesValue>(
    "MmffProperties",
    "MMFF parameterization result containing atom types, formal charges and partial charges in "
    "atom order.",
    {.methods = kMmffPropertiesMethods});

// MmffEnergyGradient

PyObject* energy_gradient_energy(PyObject* self, PyObject*) {
  return to_python(instance_value<ff::MmffEnergyGradient>(self).energy).release();
}
PyObject* energy_gradient_gradient(PyObject* self, PyObject*) {
  const auto& gradient = instance_value<ff::MmffEnergyGradient>(self).gradient;
  // The gradient goes out as one flat list of floats, not as a list of triples, because the whole
  // vector is passed as a single span. An empty gradient gives an empty list.
  return list_object(std::span<const double>(gradient)).release();
}

PyMethodDef kMmffEnergyGradientMethods[] = {
    {"energy", TARVEX_NOARGS(energy_gradient_energy), "energy($self)\n--\n\n" MMFF_ENERGY_DOC},
    {"gradient", TARVEX_NOARGS(energy_gradient_gradient),
     "gradient($self)\n--\n\nReturn atom-ordered Cartesian energy derivatives in kcal/(mol "
     "angstrom); physical force is the negative gradient."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kMmffEnergyGradient = value_class<ff::MmffEnergyGradient>(
    "MmffEnergyGradient", "MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives.",
    {.methods = kMmffEnergyGradientMethods});

// MmffOptimizeMoleculeResult

PyObject* optimize_molecule(PyObject* self, PyObject*) {
  // The molecule is passed on without being moved out, so this method can be called again and the
  // result keeps its value.
  return molecule_object(instance_value<MmffOptimizeValue>(self).molecule).release();
}
PyObject* optimize_needs_more(PyObject* self, PyObject*) {
  return needs_more_object(instance_value<MmffOptimizeValue>(self).status_code);
}
PyObject* optimize_status_code(PyObject* self, PyObject*) {
  return to_python(instance_value<MmffOptimizeValue>(self).status_code).release();
}
PyObject* optimize_repr(PyObject* self) {
  const std::string text = "MmffOptimizeMoleculeResult(needs_more=" +
                           std::to_string(instance_value<MmffOptimizeValue>(self).status_code) +
                           ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kMmffOptimizeMethods[] = {
    {"molecule", TARVEX_NOARGS(optimize_molecule), "molecule($self)\n--\n\n" MMFF_MOLECULE_DOC},
    {"needs_more", TARVEX_NOARGS(optimize_needs_more),
     "needs_more($self)\n--\n\n" MMFF_NEEDS_MORE_DOC},
    {"status_code", TARVEX_NOARGS(optimize_status_code),
     "status_code($self)\n--\n\n" MMFF_STATUS_DOC},
    {nullptr, nullptr, 0, nullptr},
};

// The repr is supplied as a type slot, since it is not an ordinary method in the table. The three
// optimisation results do this; the other value classes here pass no slots.
PyType_Slot kMmffOptimizeSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(optimize_repr)},
    {0, nullptr},
};

const ClassDescription kMmffOptimizeMoleculeResult = value_class<MmffOptimizeValue>(
    "MmffOptimizeMoleculeResult",
    "Molecule produced by single-conformer MMFF optimization with convergence/status information.",
    {.methods = kMmffOptimizeMethods, .slots = kMmffOptimizeSlots});

// MmffOptimizeMoleculeConfResult

PyObject* conf_needs_more(PyObject* self, PyObject*) {
  // The conformer record calls its code `status`, while MmffOptimizeValue calls it `status_code`.
  // Both go through needs_more_object, so the rule for needing more iterations is the same in the
  // single and the multi-conformer results.
  return needs_more_object(instance_value<ff::ConformerResult>(self).status);
}
PyObject* conf_status_code(PyObject* self, PyObject*) {
  return to_python(instance_value<ff::ConformerResult>(self).status).release();
}
PyObject* conf_energy(PyObject* self, PyObject*) {
  return to_python(instance_value<ff::ConformerResult>(self).energy).release();
}
PyObject* conf_repr(PyObject* self) {
  const auto& record = instance_value<ff::ConformerResult>(self);
  const std::string text = "MmffOptimizeMoleculeConfResult(needs_more=" +
                           std::to_string(record.status) +
                           ", energy=" + plain_decimal(record.energy) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kMmffConfMethods[] = {
    {"needs_more", TARVEX_NOARGS(conf_needs_more), "needs_more($self)\n--\n\n" MMFF_NEEDS_MORE_DOC},
    {"status_code", TARVEX_NOARGS(conf_status_code), "status_code($self)\n--\n\n" MMFF_STATUS_DOC},
    {"energy", TARVEX_NOARGS(conf_energy), "energy($self)\n--\n\n" MMFF_ENERGY_DOC},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kMmffConfSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(conf_repr)},
    {0, nullptr},
};

const ClassDescription kMmffOptimizeMoleculeConfResult = value_class<ff::ConformerResult>(
    "MmffOptimizeMoleculeConfResult",
    "MMFF result for one conformer: convergence/status and final energy in kcal/mol.",
    {.methods = kMmffConfMethods, .slots = kMmffConfSlots});

// MmffOptimizeMoleculeConfsResult

PyObject* confs_molecule(PyObject* self, PyObject*) {
  return molecule_object(instance_value<MmffOptimizeAllValue>(self).molecule).release();
}
PyObject* confs_conformer_results(PyObject* self, PyObject*) {
  const auto& results = instance_value<MmffOptimizeAllValue>(self).conformer_results;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(results.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Entry i wraps results[i], so a report can be matched to its conformer by position. As in
    // properties_atoms, a failure part way gives up the whole list.
    Ref item = create_object(mmff_optimize_molecule_conf_result_cell(), results[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}
PyObject* confs_repr(PyObject* self) {
  // Shows only how many reports there are, for example
  // `MmffOptimizeMoleculeConfsResult(conformers=10)`, so the text stays one short line however
  // many conformers were run.
  const std::string text =
      "MmffOptimizeMoleculeConfsResult(conformers=" +
      std::to_string(instance_value<MmffOptimizeAllValue>(self).conformer_results.size()) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kMmffConfsMethods[] = {
    {"molecule", TARVEX_NOARGS(confs_molecule), "molecule($self)\n--\n\n" MMFF_MOLECULE_DOC},
    {"conformer_results", TARVEX_NOARGS(confs_conformer_results),
     "conformer_results($self)\n--\n\nPer-conformer optimization reports in input conformer "
     "order."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kMmffConfsSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(confs_repr)},
    {0, nullptr},
};

const ClassDescription kMmffOptimizeMoleculeConfsResult = value_class<MmffOptimizeAllValue>(
    "MmffOptimizeMoleculeConfsResult",
    "Molecule with optimized MMFF conformers plus their ordered optimization reports.",
    {.methods = kMmffConfsMethods, .slots = kMmffConfsSlots});

// ---- Molecule methods -------------------------------------------------------------------

// The one `params` argument of a `_with_params` method, bound before the
// molecule's borrow is taken.
bool mmff_params_object(const char* function, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, PyObject*& params) {
  static const char* const kNames[] = {"params"};
  // The one-element span points at the caller's variable, so the bound object lands there
  // directly. It should be used only when this returns true.
  return bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&params, 1});
}

// Shared by mmff_properties and mmff_properties_with_params, which differ only in where the
// variant comes from. The caller must hold the borrow of the molecule while this runs, because the
// molecule is used by reference.
PyObject* properties_result(const ops::Molecule& molecule, std::string_view variant) {
  auto typed = ops::mmff_properties_op(molecule, variant);
  if (!typed) {
    // A typing failure is raised as its own exception class. The energy and minimisation helpers
    // below use raise_operation_error instead, which wraps the cause, so code that catches one
    // kind does not catch the other by accident.
    raise_library_error(typed.error());
    return nullptr;
  }
  return create_object(mmff_properties_cell(),
                       MmffPropertiesValue{std::move(typed->atoms), typed->is_valid,
                                           typed->variant})
      .release();
}

PyObject* mmff_properties(PyObject* self, PyObject*) {
  // The borrow is a local so that it lasts until the method returns, after the molecule has been
  // read and the result built. Limiting it to a smaller scope would leave the reference from
  // molecule_value unprotected during the operation.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return properties_result(molecule_value(self), "MMFF94");
}

PyObject* mmff_properties_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!mmff_params_object("Molecule.mmff_properties_with_params", args, nargs, kwnames, object)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The parameter object is read before the operation starts, and the operation works from that
  // record. A value of the wrong class fails here, with "params" as the argument name, and no
  // typing is done.
  auto params = MmffPropertiesParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return properties_result(molecule_value(self), params->mmff_variant);
}

PyObject* mmff_has_all_molecule_params(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The variant is fixed to MMFF94. For MMFF94s the same question is answered by
  // mmff_properties_with_params and is_valid() on its result. False means that typing ran but some
  // atom has no parameters; a failure of the typing itself raises.
  auto typed = ops::mmff_properties_op(molecule_value(self), "MMFF94");
  if (!typed) {
    raise_library_error(typed.error());
    return nullptr;
  }
  return to_python(typed->is_valid).release();
}

PyObject* energy_gradient_result(const ops::Molecule& molecule,
                                 const ff::MmffEvaluationParams& params) {
  auto result = ops::mmff_energy_gradient_op(molecule, params);
  // There are three outcomes, and the order of the tests matters. An error is raised, a success
  // without a value becomes None, and only then is the value unwrapped: the first `*` opens the
  // expected and the second the optional inside it.
  if (!result) return raise_operation_error(result.error());
  if (!*result) Py_RETURN_NONE;
  return create_object(mmff_energy_gradient_cell(), std::move(**result)).release();
}

PyObject* mmff_energy_gradient(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // A default-constructed record stands in for the parameter object, so this method follows the
  // library's defaults and not the text of the MmffEvaluationParams signature.
  return energy_gradient_result(molecule_value(self), ff::MmffEvaluationParams{});
}

PyObject* mmff_energy_gradient_with_params(PyObject* self, PyObject* const* args,
                                           Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!mmff_params_object("Molecule.mmff_energy_gradient_with_params", args, nargs, kwnames, object)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = MmffEvaluationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return energy_gradient_result(molecule_value(self), *params);
}

PyObject* optimized_result(const ops::Molecule& molecule, const ff::MmffOptimizationParams& params) {
  // Has to be made before the operation starts, so that a Ctrl-C at any point of the minimisation
  // is noticed by the check that follows.
  const InterruptWatch watch;
  auto result = ops::with_mmff_optimized_op(molecule, params);
  // A Ctrl-C failed the minimisation (or came as it ended): no result.
  if (watch.interrupted()) return nullptr;
  // Comes after the interrupt check on purpose. An interrupted run can also come back as an error,
  // and testing that first would raise an OperationError where the user should see
  // KeyboardInterrupt.
  if (!result) return raise_operation_error(result.error());
  // The molecule is moved from the operation's result into the Python value, which saves a copy;
  // `result` must not be read after this point.
  return create_object(mmff_optimize_molecule_result_cell(),
                       MmffOptimizeValue{std::move(result->molecule), result->status_code})
      .release();
}

PyObject* with_mmff_optimized(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return optimized_result(molecule_value(self), ff::MmffOptimizationParams{});
}

PyObject* with_mmff_optimized_with_params(PyObject* self, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!mmff_params_object("Molecule.with_mmff_optimized_with_params", args, nargs, kwnames, object)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The record types of the single and the multi-conformer methods are separate, so an
  // MmffConformerOptimizationParams object is not the class this binding reads.
  auto params = MmffOptimizationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return optimized_result(molecule_value(self), *params);
}

PyObject* optimized_conformers_result(const ops::Molecule& molecule,
                                      const ff::MmffConformerOptimizationParams& params) {
  const InterruptWatch watch;
  auto result = ops::with_mmff_optimized_conformers_op(molecule, params);
  // An interrupt drops the whole result, including conformers that were already finished, so the
  // caller gets either a report for the full run or an exception. The order of the two checks
  // matters as in optimized_result.
  if (watch.interrupted()) return nullptr;
  if (!result) return raise_operation_error(result.error());
  return create_object(mmff_optimize_molecule_confs_result_cell(),
                       MmffOptimizeAllValue{std::move(result->molecule),
                                            std::move(result->conformer_results)})
      .release();
}

PyObject* with_mmff_optimized_conformers(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // These defaults are not those of with_mmff_optimized: the two methods start from different
  // record types, each with its own iteration limit and threshold.
  return optimized_conformers_result(molecule_value(self), ff::MmffConformerOptimizationParams{});
}

PyObject* with_mmff_optimized_conformers_with_params(PyObject* self, PyObject* const* args,
                                                     Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* object = nullptr;
  if (!mmff_params_object("Molecule.with_mmff_optimized_conformers_with_params", args, nargs, kwnames, object)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = MmffConformerOptimizationParamsBinding::read_argument(object, "params");
  if (!params) return nullptr;
  return optimized_conformers_result(molecule_value(self), *params);
}

// Literal macros again, so that a plain method and its `_with_params` form can share their
// description inside the method table.
#define MMFF_PROPERTIES_TEXT \
  "Return MMFF atom types, formal charges and partial charges for this molecule."
#define MMFF_ENERGY_TEXT                                                                       \
  "Evaluate MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives at the " \
  "selected stored coordinates."
#define MMFF_WITH_PARAMS_TEXT " Uses the supplied configuration object."
#define MMFF_OPTIMIZE_TEXT                                                                     \
  "Apply to a new molecule and return the result: optimize the selected stored 3D conformer " \
  "with the selected MMFF variant. The source molecule is unchanged."
#define MMFF_OPTIMIZE_ALL_TEXT                                                                 \
  "Apply to a new molecule and return the result: optimize stored 3D conformers with MMFF "   \
  "and return per-conformer outcomes. The source molecule is unchanged."

// Unlike the class tables above, this one has no null entry at the end. It is handed out as a
// span, which carries its length, and a terminator would be counted as a method. The last two
// entries come from functions, so their names and docs are kept with the persistent force field.
const PyMethodDef kMmffMoleculeMethods[] = {
    {"mmff_properties", TARVEX_NOARGS(mmff_properties),
     "mmff_properties($self)\n--\n\n" MMFF_PROPERTIES_TEXT},
    {"mmff_properties_with_params", TARVEX_FASTCALL(mmff_properties_with_params),
     "mmff_properties_with_params($self, params)\n--\n\n" MMFF_PROPERTIES_TEXT
         MMFF_WITH_PARAMS_TEXT},
    {"mmff_has_all_molecule_params", TARVEX_NOARGS(mmff_has_all_molecule_params),
     "mmff_has_all_molecule_params($self)\n--\n\nReturn whether every atom can be parameterized "
     "by the selected MMFF variant."},
    {"mmff_energy_gradient", TARVEX_NOARGS(mmff_energy_gradient),
     "mmff_energy_gradient($self)\n--\n\n" MMFF_ENERGY_TEXT},
    {"mmff_energy_gradient_with_params", TARVEX_FASTCALL(mmff_energy_gradient_with_params),
     "mmff_energy_gradient_with_params($self, params)\n--\n\n" MMFF_ENERGY_TEXT
         MMFF_WITH_PARAMS_TEXT},
    {"with_mmff_optimized", TARVEX_NOARGS(with_mmff_optimized),
     "with_mmff_optimized($self)\n--\n\n" MMFF_OPTIMIZE_TEXT},
    {"with_mmff_optimized_with_params", TARVEX_FASTCALL(with_mmff_optimized_with_params),
     "with_mmff_optimized_with_params($self, params)\n--\n\n" MMFF_OPTIMIZE_TEXT},
    {"with_mmff_optimized_conformers", TARVEX_NOARGS(with_mmff_optimized_conformers),
     "with_mmff_optimized_conformers($self)\n--\n\n" MMFF_OPTIMIZE_ALL_TEXT},
    {"with_mmff_optimized_conformers_with_params",
     TARVEX_FASTCALL(with_mmff_optimized_conformers_with_params),
     "with_mmff_optimized_conformers_with_params($self, params)\n--\n\n" MMFF_OPTIMIZE_ALL_TEXT},
    molecule_mmff_force_field_method(),
    molecule_mmff_force_field_with_params_method(),
};

}  // namespace

std::optional<std::string> mmff_variant_argument(PyObject* value) {
  // Members are tried first and turned into the library's own name for the variant, so a member
  // and its text end up as the same stored string.
  if (auto member = enum_like_value(value, EnumLike::MmffVariant)) {
    return std::string(ff::name(static_cast<ff::MmffVariant>(*member)));
  }
  // PyUnicode_Check also accepts subclasses of str. Values that are neither text nor a member,
  // such as None or 94, stop here with a TypeError, while wrong text goes on to the ValueError
  // below.
  if (!PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "expected MmffVariant or str");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  // Null is returned for text that has no UTF-8 form, such as a lone surrogate, with CPython's own
  // error already set. The buffer belongs to the str object.
  const char* text = PyUnicode_AsUTF8AndSize(value, &size);
  if (text == nullptr) return std::nullopt;
  // Copied with its explicit size, so a null character inside the text is kept. "MMFF94" followed
  // by a null and more text is therefore compared as a whole and not cut down to a valid name.
  std::string out(text, static_cast<std::size_t>(size));
  if (ff::mmff_variant_from_text(out)) return out;
  // Quoting the value for the message can itself fail; that error is then left in place instead of
  // being replaced by the ValueError.
  auto quoted = enum_like_quoted(value);
  if (!quoted) return std::nullopt;
  // The two names are written out by hand in this message, so a new variant has to be added here
  // as well as in the library's enum.
  const std::string message =
      "invalid MmffVariant string " + *quoted + "; expected one of: MMFF94, MMFF94s";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return std::nullopt;
}

// For the parameter classes the cell belongs to the binding template, which builds the class from
// its Spec. The result classes below have no Spec and keep their cell in the function itself.
ClassTypeCell& mmff_properties_params_cell() { return MmffPropertiesParamsBinding::cell(); }
ClassTypeCell& mmff_evaluation_params_cell() { return MmffEvaluationParamsBinding::cell(); }
ClassTypeCell& mmff_optimization_params_cell() { return MmffOptimizationParamsBinding::cell(); }
ClassTypeCell& mmff_conformer_optimization_params_cell() {
  return MmffConformerOptimizationParamsBinding::cell();
}

ClassTypeCell& mmff_atom_properties_cell() {
  // Made on the first call and then kept for the life of the program, with C++ guaranteeing a
  // single construction even if threads race. Registration and create_object both come through
  // this function, so they share one cell and hence one Python type.
  static ClassTypeCell cell(kMmffAtomProperties);
  return cell;
}
ClassTypeCell& mmff_properties_cell() {
  static ClassTypeCell cell(kMmffProperties);
  return cell;
}
ClassTypeCell& mmff_energy_gradient_cell() {
  static ClassTypeCell cell(kMmffEnergyGradient);
  return cell;
}
ClassTypeCell& mmff_optimize_molecule_result_cell() {
  static ClassTypeCell cell(kMmffOptimizeMoleculeResult);
  return cell;
}
ClassTypeCell& mmff_optimize_molecule_conf_result_cell() {
  static ClassTypeCell cell(kMmffOptimizeMoleculeConfResult);
  return cell;
}
ClassTypeCell& mmff_optimize_molecule_confs_result_cell() {
  static ClassTypeCell cell(kMmffOptimizeMoleculeConfsResult);
  return cell;
}

// The span refers to the static table, so it stays valid after the call; its length is the only
// mark of where the table ends.
std::span<const PyMethodDef> molecule_mmff_methods() { return kMmffMoleculeMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef MMFF_ATOM_TYPE_DOC
#undef MMFF_FORMAL_DOC
#undef MMFF_PARTIAL_DOC
#undef MMFF_ENERGY_DOC
#undef MMFF_NEEDS_MORE_DOC
#undef MMFF_STATUS_DOC
#undef MMFF_MOLECULE_DOC
#undef MMFF_PROPERTIES_TEXT
#undef MMFF_ENERGY_TEXT
#undef MMFF_WITH_PARAMS_TEXT
#undef MMFF_OPTIMIZE_TEXT
#undef MMFF_OPTIMIZE_ALL_TEXT

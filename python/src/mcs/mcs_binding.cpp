// The MCS settings classes, the result class and the two search functions.
#include <cstdio>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "mcs/mcs.hpp"
#include "ops/mcs_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/mcs/mcs_classes.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

// Shared ending of the three settings classes' docstrings, each of which appends it to its own
// signature and summary.
constexpr const char* kMcsClosing =
    "Set fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// float(value) as the interpreter converts it.
template <class R, double R::*Member>
bool store_mcs_float(PyObject* value, R& record) {
  // PyFloat_AsDouble returns -1.0 both for a real -1.0 and for a failure, so only PyErr_Occurred
  // tells them apart. The member is written after that test, which keeps the old value on failure.
  // There is no range check: 1.5, infinity and NaN are all stored as given.
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) return false;
  record.*Member = number;
  return true;
}

// The member pointer is a template argument, so each float field gets its own plain function whose
// address fits in a field table without any captured state.
template <class R, double R::*Member>
Ref load_mcs_float(const R& record) {
  return to_python(record.*Member);
}

// ---- McsAtomCompareParameters ------------------------------------------------------------

using AtomCompareRecord = mcs::McsAtomCompareParameters;

// Gives the class declaration a function with one fixed signature to point at; mcs::debug_string
// itself is called with three different record types in this file.
std::string atom_compare_debug(const AtomCompareRecord& record) { return mcs::debug_string(record); }

// Compile-time description handed to ParameterClassBinding, which supplies the cell(), create()
// and read_argument() used further down. The record type and the declaration are all that differ
// between the settings classes.
struct AtomCompareSpec {
  using Record = AtomCompareRecord;
  static const ParameterClass<Record>& declaration() {
    // The three statics are built on the first call in the order field table, docstring,
    // declaration. The declaration is given the table and a pointer into the docstring, so both
    // need static storage and must be initialised before it.
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::match_valences>(
            "match_valences", "Whether element-paired atoms must have equal total valences."),
        flag_field<Record, &Record::match_chiral_tag>(
            "match_chiral_tag",
            "Whether tetrahedral query atoms pair only with tetrahedral atoms of the same "
            "handedness in the embedding."),
        flag_field<Record, &Record::match_formal_charge>(
            "match_formal_charge", "Whether paired atoms must have equal formal charges."),
        flag_field<Record, &Record::ring_matches_ring_only>(
            "ring_matches_ring_only", "Whether ring atoms pair only with ring atoms."),
        flag_field<Record, &Record::complete_rings_only>(
            "complete_rings_only", "Whether rings enter the result only as whole rings."),
        flag_field<Record, &Record::match_isotope>(
            "match_isotope", "Whether the result query describes atoms by their isotopes."),
        {"max_distance",
         "Above 0: the largest distance between paired atoms in the first 3D conformers.",
         &store_mcs_float<Record, &Record::max_distance>,
         &load_mcs_float<Record, &Record::max_distance>},
    };
    // CPython reads the text before the "--" line as the class's __text_signature__, so the
    // leading name must stay equal to the class name, and the separator and blank line must be
    // kept. The defaults written here are plain text: a changed default in the record has to be
    // repeated by hand.
    static const std::string doc =
        std::string(
            "McsAtomCompareParameters(*, match_valences=False, match_chiral_tag=False, "
            "match_formal_charge=False, ring_matches_ring_only=False, complete_rings_only=False, "
            "match_isotope=False, max_distance=...)\n--\n\n"
            "Writable configuration for MCS atom comparison.\n\n") +
        kMcsClosing;
    static const ParameterClass<Record> declaration{
        "McsAtomCompareParameters", doc.c_str(), fields, 0, nullptr, 0, &atom_compare_debug};
    return declaration;
  }
};
using AtomCompareBinding = ParameterClassBinding<AtomCompareSpec>;

// ---- McsBondCompareParameters ------------------------------------------------------------

using BondCompareRecord = mcs::McsBondCompareParameters;

std::string bond_compare_debug(const BondCompareRecord& record) { return mcs::debug_string(record); }

// Follows the same pattern as AtomCompareSpec, but every field is a flag, so no store or load
// functions of its own are needed.
struct BondCompareSpec {
  using Record = BondCompareRecord;
  static const ParameterClass<Record>& declaration() {
    // ring_matches_ring_only and complete_rings_only also exist in the atom settings. They are
    // separate members of separate records, so setting one here leaves its atom counterpart as it
    // was.
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::ring_matches_ring_only>(
            "ring_matches_ring_only", "Whether ring bonds pair only with ring bonds."),
        flag_field<Record, &Record::complete_rings_only>(
            "complete_rings_only", "Whether rings enter the result only as whole rings."),
        flag_field<Record, &Record::match_fused_rings>(
            "match_fused_rings", "Whether fused ring systems must be matched as fused systems."),
        flag_field<Record, &Record::match_fused_rings_strict>(
            "match_fused_rings_strict",
            "Whether the fused-ring rule must hold on both sides of an embedding."),
        flag_field<Record, &Record::match_stereo>(
            "match_stereo", "Whether paired double bonds must have equal stereo values."),
    };
    // Kept in a static string because the declaration below holds only what c_str() points to; a
    // temporary would leave it dangling after the first call.
    static const std::string doc =
        std::string(
            "McsBondCompareParameters(*, ring_matches_ring_only=False, complete_rings_only=False, "
            "match_fused_rings=False, match_fused_rings_strict=False, match_stereo=False)\n--\n\n"
            "Writable configuration for MCS bond comparison.\n\n") +
        kMcsClosing;
    static const ParameterClass<Record> declaration{
        "McsBondCompareParameters", doc.c_str(), fields, 0, nullptr, 0, &bond_compare_debug};
    return declaration;
  }
};
using BondCompareBinding = ParameterClassBinding<BondCompareSpec>;

// ---- McsParameters -----------------------------------------------------------------------

using McsRecord = mcs::McsParameters;

// Conversion goes through the enum registry, which yields the member's number as 16 bits, or
// nothing when the value does not convert.
std::optional<std::uint16_t> extract_mcs_atom_comparator(PyObject* value) {
  return enum_like_converted(value, EnumLike::McsAtomComparator);
}

std::optional<std::uint16_t> extract_mcs_bond_comparator(PyObject* value) {
  return enum_like_converted(value, EnumLike::McsBondComparator);
}

// Converts first and writes afterward, so a rejected value leaves the comparator as it was. The
// registry's number is cast straight to the C++ enum, which requires both to number their members
// alike.
bool store_atom_comparator(PyObject* value, McsRecord& record) {
  auto member = extract_mcs_atom_comparator(value);
  if (!member) return false;
  record.atom_comparator = static_cast<mcs::McsAtomComparator>(*member);
  return true;
}
// Inverse of store_atom_comparator: the enumerator's number selects the registry member. If the
// two numberings drifted apart, reading the attribute would give a different member from the one
// the search uses.
Ref load_atom_comparator(const McsRecord& record) {
  return enum_member_object(EnumLike::McsAtomComparator, static_cast<std::size_t>(record.atom_comparator));
}

// Bond counterpart of store_atom_comparator, with the same dependence on matching member numbers.
// It must name McsBondComparator in both the lookup and the cast, since a number from the other
// enum would convert without complaint.
bool store_bond_comparator(PyObject* value, McsRecord& record) {
  auto member = extract_mcs_bond_comparator(value);
  if (!member) return false;
  record.bond_comparator = static_cast<mcs::McsBondComparator>(*member);
  return true;
}
Ref load_bond_comparator(const McsRecord& record) {
  return enum_member_object(EnumLike::McsBondComparator, static_cast<std::size_t>(record.bond_comparator));
}

// None means "back to the defaults", not "leave alone": after match_isotope was set to true,
// assigning None replaces the whole nested record with a value-initialised one.
bool store_atom_compare(PyObject* value, McsRecord& record) {
  if (value == Py_None) {
    record.atom_compare_parameters = {};
    return true;
  }
  // The field name is passed along so that a conversion error can say which argument it concerns.
  auto given = AtomCompareBinding::read_argument(value, "atom_compare_parameters");
  if (!given) return false;
  // Assigns the settings by value. The parent record keeps no link to the Python object it was
  // given, so changing that object afterward does not alter this record.
  record.atom_compare_parameters = *given;
  return true;
}
// The parent stores plain C++ settings and no Python object, so a wrapper has to be created from
// them for each read.
Ref load_atom_compare(const McsRecord& record) {
  return AtomCompareBinding::create(record.atom_compare_parameters);
}

// Same contract as store_atom_compare: None restores the defaults, a failed read returns before
// the assignment, and a good one is stored by value.
bool store_bond_compare(PyObject* value, McsRecord& record) {
  if (value == Py_None) {
    record.bond_compare_parameters = {};
    return true;
  }
  auto given = BondCompareBinding::read_argument(value, "bond_compare_parameters");
  if (!given) return false;
  record.bond_compare_parameters = *given;
  return true;
}
Ref load_bond_compare(const McsRecord& record) {
  return BondCompareBinding::create(record.bond_compare_parameters);
}

// Accepts only str and does not parse the SMARTS, so a malformed seed is stored here like any
// other text.
bool store_initial_seed(PyObject* value, McsRecord& record) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return false;
  }
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy into the record. A str with lone
  // surrogates has no UTF-8 form and fails here, before the old seed is touched. Passing the size
  // keeps embedded NUL characters: "C\0N" is stored as 3 bytes, not cut to 1.
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return false;
  record.initial_seed.assign(utf8, static_cast<std::size_t>(size));
  return true;
}
Ref load_initial_seed(const McsRecord& record) { return to_python(std::string_view(record.initial_seed)); }

std::string mcs_parameters_debug(const McsRecord& record) { return mcs::debug_string(record); }

// Top-level settings class. Flags and the timeout use the shared field helpers, threshold reuses
// the float functions above, and the nested records, comparators and seed each need their own
// store and load pair.
struct McsSpec {
  using Record = McsRecord;
  static const ParameterClass<Record>& declaration() {
    // A store function returns false for a rejected value and writes its member only once
    // conversion has succeeded. A new field needs the same order to keep the docstring's promise
    // that invalid assignments change nothing.
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::store_all>(
            "store_all", "Whether every result of the best size is retained in degenerate."),
        flag_field<Record, &Record::maximize_bonds>(
            "maximize_bonds",
            "Whether results rank by bond count first; otherwise by atom count first."),
        {"threshold", "Share of the inputs that must contain the result; above 1.0 is refused.",
         &store_mcs_float<Record, &Record::threshold>, &load_mcs_float<Record, &Record::threshold>},
        u32_field<Record, &Record::timeout>("timeout",
                                            "Time limit of the search in whole seconds; 0 for none."),
        flag_field<Record, &Record::verbose>("verbose",
                                             "Carried to the search; no output depends on it."),
        {"atom_compare_parameters", "Atom comparison details (McsAtomCompareParameters).",
         &store_atom_compare, &load_atom_compare},
        {"bond_compare_parameters", "Bond comparison details (McsBondCompareParameters).",
         &store_bond_compare, &load_bond_compare},
        {"atom_comparator", "Atom comparison rule (McsAtomComparator or its name).",
         &store_atom_comparator, &load_atom_comparator},
        {"bond_comparator", "Bond comparison rule (McsBondComparator or its name).",
         &store_bond_comparator, &load_bond_comparator},
        {"initial_seed", "SMARTS of the substructure the search grows from; empty for none.",
         &store_initial_seed, &load_initial_seed},
    };
    // The nested settings show None as their default because None is what their store functions
    // turn into default records; the comparators and seed show "..." instead of a literal value.
    static const std::string doc =
        std::string(
            "McsParameters(*, store_all=False, maximize_bonds=True, threshold=1.0, timeout=0, "
            "verbose=False, atom_compare_parameters=None, bond_compare_parameters=None, "
            "atom_comparator=..., bond_comparator=..., initial_seed=...)\n--\n\n"
            "Writable configuration for maximum-common-substructure search.\n\n") +
        kMcsClosing;
    static const ParameterClass<Record> declaration{
        "McsParameters", doc.c_str(), fields, 0, nullptr, 0, &mcs_parameters_debug};
    return declaration;
  }
};
using McsParametersBinding = ParameterClassBinding<McsSpec>;

// ---- McsResult ---------------------------------------------------------------------------

const mcs::McsResult& mcs_result_value(PyObject* self) { return instance_value<mcs::McsResult>(self); }

// Each read copies the graph, so two reads of query give distinct Python objects and the graph
// held by the result is never handed out itself.
PyObject* mcs_result_query(PyObject* self, void*) {
  const mcs::McsResult& result = mcs_result_value(self);
  // The getter must return a new reference, so None is borrowed, which adds a count, and then
  // released to the caller.
  if (!result.query) return Ref::borrow(Py_None).release();
  return query_graph_object(model::copy_query_graph(*result.query, false)).release();
}

PyObject* mcs_result_smarts(PyObject* self, void*) {
  return to_python(std::string_view(mcs_result_value(self).smarts)).release();
}

PyObject* mcs_result_atom_count(PyObject* self, void*) {
  return to_python(mcs_result_value(self).atom_count).release();
}

PyObject* mcs_result_bond_count(PyObject* self, void*) {
  return to_python(mcs_result_value(self).bond_count).release();
}

PyObject* mcs_result_completed(PyObject* self, void*) {
  return to_python(mcs_result_value(self).completed).release();
}

// Builds a fresh dict on every read, so callers may change it without affecting the result. An
// early return drops the partly filled dict through its Ref and leaves the Python error set.
PyObject* mcs_result_degenerate(PyObject* self, void*) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [smarts, graph] : mcs_result_value(self).degenerate) {
    Ref key = to_python(std::string_view(smarts));
    if (!key) return nullptr;
    Ref value = query_graph_object(model::copy_query_graph(graph, false));
    if (!value) return nullptr;
    // PyDict_SetItem takes its own references instead of stealing these, so key and value must
    // stay owned by their Refs and must not be released into the call.
    if (PyDict_SetItem(dict.get(), key.get(), value.get()) != 0) return nullptr;
  }
  return dict.release();
}

// Leaves out the SMARTS and the graphs, and prints the flag in lowercase: a finished result with
// six atoms and six bonds reads "McsResult(atom_count=6, bond_count=6, completed=true)".
PyObject* mcs_result_repr(PyObject* self) {
  const mcs::McsResult& result = mcs_result_value(self);
  const std::string text = "McsResult(atom_count=" + std::to_string(result.atom_count) +
                           ", bond_count=" + std::to_string(result.bond_count) +
                           ", completed=" + (result.completed ? "true" : "false") + ")";
  return to_python(std::string_view(text)).release();
}

// The null setters make these attributes read-only, and the all-null last entry marks the end of
// the table for the interpreter.
PyGetSetDef kMcsResultGetters[] = {
    {"query", TARVEX_GETTER(mcs_result_query), nullptr,
     "The common substructure as a new QueryGraph, or None when there is none.", nullptr},
    {"smarts", TARVEX_GETTER(mcs_result_smarts), nullptr,
     "The result query as SMARTS; empty when there is no query.", nullptr},
    {"atom_count", TARVEX_GETTER(mcs_result_atom_count), nullptr,
     "Atoms of the result.", nullptr},
    {"bond_count", TARVEX_GETTER(mcs_result_bond_count), nullptr,
     "Bonds of the result.", nullptr},
    {"degenerate", TARVEX_GETTER(mcs_result_degenerate), nullptr,
     "A new dict of the retained results of the best size (store_all), by SMARTS.", nullptr},
    {"completed", TARVEX_GETTER(mcs_result_completed), nullptr,
     "False when the time-out or an interrupt ended the search.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kMcsResultSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(mcs_result_repr)},
    {0, nullptr},
};

// Built on first call and kept for the life of the process, because mcs_result_cell() is
// constructed from this reference. The instance kind is immutable, in keeping with getters that
// hand out copies.
const ClassDescription& mcs_result_description() {
  static const ClassDescription kDescription{
      "McsResult",
      "tarvex",
      "Maximum-common-substructure result with its query and retained alternative queries as "
      "independent snapshots.",
      instance_layout<mcs::McsResult, InstanceKind::immutable>(),
      false,
      ClassItems{nullptr, kMcsResultGetters, nullptr, kMcsResultSlots},
      ClassItems{}};
  return kDescription;
}

// ---- the search functions ----------------------------------------------------------------

// The molecules of `inputs`, each under a shared borrow kept in `borrows`.
std::optional<std::vector<const ops::Molecule*>> mcs_input_molecules(
    PyObject* inputs, std::deque<SharedBorrow>& borrows, std::vector<Ref>& items) {
  // A str is itself a sequence, so without this test it would be iterated and fail on its first
  // character with a less helpful message.
  if (PyUnicode_Check(inputs)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("inputs");
    return std::nullopt;
  }
  // Iterability alone is not enough: sets, dicts and generators are refused here although
  // PyObject_GetIter would accept them.
  if (!PySequence_Check(inputs)) {
    raise_type_mismatch(inputs, "Sequence");
    note_argument("inputs");
    return std::nullopt;
  }
  Ref iterator = Ref::steal(PyObject_GetIter(inputs));
  if (!iterator) return std::nullopt;
  std::vector<const ops::Molecule*> molecules;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    // downcast_argument adds the "inputs" note itself, whereas the failed borrow below has to add
    // it explicitly. The type test comes first because both the borrow and molecule_value treat
    // the item as a molecule object.
    if (downcast_argument(item.get(), molecule_cell(), "inputs") == nullptr) return std::nullopt;
    // Constructed in place. Growing a deque at its end does not move the elements already there,
    // so earlier borrows stay where they were built.
    borrows.emplace_back(item.get(), molecule_cell().description());
    if (!borrows.back().ok()) {
      note_argument("inputs");
      return std::nullopt;
    }
    // The pointer leads into the Python object, not into the Ref, so moving the Ref into items on
    // the next line does not disturb it. Items are not deduplicated: a molecule listed twice is
    // passed to the search twice.
    molecules.push_back(&molecule_value(item.get()));
    items.push_back(std::move(item));
  }
  // PyIter_Next returns null both at the end and on an error; only the error indicator shows
  // whether the list is complete.
  if (PyErr_Occurred()) return std::nullopt;
  return molecules;
}

// A search cut short by Ctrl-C raises KeyboardInterrupt in place of its
// partial result, so that a loop of searches can be stopped.
PyObject* run_mcs(std::span<const ops::Molecule* const> molecules, const mcs::McsParameters& params) {
  // Must exist before the search starts, so that an interrupt during it is noticed.
  InterruptWatch watch;
  auto found = ops::find_mcs_for_molecules(molecules, params);
  // Tested before found is looked at, so an interrupt takes precedence over a library error as
  // well as over a result.
  if (watch.interrupted()) return nullptr;
  if (!found) {
    raise_library_error(found.error());
    return nullptr;
  }
  // Moves the result into the new Python object, which avoids copying its graphs; found must not
  // be read after this.
  return create_object(mcs_result_cell(), std::move(*found)).release();
}

PyObject* maximum_common_substructure_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  static const char* const kNames[] = {"inputs"};
  PyObject* given[1] = {};
  if (!bind_arguments({"maximum_common_substructure", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Both containers belong to this frame rather than to the helper, because the molecule pointers
  // are used until run_mcs returns. An empty sequence gives an empty vector, which goes to the
  // search without a check here.
  std::deque<SharedBorrow> borrows;
  std::vector<Ref> items;
  auto molecules = mcs_input_molecules(given[0], borrows, items);
  if (!molecules) return nullptr;
  return run_mcs(*molecules, mcs::McsParameters{});
}

PyObject* maximum_common_substructure_with_params_entry(PyObject*, PyObject* const* args,
                                                        Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"inputs", "params"};
  PyObject* given[2] = {};
  if (!bind_arguments({"maximum_common_substructure_with_params", kNames, 2, 2}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  std::deque<SharedBorrow> borrows;
  std::vector<Ref> items;
  // Inputs are converted before params is examined, so when both are wrong the error about inputs
  // is the one raised.
  auto molecules = mcs_input_molecules(given[0], borrows, items);
  if (!molecules) return nullptr;
  if (downcast_argument(given[1], mcs_parameters_cell(), "params") == nullptr) return nullptr;
  // The type test above has to pass first, since the borrow uses the settings class's description.
  // The borrow is held until run_mcs has returned, because the search reads the record inside the
  // Python object.
  SharedBorrow borrow(given[1], mcs_parameters_cell().description());
  if (!borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  return run_mcs(*molecules, parameter_record<mcs::McsParameters>(given[1]));
}

}  // namespace

// The settings cells live in their bindings; these functions give other code access without
// exposing the binding types.
ClassTypeCell& mcs_atom_compare_parameters_cell() { return AtomCompareBinding::cell(); }
ClassTypeCell& mcs_bond_compare_parameters_cell() { return BondCompareBinding::cell(); }
ClassTypeCell& mcs_parameters_cell() { return McsParametersBinding::cell(); }
ClassTypeCell& mcs_result_cell() {
  // A function-local static, so the cell is created on first use, with initialisation that is
  // thread-safe in C++, and every caller shares the same one.
  static ClassTypeCell cell(mcs_result_description());
  return cell;
}

// As with the classes, the text up to the "--" line becomes the function's signature in Python, so
// its parameter name has to agree with kNames in the entry function.
ModuleFunctionDef kMaximumCommonSubstructureFunction = {
    "maximum_common_substructure", TARVEX_FASTCALL(maximum_common_substructure_entry),
    "maximum_common_substructure(inputs)\n--\n\nExperimental maximum common query search; "
    "inputs are not modified."};
ModuleFunctionDef kMaximumCommonSubstructureWithParamsFunction = {
    "maximum_common_substructure_with_params",
    TARVEX_FASTCALL(maximum_common_substructure_with_params_entry),
    "maximum_common_substructure_with_params(inputs, params)\n--\n\nFind an MCS with explicit "
    "options. timeout is in seconds; an interrupted search returns its best partial result with "
    "completed false.\n\nOptions requiring ring or valence state use only valid existing "
    "assignments; absent state produces the owner's typed error, never an implicit write-back."};

}  // namespace tarvex::py

// The settings and result classes of reactions, and the coordinate
// selection of a reactant.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ops/reaction_op.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/coordinate_selection.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/reactions/reaction_records.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/search/search_classes.hpp"
#include "python/src/smiles/smiles_binding.hpp"

namespace tarvex::py {
namespace {

// Defines the Python classes for reaction settings, coordinate selections and reaction results.
// Each settings class is a spec struct whose declaration() pairs every field name with a store and
// a load function, and ParameterClassBinding turns that into a type cell. Stores convert the
// Python value completely before they touch the record, so a failed assignment changes nothing.
// The selection and result classes wrap an immutable C++ value, and their getters build Python
// objects from it. The cell accessors at the end give registration and type checks one shared type
// per class.
constexpr const char* kClosing =
    "Set fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// The line holding only "--" is the CPython convention that separates a text signature from the
// docstring body, so inspect.signature() can read the first part. The result is a temporary
// string, so each caller keeps it in a static before taking c_str().
std::string class_doc(const char* signature, const char* description) {
  return std::string(signature) + "\n--\n\n" + description + "\n\n" + kClosing;
}

// ---- ReactionCoordinateSelection -----------------------------------------------------------

reactions::ReactionCoordinateSelection selection_of(PyObject* self) {
  // Callers establish the class first: selection_list through collect_instances,
  // store_single_selection through downcast. The kind crosses over as a bare number, so the
  // library's Kind values must agree with the 0, 1 and 2 used here for automatic, 2D and 3D.
  const CoordinateSelection& held = instance_value<CoordinateSelection>(self);
  return {static_cast<reactions::ReactionCoordinateSelection::Kind>(held.kind), held.id};
}

// An automatic selection is held with ID 0 whatever conformer_id the library value carries. For
// example, Auto with a leftover conformer_id of 7 becomes kind Auto, ID 0, so the meaningless 7
// does not reach the Python object.
Ref selection_object(const reactions::ReactionCoordinateSelection& selection) {
  return new_coordinate_selection(reaction_coordinate_selection_cell(),
                                  {static_cast<std::uint8_t>(selection.kind),
                                   selection.kind == reactions::ReactionCoordinateSelection::Kind::Auto
                                       ? 0
                                       : selection.conformer_id});
}

// Relies on a value-initialized library selection being the automatic one; store_single_selection
// makes the same assumption when it receives None. The unnamed first argument is null because the
// method is static.
PyObject* selection_auto(PyObject*, PyObject*) { return selection_object({}).release(); }

PyObject* selection_two_d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The 1 is the kind stored in the object and must stay equal to the number that the is_2d getter
  // tests.
  return coordinate_selection_with_id(reaction_coordinate_selection_cell(),
                                      "ReactionCoordinateSelection.two_d", 1, args, nargs, kwnames);
}

PyObject* selection_three_d(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  // The 2 is the stored kind that is_3d tests. Nothing here looks at a molecule, so whether a
  // conformer with that ID exists can only be found out when the selection is used.
  return coordinate_selection_with_id(reaction_coordinate_selection_cell(),
                                      "ReactionCoordinateSelection.three_d", 2, args, nargs,
                                      kwnames);
}

PyObject* selection_compare(PyObject* a, PyObject* b, int op) {
  return compare_coordinate_selections(reaction_coordinate_selection_cell(), a, b, op);
}

PyObject* selection_id(PyObject* self, void*) {
  const CoordinateSelection& held = instance_value<CoordinateSelection>(self);
  // Automatic selections hold 0 as a filler, so the kind has to be tested before the ID is
  // returned. Otherwise selection_auto would report conformer 0, which could not be told apart
  // from three_d(0).
  if (held.kind == 0) return Ref::borrow(Py_None).release();
  return to_python(held.id).release();
}

// One getter is generated per kind because a getter table holds plain function pointers. For a
// held kind of 2, is_3d is True and both is_auto and is_2d are False.
template <std::uint8_t Kind>
PyObject* selection_is(PyObject* self, void*) {
  return to_python(instance_value<CoordinateSelection>(self).kind == Kind).release();
}

// METH_STATIC lets these factories be called on the class without an instance. The all-null last
// row ends the table; without it CPython would read past the array.
PyMethodDef kSelectionMethods[] = {
    {"auto", TARVEX_NOARGS(selection_auto) | METH_STATIC,
     "auto()\n--\n\nConstruct a coordinate selection for automatic coordinate resolution, "
     "rejecting an ambiguous selection."},
    {"two_d", TARVEX_FASTCALL(selection_two_d) | METH_STATIC,
     "two_d(id)\n--\n\nConstruct a coordinate selection for the separate stored 2D conformer."},
    {"three_d", TARVEX_FASTCALL(selection_three_d) | METH_STATIC,
     "three_d(id)\n--\n\nConstruct a coordinate selection for the stored 3D conformer with the "
     "supplied ID."},
    {nullptr, nullptr, 0, nullptr},
};

// The null setters make these attributes read-only, in keeping with the immutable layout. Choosing
// another conformer means building a new selection.
PyGetSetDef kSelectionGetters[] = {
    {"id", TARVEX_GETTER(selection_id), nullptr,
     "Requested stored 2D or 3D conformer ID, or None for automatic selection.", nullptr},
    {"is_auto", TARVEX_GETTER(selection_is<0>), nullptr,
     "Return whether this selection uses automatic coordinate resolution.", nullptr},
    {"is_2d", TARVEX_GETTER(selection_is<1>), nullptr,
     "Return whether this selection uses stored 2D coordinates.", nullptr},
    {"is_3d", TARVEX_GETTER(selection_is<2>), nullptr,
     "Whether the conformer/input is designated three-dimensional.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Selections define equality but refuse hashing: with PyObject_HashNotImplemented in the slot,
// hash() raises TypeError, so a selection cannot be a dict key or a set member.
PyType_Slot kSelectionSlots[] = {
    {Py_tp_richcompare, TARVEX_SLOT(selection_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

// The type given to instance_layout must be the one that selection_of, selection_id and
// selection_is name in instance_value, since they read the held bytes as that type.
const ClassDescription kSelectionClass{
    "ReactionCoordinateSelection",
    "tarvex",
    "Explicit reaction coordinate selection: automatic, stored 2D, or a specified 3D conformer ID.",
    instance_layout<CoordinateSelection, InstanceKind::immutable>(),
    false,
    ClassItems{kSelectionMethods, kSelectionGetters, nullptr, kSelectionSlots},
    ClassItems{}};

// None (the empty list) or a sequence other than a str of selections.
std::optional<std::vector<reactions::ReactionCoordinateSelection>> selection_list(PyObject* value) {
  // The two levels of the result differ in meaning: nullopt says that a Python exception is set,
  // while an empty vector is a valid value that comes from None or from an empty sequence.
  std::vector<reactions::ReactionCoordinateSelection> out;
  if (value == Py_None) return out;
  // A str passes PySequence_Check, so it has to be refused before that test. Without this, "abc"
  // would be walked as three one-character items and the error would be about an element instead
  // of the argument.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  // Sets and generators can be iterated but are not sequences, so they are turned away here, while
  // lists and tuples continue.
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return std::nullopt;
  }
  // Collecting checks the class of every item before any is converted, which is what lets
  // selection_of read them directly. The Ref elements keep the Python objects alive during the
  // loop.
  auto items = collect_instances(value, reaction_coordinate_selection_cell());
  if (!items) return std::nullopt;
  for (const Ref& item : *items) out.push_back(selection_of(item.get()));
  return out;
}

// Builds a new Python list with a new selection object per element. The argument is const, so the
// record keeps its own vector.
Ref selection_list_object(const std::vector<reactions::ReactionCoordinateSelection>& selections) {
  return into_list(selections, [](reactions::ReactionCoordinateSelection&& selection) {
    return selection_object(selection);
  });
}

template <class R, std::vector<reactions::ReactionCoordinateSelection> R::*Member>
bool store_selections(PyObject* value, R& record) {
  // The whole list is converted into a local before the member is replaced. Assigning a list whose
  // second item is an int therefore raises and leaves the old selections in place, as the class
  // docstring promises. ReactionRunParams and ReactionWriteParams share this code through the
  // member pointer.
  auto list = selection_list(value);
  if (!list) return false;
  record.*Member = std::move(*list);
  return true;
}

template <class R, std::vector<reactions::ReactionCoordinateSelection> R::*Member>
Ref load_selections(const R& record) {
  // Python receives a snapshot. Appending to the returned list does not change the record; the
  // edited list has to be assigned back to the field to go through store_selections.
  return selection_list_object(record.*Member);
}

// ---- ReactionParseParams -------------------------------------------------------------------

struct ParseSpec {
  using Record = reactions::ReactionParseParams;
  // The field table, the docstring and the declaration are function-local statics, built in that
  // order on the first call. The docstring must come before the declaration, which takes its
  // c_str(), and must live as long as the declaration does. The other specs follow the same
  // pattern.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::use_smiles>("use_smiles",
                                      "Whether each template is read as SMILES instead of SMARTS."),
        flag_field<R, &R::sanitize>(
            "sanitize", "Whether SMILES templates are sanitized; read only with use_smiles."),
        text_map_field<R, &R::replacements>(
            "replacements", "Text substitutions applied to each template text before parsing."),
        flag_field<R, &R::allow_cxsmiles>(
            "allow_cxsmiles", "Whether a CX block after the reaction is read and applied."),
        flag_field<R, &R::strict_cxsmiles>(
            "strict_cxsmiles", "Stored and exchanged; CX failures always fail the parse."),
    };
    // The defaults in this signature are plain text with no link to the member initializers of the
    // record. Changing a default in the record means changing it here too, or help() will show the
    // wrong value.
    static const std::string doc = class_doc(
        "ReactionParseParams(*, use_smiles=False, sanitize=False, replacements=None, "
        "allow_cxsmiles=True, strict_cxsmiles=True)",
        "Writable configuration for reaction SMIRKS parsing.");
    static const ParameterClass<Record> declaration{"ReactionParseParams", doc.c_str(), fields,
                                                    0};
    return declaration;
  }
};
using ParseBinding = ParameterClassBinding<ParseSpec>;

// ---- ReactionValidationParams --------------------------------------------------------------

struct ValidationSpec {
  using Record = reactions::ReactionValidationParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::silent>("silent",
                                  "Whether reaction validation suppresses diagnostic output."),
    };
    static const std::string doc =
        class_doc("ReactionValidationParams(*, silent=False)",
                  "Writable configuration for reaction validation diagnostics.");
    static const ParameterClass<Record> declaration{"ReactionValidationParams", doc.c_str(),
                                                    fields, 0};
    return declaration;
  }
};
using ValidationBinding = ParameterClassBinding<ValidationSpec>;

// ---- ReactionSingleRunParams ---------------------------------------------------------------

bool store_single_selection(PyObject* value, ReactionSingleRunRecord& record) {
  // None is turned into the automatic selection and is not remembered as None, so reading the
  // field back afterwards gives a selection object whose is_auto is True.
  if (value == Py_None) {
    record.coordinate_selection = {};
    return true;
  }
  // selection_of assumes the right class, so the check has to come before it. On a mismatch the
  // stored error is raised as a Python exception and the record has not been touched yet.
  auto checked = downcast(value, reaction_coordinate_selection_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  // The selection is copied out as a plain library value, so the record holds no reference to the
  // Python object that was assigned.
  record.coordinate_selection = selection_of(value);
  return true;
}

Ref load_single_selection(const ReactionSingleRunRecord& record) {
  return selection_object(record.coordinate_selection);
}

// The single field is spelled out with its own store and load pair because it accepts either None
// or a selection object, which the flag, number and text helpers used by the other specs do not
// cover.
struct SingleRunSpec {
  using Record = ReactionSingleRunRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"coordinate_selection",
         "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution.",
         &store_single_selection, &load_single_selection},
    };
    static const std::string doc =
        class_doc("ReactionSingleRunParams(*, coordinate_selection=None)",
                  "Writable configuration for single-reactant reaction coordinate selection.");
    static const ParameterClass<Record> declaration{"ReactionSingleRunParams", doc.c_str(),
                                                    fields, 0};
    return declaration;
  }
};
using SingleRunBinding = ParameterClassBinding<SingleRunSpec>;

// ---- ReactionRunParams ---------------------------------------------------------------------

struct RunSpec {
  using Record = reactions::ReactionRunParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The length of coordinate_selections is not checked on assignment, because the record does
    // not know how many reactants there will be. One selection meant for a two-reactant run is
    // accepted here; ReactionRunError has a CoordinateSelectionArity variant for such a mismatch.
    static const ParameterField<Record> fields[] = {
        u32_field<R, &R::max_products>(
            "max_products",
            "Largest number of matches per template and of product sets, 1000 by default; zero "
            "leaves matching and combinations unlimited."),
        {"coordinate_selections",
         "Empty selects Auto for each input; otherwise input arity must match.",
         &store_selections<R, &R::coordinate_selections>,
         &load_selections<R, &R::coordinate_selections>},
        flag_field<R, &R::copy_atom_properties>(
            "copy_atom_properties",
            "TX extension: fill missing product user properties from atom origins.\n"
            "False preserves native behavior; it never clears existing properties."),
    };
    static const std::string doc = class_doc(
        "ReactionRunParams(*, max_products=1000, coordinate_selections=None, "
        "copy_atom_properties=False)",
        "Writable configuration for multi-reactant reaction execution.");
    static const ParameterClass<Record> declaration{"ReactionRunParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using RunBinding = ParameterClassBinding<RunSpec>;

// ---- ReactionApplyParams -------------------------------------------------------------------

struct ApplySpec {
  using Record = ReactionApplyRecord;
  // The record is the binding's own struct, not a library type. Its initializer sets
  // remove_unmatched_atoms to true, and the signature text below repeats that value by hand.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::remove_unmatched_atoms>(
            "remove_unmatched_atoms",
            "Whether atoms not matched by the reaction template are removed during application."),
    };
    static const std::string doc =
        class_doc("ReactionApplyParams(*, remove_unmatched_atoms=True)",
                  "Writable configuration for single-reactant reaction application.");
    static const ParameterClass<Record> declaration{"ReactionApplyParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using ApplyBinding = ParameterClassBinding<ApplySpec>;

// ---- ReactionTemplateRemovalParams ---------------------------------------------------------

struct RemovalSpec {
  using Record = reactions::ReactionTemplateRemovalParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The threshold is a share of mapped atoms. With 0.2, a template with 10 heavy atoms of which
    // 1 is mapped has a share of 0.1 and is removed, while one with 3 mapped atoms has 0.3 and
    // stays. Raising the value removes more templates.
    static const ParameterField<Record> fields[] = {
        float_field<R, &R::threshold_unmapped_atoms>(
            "threshold_unmapped_atoms",
            "A template is removed when its mapped atoms divided by its heavy atoms fall below "
            "this share, or when it has no heavy atom."),
        flag_field<R, &R::move_to_agent_templates>(
            "move_to_agent_templates",
            "Whether removed reactant/product templates are retained as agent templates."),
    };
    static const std::string doc = class_doc(
        "ReactionTemplateRemovalParams(*, threshold_unmapped_atoms=0.2, "
        "move_to_agent_templates=True)",
        "Writable configuration for filtering unmapped reaction templates.");
    static const ParameterClass<Record> declaration{"ReactionTemplateRemovalParams", doc.c_str(),
                                                    fields, 0};
    return declaration;
  }
};
using RemovalBinding = ParameterClassBinding<RemovalSpec>;

// ---- ReactionWriteParams -------------------------------------------------------------------

template <bool reactions::ReactionWriteParams::*Member>
bool store_writer_flag(PyObject* value, ReactionWriteRecord& record) {
  // The writer flags sit one level down, in record.writer, so a pointer to a member of the record
  // cannot name them. These helpers take a pointer into ReactionWriteParams and add the extra
  // step. The flag is converted first, so a failed conversion leaves the old value.
  auto flag = to_flag(value);
  if (!flag) return false;
  record.writer.*Member = *flag;
  return true;
}

template <bool reactions::ReactionWriteParams::*Member>
Ref load_writer_flag(const ReactionWriteRecord& record) {
  // True and False are shared objects owned by the interpreter, hence borrow and not a newly
  // created object.
  return Ref::borrow(record.writer.*Member ? Py_True : Py_False);
}

// Each Member argument produces its own pair of store and load functions. ParameterField takes
// plain function addresses, which cannot carry a captured member pointer, so the choice of member
// has to be made at compile time.
template <bool reactions::ReactionWriteParams::*Member>
constexpr ParameterField<ReactionWriteRecord> writer_flag(const char* name, const char* doc) {
  return {name, doc, &store_writer_flag<Member>, &load_writer_flag<Member>};
}

bool store_root(PyObject* value, ReactionWriteRecord& record) {
  if (value == Py_None) {
    // None clears the optional, which is different from storing 0: atom 0 is a valid starting
    // atom, while an empty optional asks for the default traversal.
    record.writer.rooted_at_atom.reset();
    return true;
  }
  // Only the conversion to an unsigned 64-bit number is checked here. The record knows no
  // reaction, so an index beyond the last atom cannot be detected at assignment.
  auto index = to_u64(value);
  if (!index) return false;
  record.writer.rooted_at_atom = *index;
  return true;
}

Ref load_root(const ReactionWriteRecord& record) {
  // Mirrors store_root: an unset optional reads back as None, and a stored index reads back as an
  // int, including 0.
  return to_python(record.writer.rooted_at_atom);
}

bool store_cx_fields(PyObject* value, ReactionWriteRecord& record) {
  if (value == Py_None) {
    // None means all fields and is stored as the full mask, so load_cx_fields later returns a mask
    // object and not None.
    record.writer.cx_fields = smarts::kCxAllFields;
    return true;
  }
  // An instance of the mask class is required. A bare int raises even when its bits would form a
  // valid mask, and the previous mask stays.
  auto checked = downcast(value, cx_smiles_fields_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  // The mask class holds its value as std::uint32_t; reading it as another type would misread the
  // object. The downcast above is what makes this read valid.
  record.writer.cx_fields = instance_value<std::uint32_t>(value);
  return true;
}

Ref load_cx_fields(const ReactionWriteRecord& record) {
  return create_object(cx_smiles_fields_cell(), record.writer.cx_fields);
}

// Fields reach the record in three ways. Plain writer options go through writer_flag into
// record.writer, include_cx is a member of the record itself and so uses flag_field, and the
// fields that accept None have their own store and load pairs. A new writer option belongs with
// writer_flag if it is a bool.
struct WriteSpec {
  using Record = ReactionWriteRecord;
  static const ParameterClass<Record>& declaration() {
    using W = reactions::ReactionWriteParams;
    static const ParameterField<Record> fields[] = {
        writer_flag<&W::canonical>(
            "canonical",
            "Whether the template texts of a role with two or more templates are sorted in "
            "ascending byte order."),
        writer_flag<&W::isomeric_smiles>(
            "isomeric_smiles",
            "Whether isotope and stereochemical information is included in the output notation."),
        {"rooted_at_atom",
         "Atom index at which output traversal starts, or None for the default traversal.",
         &store_root, &load_root},
        writer_flag<&W::include_dative_bonds>(
            "include_dative_bonds",
            "Whether dative bonds are included in the requested graph operation/output."),
        flag_field<Record, &Record::include_cx>(
            "include_cx",
            "Stored only: to_cx_smirks always writes the CX block, to_smirks never does."),
        {"cx_fields", "Bit mask selecting CX annotation fields.", &store_cx_fields,
         &load_cx_fields},
        {"coordinate_selections",
         "Per template in original reactant, agent, product insertion order.",
         &store_selections<Record, &Record::coordinate_selections>,
         &load_selections<Record, &Record::coordinate_selections>},
    };
    // Each None in this signature stands for something else: the default traversal for
    // rooted_at_atom, the full mask for cx_fields and an empty list for coordinate_selections.
    static const std::string doc = class_doc(
        "ReactionWriteParams(*, canonical=False, isomeric_smiles=True, rooted_at_atom=None, "
        "include_dative_bonds=True, include_cx=False, cx_fields=None, "
        "coordinate_selections=None)",
        "Writable configuration for reaction SMIRKS/CX output.");
    static const ParameterClass<Record> declaration{"ReactionWriteParams", doc.c_str(), fields,
                                                    0};
    return declaration;
  }
};
using WriteBinding = ParameterClassBinding<WriteSpec>;

// ---- ReactionApplyResult -------------------------------------------------------------------

const ops::ReactionApplyResult& apply_result_of(PyObject* self) {
  return instance_value<ops::ReactionApplyResult>(self);
}

PyObject* apply_result_molecule(PyObject* self, void*) {
  // The held result is const and keeps its molecule, so the getter can be read repeatedly.
  // release() passes the new reference to the interpreter, which expects a getter to return one it
  // owns.
  return molecule_object(apply_result_of(self).molecule).release();
}

PyObject* apply_result_changed(PyObject* self, void*) {
  return to_python(apply_result_of(self).changed).release();
}

PyGetSetDef kApplyResultGetters[] = {
    {"molecule", TARVEX_GETTER(apply_result_molecule), nullptr,
     "Return the molecule produced by this operation; the input molecule remains independently "
     "owned.",
     nullptr},
    {"changed", TARVEX_GETTER(apply_result_changed), nullptr,
     "Whether reaction application changed the molecule.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kApplyResultClass{
    "ReactionApplyResult",
    "tarvex",
    "Result of single-reactant reaction application: the resulting molecule and whether it "
    "changed.",
    instance_layout<ops::ReactionApplyResult, InstanceKind::immutable>(),
    false,
    ClassItems{nullptr, kApplyResultGetters, nullptr, nullptr},
    ClassItems{}};

// ---- ReactionTemplateRemoval ---------------------------------------------------------------

const reactions::ReactionTemplateRemoval& removal_of(PyObject* self) {
  return instance_value<reactions::ReactionTemplateRemoval>(self);
}

PyObject* removal_reaction(PyObject* self, void*) {
  // reaction_object takes its argument by value, so each read copies the held reaction into a new
  // Reaction. Two reads give two separate objects, and editing one affects neither the other nor
  // this result.
  return reaction_object(removal_of(self).reaction).release();
}

PyObject* removal_templates(PyObject* self, void*) {
  const std::vector<model::QueryGraph>& removed = removal_of(self).removed_templates;
  // The list conversion consumes the vector it is given, so the graphs are copied first and the
  // copies are moved in. Moving removed_templates itself is not possible through the const result
  // and would leave nothing for a second read.
  std::vector<model::QueryGraph> copies;
  copies.reserve(removed.size());
  for (const model::QueryGraph& graph : removed) {
    copies.push_back(model::copy_query_graph(graph, false));
  }
  return into_list(std::move(copies), &query_graph_object).release();
}

PyGetSetDef kRemovalGetters[] = {
    {"reaction", TARVEX_GETTER(removal_reaction), nullptr,
     "Reaction value produced by this result.", nullptr},
    {"removed_templates", TARVEX_GETTER(removal_templates), nullptr,
     "QueryGraph templates removed by the filtering operation.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kRemovalClass{
    "ReactionTemplateRemoval",
    "tarvex",
    "New reaction plus the query templates removed by a template-filtering operation.",
    instance_layout<reactions::ReactionTemplateRemoval, InstanceKind::immutable>(),
    false,
    ClassItems{nullptr, kRemovalGetters, nullptr, nullptr},
    ClassItems{}};

// ---- ReactionValidationIssue ---------------------------------------------------------------

const reactions::ReactionValidationIssue& issue_of(PyObject* self) {
  return instance_value<reactions::ReactionValidationIssue>(self);
}

PyObject* issue_kind(PyObject* self, void*) {
  // The member is found by the number of the library enumerator, so the member order of the Python
  // enum must match the C++ enum. Inserting an enumerator on one side only would shift the names
  // reported. The severity and role getters depend on the same agreement.
  return enum_member_object(EnumLike::ReactionValidationIssueKind,
                            static_cast<std::size_t>(issue_of(self).kind))
      .release();
}

PyObject* issue_severity(PyObject* self, void*) {
  return enum_member_object(EnumLike::ReactionValidationSeverity,
                            static_cast<std::size_t>(issue_of(self).severity))
      .release();
}

PyObject* issue_role(PyObject* self, void*) {
  return enum_member_object(EnumLike::ReactionRole, static_cast<std::size_t>(issue_of(self).role))
      .release();
}

PyObject* issue_template(PyObject* self, void*) {
  return to_python(issue_of(self).template_index).release();
}

PyObject* issue_atom(PyObject* self, void*) { return to_python(issue_of(self).atom).release(); }

PyObject* issue_map(PyObject* self, void*) { return to_python(issue_of(self).map).release(); }

PyObject* issue_maps(PyObject* self, void*) {
  // The span only views the held vector, which stays valid because self is alive during the call.
  // The numbers are copied into a new list, so changing that list leaves the issue as it was.
  return list_object(std::span<const std::int32_t>(issue_of(self).maps)).release();
}

PyObject* issue_detail(PyObject* self, void*) {
  // The detail text is decoded before a str is made from it. If decoding fails, the null return
  // passes the pending Python exception to the caller of the getter.
  auto text = decode_utf8_via_python(issue_of(self).detail);
  if (!text) return nullptr;
  return to_python(std::string_view(*text)).release();
}

PyGetSetDef kIssueGetters[] = {
    {"kind", TARVEX_GETTER(issue_kind), nullptr,
     "Classification/discriminant of this value as defined by its owning type.", nullptr},
    {"severity", TARVEX_GETTER(issue_severity), nullptr, "Validation issue severity.",
     nullptr},
    {"role", TARVEX_GETTER(issue_role), nullptr,
     "Reactant, product or agent template role associated with this issue.", nullptr},
    {"template", TARVEX_GETTER(issue_template), nullptr,
     "Zero-based template index associated with this issue, when available.", nullptr},
    {"atom", TARVEX_GETTER(issue_atom), nullptr,
     "Atom index associated with the validation issue, when available.", nullptr},
    {"map", TARVEX_GETTER(issue_map), nullptr,
     "Atom-map number associated with this issue, when available.", nullptr},
    {"maps", TARVEX_GETTER(issue_maps), nullptr,
     "Atom-map numbers associated with this issue.", nullptr},
    {"detail", TARVEX_GETTER(issue_detail), nullptr,
     "Human-readable context for this issue.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kIssueClass{
    "ReactionValidationIssue",
    "tarvex",
    "Structured reaction validation issue, with severity, template role/index, atom/map context "
    "and detail.",
    instance_layout<reactions::ReactionValidationIssue, InstanceKind::immutable>(),
    false,
    ClassItems{nullptr, kIssueGetters, nullptr, nullptr},
    ClassItems{}};

// ---- ReactionValidationReport --------------------------------------------------------------

const reactions::ReactionValidationReport& report_of(PyObject* self) {
  return instance_value<reactions::ReactionValidationReport>(self);
}

Ref issue_list(const std::vector<reactions::ReactionValidationIssue>& issues) {
  // Every read builds a new list of issue objects from the const vector. Clearing the list
  // returned by report.errors therefore changes neither num_errors nor is_valid.
  return into_list(issues, instances_of<reactions::ReactionValidationIssue>(
                               reaction_validation_issue_cell()));
}

PyObject* report_warnings(PyObject* self, void*) {
  return issue_list(report_of(self).warnings).release();
}

PyObject* report_errors(PyObject* self, void*) {
  return issue_list(report_of(self).errors).release();
}

PyObject* report_num_warnings(PyObject* self, void*) {
  // Counting reads the vector size directly and creates no issue objects, so it is cheaper than
  // len(report.warnings). The cast fixes one integer overload, since size_t and uint64_t can be
  // different types on some platforms.
  return to_python(static_cast<std::uint64_t>(report_of(self).warnings.size())).release();
}

PyObject* report_num_errors(PyObject* self, void*) {
  return to_python(static_cast<std::uint64_t>(report_of(self).errors.size())).release();
}

PyObject* report_is_valid(PyObject* self, void*) {
  // Validity is decided by the library's own method, so Python and C++ callers get the same
  // answer. Going by the class docstring, a report with 3 warnings and 0 errors is valid.
  return to_python(report_of(self).is_valid()).release();
}

PyGetSetDef kReportGetters[] = {
    {"warnings", TARVEX_GETTER(report_warnings), nullptr,
     "Reaction validation warning issues in report order.", nullptr},
    {"errors", TARVEX_GETTER(report_errors), nullptr,
     "Return the reaction-template validation issues classified as errors.", nullptr},
    {"num_warnings", TARVEX_GETTER(report_num_warnings), nullptr,
     "Number of reaction validation warnings.", nullptr},
    {"num_errors", TARVEX_GETTER(report_num_errors), nullptr,
     "Number of reaction validation errors.", nullptr},
    {"is_valid", TARVEX_GETTER(report_is_valid), nullptr,
     "Whether this result satisfies its domain validity conditions.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kReportClass{
    "ReactionValidationReport",
    "tarvex",
    "Reaction-template validation warnings and errors; is_valid reports whether errors are absent.",
    instance_layout<reactions::ReactionValidationReport, InstanceKind::immutable>(),
    false,
    ClassItems{nullptr, kReportGetters, nullptr, nullptr},
    ClassItems{}};

}  // namespace

// The report is taken by value and moved into the new object, so a caller can move its own report
// in and avoid copying the issue vectors.
Ref validation_report_object(reactions::ReactionValidationReport report) {
  return create_object(reaction_validation_report_cell(), std::move(report));
}

// The cell is a function-local static: it is built on the first call, and every later call returns
// the same one. Creation and type checks thus agree on a single type, and code in other files can
// call this without depending on static initialization order.
ClassTypeCell& reaction_coordinate_selection_cell() {
  static ClassTypeCell cell(kSelectionClass);
  return cell;
}
// The settings classes take their cell from the binding, so the spec's declaration() is the one
// place that defines the type.
ClassTypeCell& reaction_parse_params_cell() { return ParseBinding::cell(); }
ClassTypeCell& reaction_validation_params_cell() { return ValidationBinding::cell(); }
ClassTypeCell& reaction_single_run_params_cell() { return SingleRunBinding::cell(); }
ClassTypeCell& reaction_run_params_cell() { return RunBinding::cell(); }
ClassTypeCell& reaction_apply_params_cell() { return ApplyBinding::cell(); }
ClassTypeCell& reaction_template_removal_params_cell() { return RemovalBinding::cell(); }
ClassTypeCell& reaction_write_params_cell() { return WriteBinding::cell(); }
// Result classes have a hand-written ClassDescription and no spec, so their accessors hold the
// cell themselves. The description has static storage and outlives the cell's use of it.
ClassTypeCell& reaction_template_removal_cell() {
  static ClassTypeCell cell(kRemovalClass);
  return cell;
}
ClassTypeCell& reaction_apply_result_cell() {
  static ClassTypeCell cell(kApplyResultClass);
  return cell;
}
ClassTypeCell& reaction_validation_report_cell() {
  static ClassTypeCell cell(kReportClass);
  return cell;
}
ClassTypeCell& reaction_validation_issue_cell() {
  static ClassTypeCell cell(kIssueClass);
  return cell;
}

}  // namespace tarvex::py

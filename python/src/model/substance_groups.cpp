// SubstanceGroupId, SubstanceGroupKind, SGroupBracket, SGroupCState,
// SGroupDisplay and SubstanceGroup.
#include "python/src/model/substance_groups.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/value_lists.hpp"

namespace tarvex::py {
namespace {

using model::SubstanceGroupKind;
using model::SubstanceGroupKindCode;

// Gives plain Python ints taken from each id's `value`, not id objects such as SubstanceGroupId.
// An empty vector gives an empty list.
template <class Id>
Ref id_list(const std::vector<Id>& ids) {
  return list_of(ids, [](const Id& id) { return to_python(id.value); });
}

// The span parameter lets one helper serve both a bracket's points and a connection vector. The
// list is new on each call, so changing it in Python leaves the stored numbers alone.
Ref float_list(std::span<const double> values) {
  return list_of(values, [](double value) { return to_python(value); });
}

// ---- SubstanceGroupId -------------------------------------------------------------------

PyObject* id_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SubstanceGroupId.new", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  // The index is only converted, not compared with any graph, so an id may name a group that does
  // not exist. note_argument adds to the error to_u64 has already set, so it belongs on the
  // failure path alone.
  auto index = to_u64(given);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  return substance_group_id_object(*index).release();
}

PyObject* id_index(PyObject* self, PyObject*) {
  return to_python(instance_value<std::uint64_t>(self)).release();
}

// CPython reads the text before the "--" line as the method's signature, so each docstring here
// and in the tables below must start with the method's own name and keep that form. The all-null
// row ends the table; a row placed after it would not be read.
PyMethodDef kIdMethods[] = {
    {"new", TARVEX_FASTCALL(id_new) | METH_STATIC,
     "new(index)\n--\n\nConstruct a SubstanceGroupId value from the supplied inputs."},
    {"index", TARVEX_NOARGS(id_index),
     "index($self)\n--\n\nZero-based position of the substance group in its owning graph."},
    {nullptr, nullptr, 0, nullptr},
};

// Instances hold a bare std::uint64_t, not a model::SubstanceGroupId. The layout here, id_index,
// group_new and substance_group_id_object must agree on that type, because the payload is read
// back by the type the reader names.
const ClassDescription kSubstanceGroupId = [] {
  ClassItems declared;
  declared.methods = kIdMethods;
  return ClassDescription{"SubstanceGroupId",
                          "tarvex",
                          "Local identifier of a substance-group annotation in a molecular graph.",
                          instance_layout<std::uint64_t, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SubstanceGroupKind ------------------------------------------------------------------

const SubstanceGroupKind& kind_of(PyObject* self) {
  // The reference points into the Python object and lasts only as long as it does. An object that
  // came in as an argument has to pass a downcast first, as kind_compare and group_new do.
  return instance_value<SubstanceGroupKind>(self);
}

// Makes the object behind one standard kind from a row of kKindMembers. The class comes in as a
// parameter, so this function does not go through substance_group_kind_cell. The text stays empty
// because same_kind and generic_value look at it only for Generic.
Ref kind_member(PyTypeObject* type, std::uintptr_t code) {
  return create_instance(type, SubstanceGroupKind{static_cast<SubstanceGroupKindCode>(code), {}});
}

// The third column is cast straight to SubstanceGroupKindCode, so it must match the enumerators'
// numeric values: the row "Mer" yields the kind whose code is 9. Reordering the enum without this
// table would still compile but attach names to other kinds. Generic has no row since it needs a
// text; the static method of that name makes it.
constexpr ClassAttribute kKindMembers[] = {
    {"Data", &kind_member, 0},
    {"Superatom", &kind_member, 1},
    {"MultipleGroup", &kind_member, 2},
    {"StructuralRepeatUnit", &kind_member, 3},
    {"Monomer", &kind_member, 4},
    {"Copolymer", &kind_member, 5},
    {"Crosslink", &kind_member, 6},
    {"Graft", &kind_member, 7},
    {"Modification", &kind_member, 8},
    {"Mer", &kind_member, 9},
    {"AnyPolymer", &kind_member, 10},
    {"MixtureComponent", &kind_member, 11},
    {"Mixture", &kind_member, 12},
    {"Formulation", &kind_member, 13},
};

PyObject* kind_generic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SubstanceGroupKind.Generic", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // The text is copied into a std::string, so the kind does not depend on the Python str
  // afterwards. It is not matched against the standard names: Generic("Data") keeps the code
  // Generic and compares unequal to SubstanceGroupKind.Data.
  auto text = str_argument(given, "value");
  if (!text) return nullptr;
  return create_object(substance_group_kind_cell(),
                       SubstanceGroupKind{SubstanceGroupKindCode::Generic, std::string(*text)})
      .release();
}

PyObject* kind_generic_value(PyObject* self, void*) {
  const SubstanceGroupKind& kind = kind_of(self);
  // The code decides, not whether the text is empty, so a Generic kind with an empty text gives ""
  // while a standard kind gives None.
  if (kind.code != SubstanceGroupKindCode::Generic) Py_RETURN_NONE;
  return to_python(std::string_view(kind.generic_text)).release();
}

// The text counts only when both codes are Generic. Two Data kinds are equal whatever their texts
// hold, while Generic("a") and Generic("b") differ.
bool same_kind(const SubstanceGroupKind& a, const SubstanceGroupKind& b) {
  if (a.code != b.code) return false;
  return a.code != SubstanceGroupKindCode::Generic || a.generic_text == b.generic_text;
}

PyObject* kind_compare(PyObject* self, PyObject* other, int op) {
  if (op == Py_EQ) {
    // NotImplemented, rather than False, lets Python try the other operand's comparison before it
    // falls back to identity. The check must also come before kind_of(other), which reads the
    // object as a SubstanceGroupKind.
    if (!downcast(other, substance_group_kind_cell())) Py_RETURN_NOTIMPLEMENTED;
    return to_python(same_kind(kind_of(self), kind_of(other))).release();
  }
  if (op == Py_NE) {
    // The negation of the full comparison, so the other operand's own
    // equality takes part.
    Ref equal = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
    if (!equal) return nullptr;
    // The other operand's `__eq__` may return something other than a bool, and asking for its
    // truth can raise, hence the third outcome below zero. If it returns 1, truth is 1 and `!=`
    // gives False.
    const int truth = PyObject_IsTrue(equal.get());
    if (truth < 0) return nullptr;
    return to_python(truth == 0).release();
  }
  // The ordering operators end here; when the other operand declines as well, Python raises
  // TypeError.
  Py_RETURN_NOTIMPLEMENTED;
}

PyMethodDef kKindMethods[] = {
    {"Generic", TARVEX_FASTCALL(kind_generic) | METH_STATIC,
     "Generic(value)\n--\n\nConstruct an explicitly named substance-group kind not represented by "
     "a dedicated standard value."},
    {nullptr, nullptr, 0, nullptr},
};

// The null setter makes the attribute read-only: assigning to it raises AttributeError.
PyGetSetDef kKindGetSets[] = {
    {"generic_value", TARVEX_GETTER(kind_generic_value), nullptr,
     "Return the generic substance-group kind text, or None for a dedicated standard kind.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Kinds compare by value but cannot be hashed, so hash() raises TypeError and a kind cannot be a
// dict key or a set member. A hash added later would have to agree with same_kind and leave the
// text out for standard kinds.
PyType_Slot kKindSlots[] = {
    {Py_tp_richcompare, TARVEX_SLOT(kind_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

const ClassDescription kSubstanceGroupKind = [] {
  ClassItems declared;
  declared.methods = kKindMethods;
  declared.getsets = kKindGetSets;
  declared.slots = kKindSlots;
  declared.class_attributes = kKindMembers;
  return ClassDescription{"SubstanceGroupKind",
                          "tarvex",
                          "MOL/SDF substance-group classification, including standard kinds and an "
                          "explicit generic kind.",
                          instance_layout<SubstanceGroupKind, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SGroupBracket ------------------------------------------------------------------------

PyObject* bracket_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"points"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SGroupBracket.new", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  model::SGroupBracket bracket;
  // All three failures below share the note "points", so the error names the whole argument and
  // not which inner point was wrong.
  auto fail = [] {
    note_argument("points");
    return nullptr;
  };
  if (!sequence_detail::check_sequence_length(given, 3)) return fail();
  // The length is checked before any item is read. Each item can still fail afterwards, since a
  // sequence written in Python runs its own code on access. For [[0,0,0],[1,0,0],[0,1,0]], i = 1
  // stores (1,0,0) in points[1]. The bracket is a local until all three points are in, so a
  // failure leaves no half-filled object behind.
  for (std::size_t i = 0; i < 3; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(given, static_cast<Py_ssize_t>(i)));
    if (!item) return fail();
    auto point = fixed_float_sequence<3>(item.get());
    if (!point) return fail();
    bracket.points[i] = *point;
  }
  return create_object(sgroup_bracket_cell(), bracket).release();
}

// Gives a list of three lists with three floats each, built anew on every call.
PyObject* bracket_points(PyObject* self, PyObject*) {
  const auto& points = instance_value<model::SGroupBracket>(self).points;
  return list_of(points, [](const auto& point) { return float_list(point); }).release();
}

PyMethodDef kBracketMethods[] = {
    {"new", TARVEX_FASTCALL(bracket_new) | METH_STATIC,
     "new(points)\n--\n\nConstruct a SGroupBracket value from the supplied inputs."},
    {"points", TARVEX_NOARGS(bracket_points),
     "points($self)\n--\n\nThree points defining the substance-group bracket geometry."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kSGroupBracket = [] {
  ClassItems declared;
  declared.methods = kBracketMethods;
  return ClassDescription{"SGroupBracket",
                          "tarvex",
                          "Three-point bracket geometry associated with a substance group.",
                          instance_layout<model::SGroupBracket, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SGroupCState --------------------------------------------------------------------------

PyObject* cstate_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"bond", "vector"};
  PyObject* given[2] = {};
  if (!bind_arguments({"SGroupCState.new", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // The bond is converted before the vector, so when both are bad the error names "bond". The
  // index is wrapped in a BondId without being compared with any molecule's bonds.
  auto bond = to_u64(given[0]);
  if (!bond) {
    note_argument("bond");
    return nullptr;
  }
  auto vector = fixed_float_sequence<3>(given[1]);
  if (!vector) {
    note_argument("vector");
    return nullptr;
  }
  return create_object(sgroup_cstate_cell(), model::SGroupCState{model::BondId(*bond), *vector})
      .release();
}

// Returns the bare index as an int; there is no Python class for bond ids in this group of
// classes.
PyObject* cstate_bond(PyObject* self, PyObject*) {
  return to_python(instance_value<model::SGroupCState>(self).bond.value).release();
}

PyObject* cstate_vector(PyObject* self, PyObject*) {
  return float_list(instance_value<model::SGroupCState>(self).vector).release();
}

PyMethodDef kCStateMethods[] = {
    {"new", TARVEX_FASTCALL(cstate_new) | METH_STATIC,
     "new(bond, vector)\n--\n\nConstruct a SGroupCState value from the supplied inputs."},
    {"bond", TARVEX_NOARGS(cstate_bond),
     "bond($self)\n--\n\nZero-based index of the bond this value refers to."},
    {"vector", TARVEX_NOARGS(cstate_vector),
     "vector($self)\n--\n\nThree-component vector retained by this SGroup connection state."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kSGroupCState = [] {
  ClassItems declared;
  declared.methods = kCStateMethods;
  return ClassDescription{"SGroupCState",
                          "tarvex",
                          "Substance-group bond reference and its three-component "
                          "crossing/connection vector.",
                          instance_layout<model::SGroupCState, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SGroupDisplay --------------------------------------------------------------------------

PyObject* display_brackets(PyObject* self, PyObject*) {
  // into_list consumes the vector it is given, so it gets a copy; handing it the stored brackets
  // would empty an object that is meant to be immutable.
  return into_list(std::vector<model::SGroupBracket>(instance_value<model::SGroupDisplay>(self).brackets),
                   instances_of<model::SGroupBracket>(sgroup_bracket_cell()))
      .release();
}

// There is no `new` row, unlike in the other tables with instance payloads here; display objects
// are made by SubstanceGroup.display.
PyMethodDef kDisplayMethods[] = {
    {"brackets", TARVEX_NOARGS(display_brackets),
     "brackets($self)\n--\n\nSubstance-group bracket geometries in stored order."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kSGroupDisplay = [] {
  ClassItems declared;
  declared.methods = kDisplayMethods;
  return ClassDescription{"SGroupDisplay",
                          "tarvex",
                          "Display annotations attached to a substance group, including bracket "
                          "geometries.",
                          instance_layout<model::SGroupDisplay, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SubstanceGroup -----------------------------------------------------------------------

const model::SubstanceGroup& group_of(PyObject* self) {
  // Like kind_of, this borrows from the object, so the accessors below copy whatever they hand to
  // Python.
  return instance_value<model::SubstanceGroup>(self);
}

PyObject* group_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"id", "kind"};
  PyObject* given[2] = {};
  if (!bind_arguments({"SubstanceGroup.new", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Both class checks must pass before instance_value and kind_of read the payloads. They run in
  // argument order, so a wrong id is reported before a wrong kind.
  if (downcast_argument(given[0], substance_group_id_cell(), "id") == nullptr) return nullptr;
  if (downcast_argument(given[1], substance_group_kind_cell(), "kind") == nullptr) return nullptr;
  // Only the id and the kind are filled in; every other field keeps the default the model gives
  // it. The id's bare integer is wrapped again as a SubstanceGroupId on the way in.
  model::SubstanceGroup group;
  group.id = model::SubstanceGroupId(instance_value<std::uint64_t>(given[0]));
  group.kind = kind_of(given[1]);
  return create_object(substance_group_cell(), std::move(group)).release();
}

PyObject* group_id(PyObject* self, PyObject*) {
  return substance_group_id_object(group_of(self).id.value).release();
}

// Each call makes a new object, so callers should compare with `==`, which goes by value, and not
// with `is`.
PyObject* group_kind(PyObject* self, PyObject*) {
  return create_object(substance_group_kind_cell(), SubstanceGroupKind(group_of(self).kind))
      .release();
}

// None means the group has no display at all. A display without brackets is a different case: it
// gives an SGroupDisplay whose brackets() is an empty list.
PyObject* group_display(PyObject* self, PyObject*) {
  const auto& display = group_of(self).display;
  if (!display) Py_RETURN_NONE;
  return create_object(sgroup_display_cell(), model::SGroupDisplay(*display)).release();
}

// The vector is copied for into_list to consume; the group keeps its own.
PyObject* group_cstates(PyObject* self, PyObject*) {
  return into_list(std::vector<model::SGroupCState>(group_of(self).cstates),
                   instances_of<model::SGroupCState>(sgroup_cstate_cell()))
      .release();
}

// The ids come out as ints in stored order with duplicates kept: 4, 7, 4 becomes [4, 7, 4].
PyObject* group_head_crossing_bonds(PyObject* self, PyObject*) {
  return id_list(group_of(self).head_crossing_bonds).release();
}

// The list is flat, just as stored; no pairing of the bonds is done here.
PyObject* group_crossing_bond_correspondence(PyObject* self, PyObject*) {
  return id_list(group_of(self).crossing_bond_correspondence).release();
}

PyMethodDef kGroupMethods[] = {
    {"new", TARVEX_FASTCALL(group_new) | METH_STATIC,
     "new(id, kind)\n--\n\nConstruct a SubstanceGroup value from the supplied inputs."},
    {"id", TARVEX_NOARGS(group_id),
     "id($self)\n--\n\nZero-based identifier in the owning object; not a PDB serial or residue "
     "number."},
    {"kind", TARVEX_NOARGS(group_kind),
     "kind($self)\n--\n\nClassification/discriminant of this value as defined by its owning "
     "type."},
    {"display", TARVEX_NOARGS(group_display),
     "display($self)\n--\n\nSubstance-group display annotations."},
    {"cstates", TARVEX_NOARGS(group_cstates),
     "cstates($self)\n--\n\nSubstance-group bond crossing/connection vectors in stored order."},
    {"head_crossing_bonds", TARVEX_NOARGS(group_head_crossing_bonds),
     "head_crossing_bonds($self)\n--\n\nOrdered crossing-bond references encoded by V3000 "
     "``XBHEAD`` and CX\npolymer head-crossing state."},
    {"crossing_bond_correspondence", TARVEX_NOARGS(group_crossing_bond_correspondence),
     "crossing_bond_correspondence($self)\n--\n\nOrdered crossing-bond correspondence references "
     "encoded by V3000\n``XBCORR`` and CX polymer tail-crossing state."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kSubstanceGroup = [] {
  ClassItems declared;
  declared.methods = kGroupMethods;
  return ClassDescription{"SubstanceGroup",
                          "tarvex",
                          "Substance-group annotation with typed kind, referenced atoms/bonds, "
                          "properties and display/connection data.",
                          instance_layout<model::SubstanceGroup, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

}  // namespace

// Each cell is a function-local static, made on the first call and shared from then on. Creation
// and downcasts go through the same cell, so both mean the same Python class. The descriptions are
// initialised at load time, so a call from another source file's static initialiser could come
// before they are built.
ClassTypeCell& substance_group_id_cell() {
  static ClassTypeCell cell(kSubstanceGroupId);
  return cell;
}
ClassTypeCell& substance_group_kind_cell() {
  static ClassTypeCell cell(kSubstanceGroupKind);
  return cell;
}
ClassTypeCell& sgroup_bracket_cell() {
  static ClassTypeCell cell(kSGroupBracket);
  return cell;
}
ClassTypeCell& sgroup_cstate_cell() {
  static ClassTypeCell cell(kSGroupCState);
  return cell;
}
ClassTypeCell& sgroup_display_cell() {
  static ClassTypeCell cell(kSGroupDisplay);
  return cell;
}
ClassTypeCell& substance_group_cell() {
  static ClassTypeCell cell(kSubstanceGroup);
  return cell;
}

// Takes the raw index, which is the form the class stores, and does no range check.
Ref substance_group_id_object(std::uint64_t index) {
  return create_object(substance_group_id_cell(), index);
}

// Copies the groups before into_list consumes them, so the caller's vector is unchanged and the
// Python objects do not depend on it.
Ref substance_group_list(const std::vector<model::SubstanceGroup>& groups) {
  return into_list(std::vector<model::SubstanceGroup>(groups),
                   instances_of<model::SubstanceGroup>(substance_group_cell()));
}

// The pointer is borrowed from the Python object: the caller must keep `value` alive while using
// it, or copy the group. Null means the Python error is already set.
const model::SubstanceGroup* substance_group_argument(PyObject* value, const char* argument) {
  if (downcast_argument(value, substance_group_cell(), argument) == nullptr) return nullptr;
  return &group_of(value);
}

}  // namespace tarvex::py

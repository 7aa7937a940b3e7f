// Potential stereo from Python: the parameter class PotentialStereoParams,
// the read-only result classes (PotentialStereoResult and its rows,
// centres and ring relations, each getter handing out new objects) and the
// Molecule methods potential_stereo and potential_stereo_with_params.
#include <string>
#include <vector>

#include "ops/ops.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/stereo/cip_labels_binding.hpp"

namespace tarvex::py {
namespace {

using ParamsRecord = core::PotentialStereoParams;

// Compile-time description that ParameterClassBinding turns into the Python class: Record names
// the C++ struct behind each instance, and declaration() supplies its fields, its docstring and
// debug_form.
struct PotentialStereoParamsSpec {
  using Record = ParamsRecord;
  // Gives the three flags in lower case, C++ style, not as Python's True and False. With clean
  // unset and the other two set, the text is clean=false, flag_possible=true,
  // allow_nontetrahedral=true.
  static std::string debug_form(const Record& r) {
    auto flag = [](bool value) { return value ? "true" : "false"; };
    return std::string("clean=") + flag(r.clean) + ", flag_possible=" + flag(r.flag_possible) +
           ", allow_nontetrahedral=" + flag(r.allow_nontetrahedral);
  }
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Static because the declaration below refers to this array and is itself handed out by
    // reference. Each row takes the member pointer as a template argument, so the Python name
    // string and the member must be kept paired by hand.
    static const ParameterField<R> fields[] = {
        flag_field<R, &R::clean>("clean",
                                 "Whether invalid stereo annotations are cleaned during perception."),
        flag_field<R, &R::flag_possible>(
            "flag_possible", "Whether potential stereocenters are flagged even if unspecified."),
        flag_field<R, &R::allow_nontetrahedral>(
            "allow_nontetrahedral", "Whether non-tetrahedral stereochemistry is considered."),
    };
    // The defaults in this signature are only text. potential_stereo runs with the values that
    // ParamsRecord{} has in C++, so a changed default has to be changed in both places.
    static const ParameterClass<R> declaration{
        "PotentialStereoParams",
        "PotentialStereoParams(*, clean=False, flag_possible=True, allow_nontetrahedral=True)\n--\n\n"
        "Writable configuration for potential stereocenter perception.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        fields,
        0,
        nullptr,
        0,
        &debug_form};
    return declaration;
  }
};
using ParamsBinding = ParameterClassBinding<PotentialStereoParamsSpec>;

// Declared ahead because the getters create objects of these classes, while the definitions
// further down need the getter tables. info_center, for instance, uses center_cell() long before
// its body appears.
ClassTypeCell& center_cell();
ClassTypeCell& info_cell();
ClassTypeCell& relation_cell();
ClassTypeCell& result_cell();

// Passes the length explicitly, so the text need not end at a NUL. The bytes are decoded as UTF-8;
// on failure the Ref is null with the Python error set, and callers hand that null straight back
// through release().
Ref text_object(const std::string& text) {
  return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// ---- PotentialStereoCenter ----

std::string_view center_kind(const core::PotentialStereoCenter& center) {
  // Only two kinds are told apart: whatever is not Atom reads as "bond", so a further enum value
  // would need its own branch here.
  return center.kind == core::PotentialStereoCenterKind::Atom ? "atom" : "bond";
}

// Shared by center_repr and info_repr, so a centre looks the same alone and inside a row. Atom 3
// gives PotentialStereoCenter(kind='atom', index=3).
std::string center_text(const core::PotentialStereoCenter& center) {
  return "PotentialStereoCenter(kind='" + std::string(center_kind(center)) +
         "', index=" + std::to_string(center.index) + ")";
}

PyObject* center_kind_get(PyObject* self, void*) {
  return to_python(center_kind(instance_value<core::PotentialStereoCenter>(self))).release();
}
PyObject* center_index_get(PyObject* self, void*) {
  return to_python(instance_value<core::PotentialStereoCenter>(self).index).release();
}
PyObject* center_repr(PyObject* self) {
  return text_object(center_text(instance_value<core::PotentialStereoCenter>(self))).release();
}

// A null setter makes the attribute read-only, and the all-null row ends the table, which CPython
// walks without a count. The type's descriptors point into this array, so it must have static
// storage. The other getter tables here follow the same rules.
PyGetSetDef kCenterGetsets[] = {
    {"kind", TARVEX_GETTER(center_kind_get), nullptr,
     "Stereo feature kind: atom or bond.", nullptr},
    {"index", TARVEX_GETTER(center_index_get), nullptr,
     "Zero-based atom or bond index of the stereo feature.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kCenterSlots[] = {{Py_tp_repr, TARVEX_SLOT(center_repr)}, {0, nullptr}};

// ---- PotentialStereoInfo ----

const core::PotentialStereoInfo& info(PyObject* self) {
  // Hands back a reference into the Python object itself, valid only while self is alive. The
  // getters use it within one call, during which the caller holds self.
  return instance_value<core::PotentialStereoInfo>(self);
}

// The enum crosses as its number: the cast code picks the Python enum member here, and info_repr
// uses the same code to pick the text. Renumbering the library enum therefore affects both lookups
// in python_enums. The same holds for specified and descriptor.
PyObject* info_type(PyObject* self, void*) {
  return potential_stereo_type_member(static_cast<std::uint8_t>(info(self).stereo_type)).release();
}
PyObject* info_specified(PyObject* self, void*) {
  return potential_stereo_specified_member(static_cast<std::uint8_t>(info(self).specified)).release();
}
PyObject* info_descriptor(PyObject* self, void*) {
  return potential_stereo_descriptor_member(static_cast<std::uint8_t>(info(self).descriptor))
      .release();
}
// Builds a fresh centre on each read, so `row.centered_on is row.centered_on` is false; compare
// kind and index instead.
PyObject* info_center(PyObject* self, void*) {
  return create_object(center_cell(), info(self).centered_on).release();
}
PyObject* info_permutation(PyObject* self, void*) {
  return to_python(info(self).permutation).release();
}
// An empty slot becomes None and is not dropped, so positions keep their meaning: slots 4, empty,
// 7 come out as [4, None, 7].
PyObject* info_controlling(PyObject* self, void*) {
  const auto& slots = info(self).controlling_atoms;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(slots.size())));
  // An early return below is clean to make at any point of the loop: the list's deallocation skips
  // entries that are still null, and Ref drops the list itself.
  if (!list) return nullptr;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Ref item = slots[i] ? to_python(*slots[i]) : Ref::borrow(Py_None);
    if (!item) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(); keeping it in the Ref as well
    // would drop it twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}
// Leaves controlling_atoms out of the text. The centre is written in its own repr form, so the
// result nests, as in centered_on=PotentialStereoCenter(kind='bond', index=2).
PyObject* info_repr(PyObject* self) {
  const core::PotentialStereoInfo& row = info(self);
  const std::string text =
      "PotentialStereoInfo(stereo_type='" +
      std::string(potential_stereo_type_text(static_cast<std::uint8_t>(row.stereo_type))) +
      "', specified='" +
      std::string(potential_stereo_specified_text(static_cast<std::uint8_t>(row.specified))) +
      "', centered_on=" + center_text(row.centered_on) + ", descriptor='" +
      std::string(potential_stereo_descriptor_text(static_cast<std::uint8_t>(row.descriptor))) +
      "', permutation=" + std::to_string(row.permutation) + ")";
  return text_object(text).release();
}

PyGetSetDef kInfoGetsets[] = {
    {"stereo_type", TARVEX_GETTER(info_type), nullptr,
     "Type of potential stereogenic atom or bond.", nullptr},
    {"specified", TARVEX_GETTER(info_specified), nullptr,
     "Whether the stereochemistry is specified, unspecified or unknown.", nullptr},
    {"centered_on", TARVEX_GETTER(info_center), nullptr,
     "Atom or bond center of this potential stereo feature.",
     nullptr},
    {"descriptor", TARVEX_GETTER(info_descriptor), nullptr,
     "Local stereo descriptor retained by the perception result.", nullptr},
    {"permutation", TARVEX_GETTER(info_permutation), nullptr,
     "Permutation code for non-tetrahedral stereochemistry, when applicable.", nullptr},
    {"controlling_atoms", TARVEX_GETTER(info_controlling), nullptr,
     "Atom indices defining the local stereo feature.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kInfoSlots[] = {{Py_tp_repr, TARVEX_SLOT(info_repr)}, {0, nullptr}};

// ---- RingStereoRelation ----

const core::RingStereoRelation& relation(PyObject* self) {
  // Typed access for the three getters below, with the same lifetime rule as info().
  return instance_value<core::RingStereoRelation>(self);
}
PyObject* relation_atom(PyObject* self, void*) { return to_python(relation(self).atom).release(); }
// Python sees this as `other`, while the library field is called `partner`; the table below makes
// the link.
PyObject* relation_other(PyObject* self, void*) {
  return to_python(relation(self).partner).release();
}
// Exposed as `same_orientation`, read from the library's same_tag.
PyObject* relation_same(PyObject* self, void*) {
  return to_python(relation(self).same_tag).release();
}

PyGetSetDef kRelationGetsets[] = {
    {"atom", TARVEX_GETTER(relation_atom), nullptr,
     "Zero-based atom index of the first stereocenter in this ring relationship.", nullptr},
    {"other", TARVEX_GETTER(relation_other), nullptr,
     "Index of the other stereocenter in this ring relationship.", nullptr},
    {"same_orientation", TARVEX_GETTER(relation_same), nullptr,
     "Whether the linked ring stereocenters have the same relative orientation.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- PotentialStereoResult ----

const ops::PotentialStereoOpResult& result(PyObject* self) {
  return instance_value<ops::PotentialStereoOpResult>(self);
}

// Turns a vector of library rows into a new list of Python objects of the class behind `cell`, in
// the same order. An empty vector gives an empty list. If creating one object fails, the partly
// filled list is dropped and null is returned with the error left set.
template <class Item>
PyObject* object_list(const std::vector<Item>& items, ClassTypeCell& cell) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = create_object(cell, items[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// The whole list is rebuilt on each access, so changing it does not touch the result. Code that
// writes r.stereo[i] inside a loop over 50 rows creates 2500 row objects; reading the attribute
// once into a variable creates 50.
PyObject* result_stereo(PyObject* self, void*) { return object_list(result(self).records, info_cell()); }
PyObject* result_relations(PyObject* self, void*) {
  return object_list(result(self).ring_relations, relation_cell());
}
// Has its own loop because ranks become plain Python numbers, not instances of a class with a
// cell. The position in the list is the index in atom_ranks, so no entry may be skipped.
PyObject* result_ranks(PyObject* self, void*) {
  const auto& ranks = result(self).atom_ranks;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ranks.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    Ref item = to_python(ranks[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}
// An absent cleaned molecule is an ordinary outcome and reads as None, not as an error.
PyObject* result_cleaned(PyObject* self, void*) {
  const auto& cleaned = result(self).cleaned_molecule;
  if (!cleaned) Py_RETURN_NONE;
  return molecule_object(*cleaned).release();
}
// len(result) counts the stereo rows only, not ranks or ring relations. Python also uses the
// length for truth tests when a type has no __bool__, so a result without rows then counts as
// false even if it carries ranks.
Py_ssize_t result_length(PyObject* self) {
  return static_cast<Py_ssize_t>(result(self).records.size());
}
PyObject* result_repr(PyObject* self) {
  return text_object("PotentialStereoResult(records=" +
                     std::to_string(result(self).records.size()) + ")")
      .release();
}

PyGetSetDef kResultGetsets[] = {
    {"stereo", TARVEX_GETTER(result_stereo), nullptr,
     "Return the perceived PotentialStereoInfo rows for potential atom and bond stereocenters.",
     nullptr},
    {"atom_ranks", TARVEX_GETTER(result_ranks), nullptr,
     "Atom-indexed ranks used by stereo perception.", nullptr},
    {"ring_relations", TARVEX_GETTER(result_relations), nullptr,
     "Relative stereochemical relationships between ring centers.", nullptr},
    {"cleaned_molecule", TARVEX_GETTER(result_cleaned), nullptr,
     "Molecule value with the requested stereo cleanup applied; source input is unchanged.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kResultSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(result_repr)},
    {Py_sq_length, TARVEX_SLOT(result_length)},
    {0, nullptr},
};

// Both statics are built once, on the first call. The description comes first because the cell is
// constructed from it, and statics are destroyed in reverse order, so it also outlives the cell.
// The three functions below keep the same order.
ClassTypeCell& center_cell() {
  static const ClassDescription description = value_class<core::PotentialStereoCenter>(
      "PotentialStereoCenter", "Index and category of a potential atom/bond stereo feature.",
      {.getsets = kCenterGetsets, .slots = kCenterSlots});
  static ClassTypeCell cell(description);
  return cell;
}
ClassTypeCell& info_cell() {
  static const ClassDescription description = value_class<core::PotentialStereoInfo>(
      "PotentialStereoInfo",
      "Potential stereo feature with its center, specification state, descriptor and "
      "controlling atoms.",
      {.getsets = kInfoGetsets, .slots = kInfoSlots});
  static ClassTypeCell cell(description);
  return cell;
}
ClassTypeCell& relation_cell() {
  static const ClassDescription description = value_class<core::RingStereoRelation>(
      "RingStereoRelation", "Relative stereochemical orientation between two ring stereocenters.",
      {.getsets = kRelationGetsets});
  static ClassTypeCell cell(description);
  return cell;
}
ClassTypeCell& result_cell() {
  static const ClassDescription description = value_class<ops::PotentialStereoOpResult>(
      "PotentialStereoResult",
      "Potential-stereochemistry analysis with stereocenter rows, atom ranks and ring "
      "relationships. The cleaned_molecule is present only when clean=True requested a cleaned "
      "result.",
      {.getsets = kResultGetsets, .slots = kResultSlots});
  static ClassTypeCell cell(description);
  return cell;
}

// ---- Molecule methods ----

PyObject* run_potential_stereo(PyObject* self, const ParamsRecord& params) {
  auto found = ops::potential_stereo_impl(molecule_value(self), params);
  if (!found) return raise_operation_error(found.error());
  return create_object(result_cell(), std::move(*found)).release();
}

PyObject* potential_stereo(PyObject* self, PyObject*) {
  // The borrow is a local, so it lasts until the perception below has returned. When it cannot be
  // had, the error is already set and nothing has been computed.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return run_potential_stereo(self, ParamsRecord{});
}

PyObject* potential_stereo_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  // Binding comes first, so a call with wrong arguments fails before the molecule is borrowed.
  // `given` is a borrowed reference that the caller keeps alive during the call; it may be read
  // only once binding has succeeded.
  if (!bind_arguments({"Molecule.potential_stereo_with_params", kNames, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Yields the parameter record, or nothing with the Python error set; the name "params" is passed
  // along for the error text.
  auto params = ParamsBinding::read_argument(given, "params");
  if (!params) return nullptr;
  return run_potential_stereo(self, *params);
}

#define TARVEX_POTENTIAL_DOC \
  "Return candidate stereocenters/bonds and the associated stereo-perception result."

// Handed out as a span whose length comes from the array, so it has no all-null last row, unlike
// the getter tables above.
const PyMethodDef kPotentialStereoMethods[] = {
    {"potential_stereo", TARVEX_NOARGS(potential_stereo),
     "potential_stereo($self)\n--\n\n" TARVEX_POTENTIAL_DOC},
    {"potential_stereo_with_params", TARVEX_FASTCALL(potential_stereo_with_params),
     "potential_stereo_with_params($self, params)\n--\n\n" TARVEX_POTENTIAL_DOC
     " Uses the supplied configuration object."},
};

#undef TARVEX_POTENTIAL_DOC

}  // namespace

// The cell functions above have internal linkage; these wrappers are the names that the
// registration tables can take the address of.
ClassTypeCell& potential_stereo_params_cell() { return ParamsBinding::cell(); }
ClassTypeCell& potential_stereo_center_cell() { return center_cell(); }
ClassTypeCell& potential_stereo_info_cell() { return info_cell(); }
ClassTypeCell& ring_stereo_relation_cell() { return relation_cell(); }
ClassTypeCell& potential_stereo_result_cell() { return result_cell(); }

std::span<const PyMethodDef> molecule_potential_stereo_methods() { return kPotentialStereoMethods; }

}  // namespace tarvex::py

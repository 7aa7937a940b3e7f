// The parameter classes of MOL and SD files: SdfReadParams,
// MolCoordinateSelection and MolBlockWriteParams.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/model/coordinate_selection.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

// Shared tail of the four parameter class docstrings. It begins with a blank line of its own, so
// the text before it ends without a newline.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- SdfReadParams -------------------------------------------------------------------

bool store_coordinate_mode(PyObject* value, SdfReadRecord& record) {
  // The record is written after the conversion has succeeded, so a refused value leaves the old
  // mode in place, as kClosing promises. What is stored is the member's number, which
  // parse_options later casts to molfile::SdfCoordinateMode; the two numberings must therefore
  // agree.
  auto member = enum_like_converted(value, EnumLike::SdfCoordinateMode);
  if (!member) return false;
  record.coordinate_mode = static_cast<std::uint8_t>(*member);
  return true;
}
// Inverse of store_coordinate_mode. A mode assigned as the string "preserve" therefore reads back
// as an enum member, not as the string.
Ref load_coordinate_mode(const SdfReadRecord& record) {
  return enum_member_object(EnumLike::SdfCoordinateMode, record.coordinate_mode);
}

// Describes SdfReadParams to ParameterClassBinding, which needs the Record type and declaration().
// The other three parameter classes follow the same pattern.
struct ReadSpec {
  using Record = SdfReadRecord;
  static const ParameterClass<Record>& declaration() {
    // Rows join a Python attribute to a member of the record. Plain flags use flag_field;
    // coordinate_mode needs its own store and load pair because Python sees an enum member where
    // the record has a number.
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::sanitize>(
            "sanitize",
            "Return a new result that will perform the selected chemical sanitization stages. The "
            "source molecule is unchanged."),
        flag_field<Record, &Record::remove_hs>(
            "remove_hs", "Whether removable explicit hydrogens are removed during input conversion."),
        flag_field<Record, &Record::strict_parsing>(
            "strict_parsing", "Whether malformed or inconsistent format fields are rejected."),
        flag_field<Record, &Record::expand_attachment_points>(
            "expand_attachment_points",
            "Whether MOL/SDF attachment-point annotations are expanded during parsing."),
        flag_field<Record, &Record::process_property_lists>(
            "process_property_lists",
            "Whether SDF atom/bond property lists are interpreted; strict count mismatches raise an "
            "error."),
        {"coordinate_mode",
         "Coordinate retention policy: \"preserve\", \"require_2d\", or \"require_3d\"; accepts "
         "SdfCoordinateMode too.",
         &store_coordinate_mode, &load_coordinate_mode},
    };
    // The defaults quoted in the text repeat the initializers of SdfReadRecord. The compiler does
    // not compare them, so a changed default has to be changed in both places.
    static const std::string doc =
        std::string(
            "SdfReadParams(*, sanitize=True, remove_hs=True, strict_parsing=True, "
            "expand_attachment_points=False, process_property_lists=True, coordinate_mode=...)"
            "\n--\n\nWritable configuration for MOL/SDF parsing, query handling and coordinate "
            "retention.") +
        kClosing;
    // Keeps a pointer into doc, so doc must live at least as long. Both are static and doc is
    // constructed first, hence destroyed last. The 0 goes with the star that opens the signature:
    // the fields are given by keyword.
    static const ParameterClass<Record> declaration{"SdfReadParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using ReadBinding = ParameterClassBinding<ReadSpec>;

// ---- MolCoordinateSelection ------------------------------------------------------------

ClassTypeCell& selection_cell();

// Wraps a selection in a MolCoordinateSelection object. It relies on the declaration of
// selection_cell above, because the cell's definition needs kSelection, whose method table in turn
// refers to functions that call this one.
Ref new_selection(CoordinateSelection selection) {
  return new_coordinate_selection(selection_cell(), selection);
}

// Kind 0 is the automatic selection. The getters below answer None for it, and store_selection
// turns it into an empty optional.
PyObject* selection_auto(PyObject*, PyObject*) { return new_selection({}).release(); }

// The 1 is the code for 2D, as tested in selection_dimension and store_selection. The function
// name is passed along for argument errors.
PyObject* selection_two_d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return coordinate_selection_with_id(selection_cell(), "MolCoordinateSelection.two_d", 1, args,
                                      nargs, kwnames);
}

// Same path as selection_two_d with the code 2 for 3D, so the two differ in the kind and in the
// name reported.
PyObject* selection_three_d(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return coordinate_selection_with_id(selection_cell(), "MolCoordinateSelection.three_d", 2, args,
                                      nargs, kwnames);
}

PyObject* selection_compare(PyObject* a, PyObject* b, int op) {
  return compare_coordinate_selections(selection_cell(), a, b, op);
}

// Maps the kind to a member of CoordinateDimension: 0 gives None, 1 gives member 0 and 2 gives
// member 1. The codes are one higher than the member numbers because 0 is taken by the automatic
// selection.
PyObject* selection_dimension(PyObject* self, void*) {
  const auto& selection = instance_value<CoordinateSelection>(self);
  if (selection.kind == 0) Py_RETURN_NONE;
  return enum_member_object(EnumLike::CoordinateDimension, selection.kind == 1 ? 0 : 1).release();
}

// Answers None for an automatic selection instead of showing an id that has no meaning there. For
// both other kinds, 2D included, it returns the stored id.
PyObject* selection_conformer_id(PyObject* self, void*) {
  const auto& selection = instance_value<CoordinateSelection>(self);
  if (selection.kind == 0) Py_RETURN_NONE;
  return to_python(selection.id).release();
}

// Accepts an empty call and gives the same automatic selection as auto(). Selections with an id
// come from two_d and three_d instead.
PyObject* selection_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // CPython may pass kwargs as null when there are no keywords, and the size macros do not check
  // for null, so the pointer tests must come first.
  if ((args != nullptr && PyTuple_GET_SIZE(args) != 0) ||
      (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "MolCoordinateSelection() takes no arguments");
    return nullptr;
  }
  return create_instance(type, CoordinateSelection{}).release();
}

// The row of nulls ends the table for CPython, which has no other way to find its length. New
// methods go above it; the same holds for the getter and slot tables below.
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

// The null setters make both attributes read-only, in keeping with the immutable instance layout
// chosen in kSelection.
PyGetSetDef kSelectionGetters[] = {
    {"dimension", TARVEX_GETTER(selection_dimension), nullptr,
     "Return the selected coordinate dimension, or None for automatic resolution.", nullptr},
    {"conformer_id", TARVEX_GETTER(selection_conformer_id), nullptr,
     "Stored 3D conformer identifier used by this operation; not its position in the conformer "
     "list.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Selections can be compared but not hashed: hash() raises TypeError, so they cannot be dictionary
// keys or set members. tp_new is given so that MolCoordinateSelection() runs selection_new.
PyType_Slot kSelectionSlots[] = {
    {Py_tp_richcompare, TARVEX_SLOT(selection_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {Py_tp_new, TARVEX_SLOT(selection_new)},
    {0, nullptr},
};

// Joins the three tables above into the class description. selection_cell takes it on its first
// call, so that call must not happen before this constant is initialized.
const ClassDescription kSelection = [] {
  ClassItems declared;
  declared.methods = kSelectionMethods;
  declared.getsets = kSelectionGetters;
  declared.slots = kSelectionSlots;
  return ClassDescription{
      "MolCoordinateSelection",
      "tarvex",
      "MolCoordinateSelection()\n--\n\nCanonical unique-or-explicit geometry selection for MOL "
      "and SDF export.",
      instance_layout<CoordinateSelection, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

// The cell is built on the first call and later calls return the same one. Creation, comparison
// and the class check in store_selection have to agree on a single class, so they go through here.
ClassTypeCell& selection_cell() {
  static ClassTypeCell cell(kSelection);
  return cell;
}

// ---- MolBlockWriteParams -------------------------------------------------------------

using WriteRecord = molfile::MolBlockWriteParams;

// Member 0 becomes V2000 and the other choice V3000. load_format goes back by casting the C++
// value to a member number, so the round trip needs V2000 to be 0 and V3000 to be 1.
bool store_format(PyObject* value, WriteRecord& record) {
  auto member = enum_like_converted(value, EnumLike::SdfFormat);
  if (!member) return false;
  record.format = *member == 0 ? molfile::SdfFormat::V2000 : molfile::SdfFormat::V3000;
  return true;
}
Ref load_format(const WriteRecord& record) {
  return enum_member_object(EnumLike::SdfFormat, static_cast<std::size_t>(record.format));
}

// The sole range applied here is that of an unsigned 64-bit integer; XyzWriteParams below uses 32
// bits for its own precision.
bool store_precision(PyObject* value, WriteRecord& record) {
  auto precision = to_u64(value);
  if (!precision) return false;
  record.precision = *precision;
  return true;
}
Ref load_precision(const WriteRecord& record) { return to_python(record.precision); }

// Accepts None or a MolCoordinateSelection. None and an automatic selection both clear the
// optional, so the writer sees a single form of "not chosen".
bool store_selection(PyObject* value, WriteRecord& record) {
  if (value == Py_None) {
    record.coordinate_selection.reset();
    return true;
  }
  // The class check must come before instance_value, which reads the C++ value straight out of the
  // object. On a wrong type the record has not been touched yet. No borrow is taken, as these
  // instances are immutable.
  auto checked = downcast(value, selection_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  const auto& selection = instance_value<CoordinateSelection>(value);
  if (selection.kind == 0) {
    record.coordinate_selection.reset();
  } else {
    // Translates the kind code: 1 becomes TwoD and 2, the remaining value, becomes ThreeD. For
    // three_d(5) the record holds ThreeD with id 5.
    record.coordinate_selection = molfile::MolCoordinateSelection{
        selection.kind == 1 ? molfile::MolCoordinateSelection::Kind::TwoD
                            : molfile::MolCoordinateSelection::Kind::ThreeD,
        selection.id};
  }
  return true;
}
// Builds a new object on each read, so two reads give different objects. A field set to None comes
// back as an automatic MolCoordinateSelection, not as None.
Ref load_selection(const WriteRecord& record) {
  if (!record.coordinate_selection) return new_selection({});
  const auto& selection = *record.coordinate_selection;
  // Casts the C++ kind back to the code, which requires TwoD to be 1 and ThreeD to be 2, the codes
  // used by two_d and three_d.
  return new_selection(
      {static_cast<std::uint8_t>(selection.kind), selection.id});
}

struct WriteSpec {
  using Record = WriteRecord;
  static const ParameterClass<Record>& declaration() {
    // The three fields with rows of their own are those that need conversion or checking; the four
    // flags go through flag_field.
    static const ParameterField<Record> fields[] = {
        {"format", "Input/output format selector accepted by the corresponding operation.",
         &store_format, &load_format},
        flag_field<Record, &Record::force_2d>(
            "force_2d", "Whether molecular output requests a 2D representation."),
        flag_field<Record, &Record::include_stereo>(
            "include_stereo", "Whether supported stereochemical annotations are emitted."),
        flag_field<Record, &Record::kekulize>(
            "kekulize", "Whether aromatic systems are kekulized as part of output preprocessing."),
        {"precision", "Number of decimal places used for coordinate output.", &store_precision,
         &load_precision},
        {"coordinate_selection",
         "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution.",
         &store_selection, &load_selection},
        flag_field<Record, &Record::include_coordinates>(
            "include_coordinates", "Whether coordinate data is included in the output."),
    };
    // The signature repeats defaults held by molfile::MolBlockWriteParams, such as precision=6, so
    // the two must be kept in step.
    static const std::string doc =
        std::string(
            "MolBlockWriteParams(*, format=..., force_2d=False, include_stereo=True, "
            "kekulize=True, precision=6, coordinate_selection=None, include_coordinates=True)"
            "\n--\n\nWritable configuration for MOL/SDF text output and coordinate selection.") +
        kClosing;
    static const ParameterClass<Record> declaration{"MolBlockWriteParams", doc.c_str(), fields,
                                                    0};
    return declaration;
  }
};
using WriteBinding = ParameterClassBinding<WriteSpec>;

// ---- XyzWriteParams -------------------------------------------------------------------

using XyzRecord = molfile::XyzWriteParams;


// As in the other store functions, the record changes after a successful conversion alone; a value
// that to_u32 refuses leaves the former precision.
bool store_xyz_precision(PyObject* value, XyzRecord& record) {
  auto precision = to_u32(value);
  if (!precision) return false;
  record.precision = *precision;
  return true;
}
Ref load_xyz_precision(const XyzRecord& record) { return to_python(record.precision); }

struct XyzSpec {
  using Record = XyzRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        optional_u64_field<Record, &Record::conformer_id>(
         "conformer_id",
         "Stored 3D conformer identifier used by this operation; not its position in the "
         "conformer list."),
        {"precision", "Number of decimal places used for coordinate output.", &store_xyz_precision,
         &load_xyz_precision},
    };
    static const std::string doc = std::string(
                                       "XyzWriteParams(conformer_id=None, precision=6)\n--\n\n"
                                       "Writable configuration for XYZ text output.") +
                                   kClosing;
    // The 2 covers both fields, and the signature has no star: they may be given by position, in
    // the order of the fields array. Reordering that array would change what a positional call
    // means.
    static const ParameterClass<Record> declaration{"XyzWriteParams", doc.c_str(), fields, 2};
    return declaration;
  }
};
using XyzBinding = ParameterClassBinding<XyzSpec>;

// ---- Mol2ReadParams -------------------------------------------------------------------

using Mol2Record = molfile::Mol2ReadParams;

// The convention has a single member: it is checked, never stored.
bool store_variant(PyObject* value, Mol2Record&) {
  // Converts the value just to learn whether it names a member. An unknown name fails like a bad
  // value of another field, while a good one changes nothing.
  return enum_like_converted(value, EnumLike::Mol2Type).has_value();
}
// Returns member 0 without looking at the record, which has no field for the convention.
Ref load_variant(const Mol2Record&) { return enum_member_object(EnumLike::Mol2Type, 0); }

struct Mol2Spec {
  using Record = Mol2Record;
  static const ParameterClass<Record>& declaration() {
    // variant is the one row here without a record member behind it; it keeps the attribute
    // available in Python although the parser receives nothing from it.
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::sanitize>(
            "sanitize",
            "Return a new result that will perform the selected chemical sanitization stages. The "
            "source molecule is unchanged."),
        flag_field<Record, &Record::remove_hs>(
            "remove_hs", "Whether removable explicit hydrogens are removed during input conversion."),
        {"variant", "Named variant/category of the result.", &store_variant, &load_variant},
        flag_field<Record, &Record::cleanup_substructures>(
            "cleanup_substructures",
            "Whether MOL2-specific substructure cleanup is performed after parsing."),
    };
    static const std::string doc =
        std::string(
            "Mol2ReadParams(*, sanitize=True, remove_hs=True, variant=..., "
            "cleanup_substructures=True)\n--\n\nWritable configuration for Tripos MOL2 parsing.") +
        kClosing;
    static const ParameterClass<Record> declaration{"Mol2ReadParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using Mol2Binding = ParameterClassBinding<Mol2Spec>;

}  // namespace

ClassTypeCell& mol2_read_params_cell() { return Mol2Binding::cell(); }

std::optional<molfile::Mol2ReadParams> mol2_read_params_argument(PyObject* object,
                                                                 const char* argument) {
  // Returns the parameters by value, so the reader works on its own copy and does not depend on
  // the Python object afterwards. The other argument functions below do the same for their
  // classes.
  return Mol2Binding::read_argument(object, argument);
}

ClassTypeCell& xyz_write_params_cell() { return XyzBinding::cell(); }

std::optional<molfile::XyzWriteParams> xyz_write_params_argument(PyObject* object,
                                                                 const char* argument) {
  return XyzBinding::read_argument(object, argument);
}

// Sorts the flat Python fields into the parser's layout: three are options of parsing itself, the
// other three belong to the postprocess step.
molfile::SdfParseOptions parse_options(const SdfReadRecord& record) {
  molfile::SdfParseOptions options;
  options.strict_parsing = record.strict_parsing;
  options.process_property_lists = record.process_property_lists;
  // The cast checks nothing. It relies on the number coming from store_coordinate_mode or from the
  // default 0.
  options.coordinate_mode = static_cast<molfile::SdfCoordinateMode>(record.coordinate_mode);
  // Filled by position with three bools, so a swapped order would still compile and silently
  // exchange the options. The order is sanitize, remove_hs, expand_attachment_points.
  options.postprocess = molfile::MolfileFinalizeOptions{record.sanitize, record.remove_hs,
                                                        record.expand_attachment_points};
  return options;
}

ClassTypeCell& sdf_read_params_cell() { return ReadBinding::cell(); }
Ref sdf_read_params_object(SdfReadRecord record) { return ReadBinding::create(record); }
ClassTypeCell& mol_coordinate_selection_cell() { return selection_cell(); }
ClassTypeCell& mol_block_write_params_cell() { return WriteBinding::cell(); }

std::optional<SdfReadRecord> sdf_read_params_argument(PyObject* object, const char* argument) {
  return ReadBinding::read_argument(object, argument);
}

std::optional<molfile::MolBlockWriteParams> mol_block_write_params_argument(PyObject* object,
                                                                            const char* argument) {
  return WriteBinding::read_argument(object, argument);
}

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.

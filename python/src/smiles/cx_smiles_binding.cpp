// CX-SMILES writing from Python: CxSmilesFields, CxCoordinateSelection,
// CxSmilesWriteParams and the Molecule methods to_cx_smiles and
// to_cx_smiles_with_params.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "core/rings/rings.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/model/coordinate_selection.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "smiles/smiles.hpp"
#include "python/src/smiles/smiles_binding.hpp"

namespace tarvex::py {
namespace {

// The low 31 bits set. The named flags below end at 8192 and together make only 16383, so this
// mask also holds bits that have no name, and an OR of all the named flags does not equal ALL.
constexpr std::uint32_t kAllFields = 2147483647;

// ---- CxSmilesFields ---------------------------------------------------------------------

ClassTypeCell& fields_cell();

// Reads the value without a class check, so callers must have checked the object first. No borrow
// is taken because the class is declared immutable.
std::uint32_t fields_of(PyObject* self) { return instance_value<std::uint32_t>(self); }
// A quiet test: the error from a failed downcast is discarded and no Python exception is set,
// which the operators below need in order to answer NotImplemented.
bool is_fields(PyObject* object) { return downcast(object, fields_cell()).has_value(); }
Ref new_fields(std::uint32_t mask) { return create_object(fields_cell(), mask); }

PyObject* fields_bits(PyObject* self, PyObject*) { return to_python(fields_of(self)).release(); }

PyObject* fields_contains(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static const char* const kNames[] = {"other"};
  PyObject* other = nullptr;
  if (!bind_arguments({"CxSmilesFields.contains", kNames, 1, 1}, args, nargs, kwnames,
                      {&other, 1})) {
    return nullptr;
  }
  if (downcast_argument(other, fields_cell(), "other") == nullptr) return nullptr;
  // Looks for bits of other that are missing from self. With self 5, an other of 4 leaves 0 and
  // gives True, while 6 leaves 2 and gives False. An empty mask is contained in every mask.
  return to_python((fields_of(other) & ~fields_of(self)) == 0).release();
}

PyObject* fields_or(PyObject* a, PyObject* b) {
  // Python may call this slot with the foreign object on either side, so both operands are checked
  // before fields_of reads them. NotImplemented lets Python try the other operand and then raise
  // its own TypeError.
  if (!is_fields(a) || !is_fields(b)) Py_RETURN_NOTIMPLEMENTED;
  return new_fields(fields_of(a) | fields_of(b)).release();
}

PyObject* fields_compare(PyObject* a, PyObject* b, int op) {
  // Masks have no order, so only == and != are answered. The first operand needs no check, since
  // Python calls this slot with an instance of the class in that place.
  if ((op != Py_EQ && op != Py_NE) || !is_fields(b)) Py_RETURN_NOTIMPLEMENTED;
  const bool equal = fields_of(a) == fields_of(b);
  return to_python(op == Py_EQ ? equal : !equal).release();
}

// The table stores masks as uintptr_t. Each value in it fits in 32 bits, so the cast loses
// nothing.
Ref fields_member(PyTypeObject* type, std::uintptr_t mask) {
  return create_instance(type, static_cast<std::uint32_t>(mask));
}

// Each named flag is a single bit, so flags combine with OR without overlap. ALL_BUT_COORDS clears
// only the COORDS bit from ALL, which gives 2147483643.
constexpr ClassAttribute kFieldMembers[] = {
    {"NONE", &fields_member, 0},
    {"ATOM_LABELS", &fields_member, 1},
    {"MOLFILE_VALUES", &fields_member, 2},
    {"COORDS", &fields_member, 4},
    {"RADICALS", &fields_member, 8},
    {"ATOM_PROPS", &fields_member, 16},
    {"LINKNODES", &fields_member, 32},
    {"ENHANCED_STEREO", &fields_member, 64},
    {"SGROUPS", &fields_member, 128},
    {"POLYMER", &fields_member, 256},
    {"BOND_CFG", &fields_member, 512},
    {"BOND_ATROPISOMER", &fields_member, 1024},
    {"COORDINATE_BONDS", &fields_member, 2048},
    {"HYDROGEN_BONDS", &fields_member, 4096},
    {"ZERO_BONDS", &fields_member, 8192},
    {"ALL", &fields_member, kAllFields},
    {"ALL_BUT_COORDS", &fields_member, kAllFields & ~std::uint32_t{4}},
};

PyMethodDef kFieldMethods[] = {
    {"bits", TARVEX_NOARGS(fields_bits),
     "bits($self)\n--\n\nReturn the underlying unsigned integer bit mask."},
    {"contains", TARVEX_FASTCALL(fields_contains),
     "contains($self, other)\n--\n\nReturn whether every bit in the supplied flag value is "
     "included in this mask."},
    {nullptr, nullptr, 0, nullptr},
};

// Equality is defined but hashing is refused: hash() raises TypeError, so a mask cannot be a dict
// key or a set member.
PyType_Slot kFieldSlots[] = {
    {Py_nb_or, TARVEX_SLOT(fields_or)},
    {Py_tp_richcompare, TARVEX_SLOT(fields_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

// The lambda fills the items by name and leaves the rest at their defaults. This object is set up
// with the file's globals, so fields_cell(), which reads it, must not be called before that.
const ClassDescription kFields = [] {
  ClassItems declared;
  declared.methods = kFieldMethods;
  declared.slots = kFieldSlots;
  declared.class_attributes = kFieldMembers;
  return ClassDescription{
      "CxSmilesFields",
      "tarvex",
      "Bit mask selecting CXSMILES/CXSMARTS annotation fields. Combine flags with bitwise OR; "
      "coordinate fields use explicit coordinate selection.",
      instance_layout<std::uint32_t, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

// Declared near the top because the helpers there need the cell, and defined here because it needs
// kFields.
ClassTypeCell& fields_cell() {
  static ClassTypeCell cell(kFields);
  return cell;
}

// ---- CxCoordinateSelection --------------------------------------------------------------------

ClassTypeCell& selection_cell();

Ref new_selection(CoordinateSelection selection) {
  return new_coordinate_selection(selection_cell(), selection);
}

// A default-constructed selection is the automatic one, the same value that None stores in
// CxSmilesWriteParams.
PyObject* selection_auto(PyObject*, PyObject*) { return new_selection({}).release(); }

PyObject* selection_two_d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return coordinate_selection_with_id(selection_cell(), "CxCoordinateSelection.two_d", 1, args,
                                      nargs, kwnames);
}

PyObject* selection_three_d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return coordinate_selection_with_id(selection_cell(), "CxCoordinateSelection.three_d", 2, args,
                                      nargs, kwnames);
}

PyObject* selection_compare(PyObject* a, PyObject* b, int op) {
  return compare_coordinate_selections(selection_cell(), a, b, op);
}

// With METH_STATIC Python passes no instance, so the functions leave their first parameter unnamed
// and unused.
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

// As with the field masks, selections can be compared but not hashed.
PyType_Slot kSelectionSlots[] = {
    {Py_tp_richcompare, TARVEX_SLOT(selection_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

const ClassDescription kSelection = [] {
  ClassItems declared;
  declared.methods = kSelectionMethods;
  declared.slots = kSelectionSlots;
  return ClassDescription{"CxCoordinateSelection",
                          "tarvex",
                          "Selects which stored coordinate set a CXSMILES export uses.",
                          instance_layout<CoordinateSelection, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

ClassTypeCell& selection_cell() {
  static ClassTypeCell cell(kSelection);
  return cell;
}

// ---- CxSmilesWriteParams -----------------------------------------------------------------------

struct CxWriteRecord {
  // Holds the settings in the form the Python classes use; writer_params converts them for the
  // library. The member defaults are what an omitted argument or None gives.
  smiles::SmilesWriteParams smiles;
  CoordinateSelection coordinate_selection;
  std::uint32_t fields = kAllFields;
};

// Given objects are copied in; None stores the default.
bool store_smiles(PyObject* value, CxWriteRecord& record) {
  // None puts back the default and does not mean "keep the current value".
  if (value == Py_None) {
    record.smiles = {};
    return true;
  }
  auto checked = downcast(value, smiles_write_params_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  // The class check has to come first, as the borrow and the read below rely on the object's type.
  // The borrow is needed because a parameter object can change, unlike the immutable values in
  // store_fields and store_selection.
  SharedBorrow borrow(value, smiles_write_params_cell().description());
  if (!borrow.ok()) return false;
  // Copies the whole nested record, so later changes to the object that was passed in do not reach
  // this one.
  record.smiles = parameter_record<smiles::SmilesWriteParams>(value);
  return true;
}
// Builds an object from the stored record. The object once assigned is not kept, so reading the
// attribute does not return that same object.
Ref load_smiles(const CxWriteRecord& record) { return smiles_write_params_object(record.smiles); }

bool store_fields(PyObject* value, CxWriteRecord& record) {
  if (value == Py_None) {
    record.fields = kAllFields;
    return true;
  }
  // The record is written only after this check has passed, so a value of the wrong class leaves
  // the old mask in place.
  auto checked = downcast(value, fields_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  record.fields = fields_of(value);
  return true;
}
Ref load_fields(const CxWriteRecord& record) { return new_fields(record.fields); }

bool store_selection(PyObject* value, CxWriteRecord& record) {
  if (value == Py_None) {
    record.coordinate_selection = {};
    return true;
  }
  auto checked = downcast(value, selection_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  record.coordinate_selection = instance_value<CoordinateSelection>(value);
  return true;
}
// Inverse of store_selection: wraps the stored value in a CxCoordinateSelection object.
Ref load_selection(const CxWriteRecord& record) {
  return new_selection(record.coordinate_selection);
}

struct CxWriteSpec {
  using Record = CxWriteRecord;
  static const ParameterClass<Record>& declaration() {
    // Each row pairs a setter with its getter. All three setters accept None, which fits the None
    // defaults in the signature below.
    static const ParameterField<Record> fields[] = {
        {"smiles", "Nested SMILES writer configuration.", &store_smiles, &load_smiles},
        {"fields", "CX annotation field-selection bit mask.", &store_fields, &load_fields},
        {"coordinate_selection",
         "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution.",
         &store_selection, &load_selection},
    };
    static const ParameterClass<Record> declaration{
        "CxSmilesWriteParams",
        "CxSmilesWriteParams(*, smiles=None, fields=None, coordinate_selection=None)\n--\n\n"
        "Writable configuration for CXSMILES serialization.\n\nSet fields in the constructor or "
        "assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid "
        "assignments leave the previous value unchanged.",
        fields, 0};
    return declaration;
  }
};
using CxWriteBinding = ParameterClassBinding<CxWriteSpec>;

// ---- the Molecule methods ---------------------------------------------------------------------

smiles::CxSmilesWriteParams writer_params(const CxWriteRecord& record) {
  // Copies the record into the library's own parameter type.
  smiles::CxSmilesWriteParams params;
  params.smiles = record.smiles;
  params.fields = record.fields;
  // The kind is carried over by its number, which the compiler does not check: the numbers used by
  // CoordinateSelection must stay equal to the enumerators of the library's Kind.
  params.coordinate_selection.kind =
      static_cast<smiles::CxCoordinateSelection::Kind>(record.coordinate_selection.kind);
  params.coordinate_selection.id = record.coordinate_selection.id;
  return params;
}

// The molecule's cached ring information is handed to the writer while it
// is current, so that rings are not searched again. A Ctrl-C stops the
// writer, which then gives no text: KeyboardInterrupt.
PyObject* write_cx_text(const ops::Molecule& molecule, const CxWriteRecord& record) {
  const ops::DerivedCache& derived = molecule.derived();
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  const InterruptWatch watch;
  auto written = smiles::write_cx_smiles(molecule.topology(), molecule.coordinates(),
                                         molecule.properties(), rings, writer_params(record));
  // Checked before the result, so that a stopped writer is reported as an interrupt and not as a
  // write error.
  if (watch.interrupted()) return nullptr;
  if (!written) {
    // The error is moved into AnyError, so written must not be used for its error after this line.
    raise_smiles_write_error(errors::AnyError(std::move(written.error())));
    return nullptr;
  }
  auto text = decode_utf8_via_python(*written);
  if (!text) return nullptr;
  return to_python(std::string_view(*text)).release();
}

PyObject* to_cx_smiles(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // A default record selects all fields, automatic coordinates and the default SMILES settings.
  return write_cx_text(molecule_value(self), CxWriteRecord{});
}

PyObject* to_cx_smiles_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* params = nullptr;
  if (!bind_arguments({"Molecule.to_cx_smiles_with_params", kNames, 1, 1}, args, nargs, kwnames,
                      {&params, 1})) {
    return nullptr;
  }
  // Taken after the arguments are bound and held until the text is made, as the writer and the
  // cached rings both refer to the molecule's data.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Gives a copy of the record, so no borrow on the params object is needed during writing.
  auto record = CxWriteBinding::read_argument(params, "params");
  if (!record) return nullptr;
  return write_cx_text(molecule_value(self), *record);
}

const PyMethodDef kCxSmilesMethods[] = {
    {"to_cx_smiles", TARVEX_NOARGS(to_cx_smiles),
     "to_cx_smiles($self)\n--\n\nReturn SMILES with the selected CXSMILES annotations; leave the "
     "molecule unchanged."},
    {"to_cx_smiles_with_params",
     TARVEX_FASTCALL(to_cx_smiles_with_params),
     "to_cx_smiles_with_params($self, params)\n--\n\nReturn SMILES with the selected CXSMILES "
     "annotations; leave the molecule unchanged. Uses the supplied configuration object."},
};

}  // namespace

// These accessors open the three classes to other files while the functions behind them stay in
// the unnamed namespace.
ClassTypeCell& cx_smiles_fields_cell() { return fields_cell(); }
ClassTypeCell& cx_coordinate_selection_cell() { return selection_cell(); }
ClassTypeCell& cx_smiles_write_params_cell() { return CxWriteBinding::cell(); }

std::optional<smiles::CxSmilesWriteParams> cx_smiles_write_params_argument(PyObject* object,
                                                                          const char* argument) {
  // An empty result means that a Python exception is already set; callers should return at once
  // and not raise another.
  auto record = CxWriteBinding::read_argument(object, argument);
  if (!record) return std::nullopt;
  return writer_params(*record);
}

Ref cx_smiles_write_params_object(const smiles::CxSmilesWriteParams& params) {
  // The reverse of writer_params: both functions have to cover the same members, or a setting is
  // lost on the way from C++ to Python and back.
  CxWriteRecord record;
  record.smiles = params.smiles;
  record.fields = params.fields;
  // Narrows the enumerator to the one-byte number that CoordinateSelection stores, so a Kind of
  // value 2 comes back as 2 in writer_params.
  record.coordinate_selection.kind = static_cast<std::uint8_t>(params.coordinate_selection.kind);
  record.coordinate_selection.id = params.coordinate_selection.id;
  return CxWriteBinding::create(std::move(record));
}

// The table has no closing null row; readers must go by the length of the span.
std::span<const PyMethodDef> molecule_cx_smiles_methods() { return kCxSmilesMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.

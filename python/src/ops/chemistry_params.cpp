// ValenceParams, AromaticityParams, KekulizeParams, RingSearchParams,
// SanitizeParams and SanitizeOperations.
#include "python/src/ops/chemistry_params.hpp"

#include <array>
#include <string_view>

#include "python/src/registry/enum_like.hpp"
#include "errors/errors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

// Closing paragraph appended to the docstrings of the five parameter classes. It begins with a
// blank line so that it stands apart from the summary before it. Its promise about invalid
// assignments rests on the store functions below: they convert the Python value first and write to
// the record only once that has succeeded.
constexpr const char* kClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// ---- ValenceParams ----------------------------------------------------------------

// The model has a single value, so nothing is stored for it.
bool store_valence_model(PyObject* value, ops::ValenceParams&) {
  // The conversion still has to run although its result is dropped: its failure is what makes a
  // wrong value for model an error instead of being silently accepted.
  return enum_like_converted(value, EnumLike::ValenceModel).has_value();
}
Ref load_valence_model(const ops::ValenceParams&) {
  // Index 0 is that single member, so reading model gives the same answer whatever was assigned
  // before.
  return enum_member_object(EnumLike::ValenceModel, 0);
}

struct ValenceSpec {
  using Record = ops::ValenceParams;
  // The function-local statics are built once, on the first call, and in order: fields and doc
  // must exist before declaration, which is constructed from them. The field table pairs a Python
  // attribute name with a store and a load function; flag_field supplies that pair for a bool
  // member named by its member pointer.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"model", "ValenceModel selecting the valence assignment rules.", &store_valence_model,
         &load_valence_model},
        flag_field<Record, &Record::strict>(
            "strict", "Whether invalid valence assignments are rejected rather than retained."),
    };
    // The "\n--\n\n" after the signature is the marker by which CPython separates the text
    // signature from the docstring proper. kClosing is a pointer and not a literal, so the text is
    // joined at run time, and the string is static because declaration is handed its c_str().
    static const std::string doc = std::string(
                                       "ValenceParams(model=..., strict=True)\n--\n\n"
                                       "Writable configuration for valence assignment.") +
                                   kClosing;
    // The trailing 2 agrees with the signature, where both fields may be given by position.
    // Classes whose signature starts with * pass 0 here, so the number and the signature text have
    // to change together.
    static const ParameterClass<Record> declaration{"ValenceParams", doc.c_str(), fields, 2};
    return declaration;
  }
};
using ValenceBinding = ParameterClassBinding<ValenceSpec>;

// ---- AromaticityParams --------------------------------------------------------------

bool store_aromaticity_model(PyObject* value, ops::AromaticityParams& record) {
  // The registry's member number is cast straight to the C++ enum, and load_aromaticity_model
  // casts it back. The round trip works only while the enumerator values and the registry's member
  // order agree, so reordering one means reordering the other.
  auto member = enum_like_converted(value, EnumLike::AromaticityModel);
  if (!member) return false;
  record.model = static_cast<errors::AromaticityModel>(*member);
  return true;
}
Ref load_aromaticity_model(const ops::AromaticityParams& record) {
  return enum_member_object(EnumLike::AromaticityModel, static_cast<std::size_t>(record.model));
}

struct AromaticitySpec {
  using Record = ops::AromaticityParams;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"model", "AromaticityModel selecting the aromaticity assignment rules.",
         &store_aromaticity_model, &load_aromaticity_model},
    };
    static const std::string doc = std::string(
                                       "AromaticityParams(model=...)\n--\n\n"
                                       "Writable configuration for aromaticity assignment.") +
                                   kClosing;
    // One field, and it may be given by position.
    static const ParameterClass<Record> declaration{"AromaticityParams", doc.c_str(), fields, 1};
    return declaration;
  }
};
using AromaticityBinding = ParameterClassBinding<AromaticitySpec>;

// ---- KekulizeParams ---------------------------------------------------------------------

bool store_max_backtracks(PyObject* value, ops::KekulizeParams& record) {
  // A value that to_u32 rejects ends the call before the record is touched, so the earlier limit
  // stays in force.
  auto converted = to_u32(value);
  if (!converted) return false;
  record.max_backtracks = *converted;
  return true;
}
Ref load_max_backtracks(const ops::KekulizeParams& record) {
  return to_python(record.max_backtracks);
}

struct KekulizeSpec {
  using Record = ops::KekulizeParams;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::mark_atoms_bonds>(
            "mark_atoms_bonds",
            "Whether aromatic atom/bond flags are cleared during kekulization."),
        flag_field<Record, &Record::canonical>(
            "canonical", "Whether canonical atom traversal is used for output."),
        {"max_backtracks", "Maximum backtracking attempts during kekulization.",
         &store_max_backtracks, &load_max_backtracks},
    };
    // The defaults in this signature are plain text. The field table carries no defaults, so a
    // changed default in ops::KekulizeParams has to be repeated here or help() will show the old
    // one.
    static const std::string doc =
        std::string(
            "KekulizeParams(*, mark_atoms_bonds=True, canonical=True, max_backtracks=100)\n--\n\n"
            "Writable configuration for aromatic-system kekulization.") +
        kClosing;
    // The 0 matches the leading * in the signature: these fields are accepted by keyword only,
    // which keeps the two adjacent flags from being swapped by position.
    static const ParameterClass<Record> declaration{"KekulizeParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using KekulizeBinding = ParameterClassBinding<KekulizeSpec>;

// ---- RingSearchParams ---------------------------------------------------------------------

struct RingSearchSpec {
  using Record = ops::RingSearchParams;
  // Both fields are plain flags, so flag_field covers them and no store or load function is
  // written by hand. The declaration otherwise follows the same pattern as ValenceSpec.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::include_dative_bonds>(
            "include_dative_bonds",
            "Whether dative bonds are included in the requested graph operation/output."),
        flag_field<Record, &Record::include_hydrogen_bonds>(
            "include_hydrogen_bonds", "Whether hydrogen bonds participate in ring search."),
    };
    static const std::string doc =
        std::string(
            "RingSearchParams(*, include_dative_bonds=False, include_hydrogen_bonds=False)\n--\n\n"
            "Writable configuration for ring perception.") +
        kClosing;
    static const ParameterClass<Record> declaration{"RingSearchParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using RingSearchBinding = ParameterClassBinding<RingSearchSpec>;

// ---- SanitizeOperations ---------------------------------------------------------------------

std::uint32_t mask_of(PyObject* self) { return instance_value<std::uint32_t>(self); }

// Does not check the mask. The callers keep it valid: from_bits tests its input first, and | and &
// of valid masks stay valid, since ALL | x is ALL and ALL & x is x for any x made of the declared
// stages.
Ref new_operations(std::uint32_t mask) { return create_object(sanitize_operations_cell(), mask); }

// The test that has to come before mask_of on an operand of unknown type, because mask_of reads
// the instance value without checking the class. The error from downcast is discarded and not
// raised, so the operators can return NotImplemented with no exception pending.
bool is_operations(PyObject* object) {
  return downcast(object, sanitize_operations_cell()).has_value();
}

PyObject* operations_is_empty(PyObject* self, PyObject*) {
  return to_python(mask_of(self) == 0).release();
}

PyObject* operations_bits(PyObject* self, PyObject*) { return to_python(mask_of(self)).release(); }

// Accepts ALL exactly, or any combination of the twelve declared stages, zero included. For
// example 0x9 gives CLEANUP | KEKULIZE, while 0x1001 is refused and reported with 0x1000 as its
// unknown part. Being a static method, it ignores its first parameter.
PyObject* operations_from_bits(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  static const char* const kNames[] = {"bits"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SanitizeOperations.from_bits", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  auto bits = to_u32(given);
  if (!bits) {
    note_argument("bits");
    return nullptr;
  }
  // Covers everything above the twelve stage bits 0x1 to 0x800. A stage added to kOperationMembers
  // at 0x1000 would also need its bit cleared here, or from_bits would refuse it.
  constexpr std::uint32_t kUnknown = 0xFFFFF000;
  // ALL is compared as a whole because it has bits inside kUnknown itself. A value that is merely
  // close to it, such as 0x0FFFFFFE, fails both tests and raises.
  if (*bits != kSanitizeAll && (*bits & kUnknown) != 0) {
    raise_library_error(
        errors::SanitizeError(errors::SanitizeError::InvalidOperations{*bits, *bits & kUnknown}));
    return nullptr;
  }
  return new_operations(*bits).release();
}

PyObject* operations_contains(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"operation"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SanitizeOperations.contains", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  if (downcast_argument(given, sanitize_operations_cell(), "operation") == nullptr) return nullptr;
  const std::uint32_t other = mask_of(given);
  // True when no bit of other falls outside this mask. With self 0x3, other 0x2 leaves nothing and
  // gives True, while other 0x6 leaves 0x4 and gives False. The zero test makes NONE contained in
  // no mask, not even in NONE itself.
  return to_python(other != 0 && (other & ~mask_of(self)) == 0).release();
}

PyObject* operations_or(PyObject* a, PyObject* b) {
  // Python may call a number slot with the foreign object on either side, so both operands are
  // checked. NotImplemented lets the other type try, and Python raises TypeError if it declines
  // too.
  if (!is_operations(a) || !is_operations(b)) Py_RETURN_NOTIMPLEMENTED;
  return new_operations(mask_of(a) | mask_of(b)).release();
}

PyObject* operations_and(PyObject* a, PyObject* b) {
  if (!is_operations(a) || !is_operations(b)) Py_RETURN_NOTIMPLEMENTED;
  return new_operations(mask_of(a) & mask_of(b)).release();
}

PyObject* operations_compare(PyObject* a, PyObject* b, int op) {
  // Only equality is defined; ordering a bit mask by size would say nothing about which stages it
  // holds. The first operand needs no check, as Python passes the slot's own type there, swapping
  // the operands for a reflected comparison.
  if ((op != Py_EQ && op != Py_NE) || !is_operations(b)) Py_RETURN_NOTIMPLEMENTED;
  const bool equal = mask_of(a) == mask_of(b);
  return to_python(op == Py_EQ ? equal : !equal).release();
}

// Called with the class itself and the table's payload. The payload is pointer-sized, so it is
// narrowed to the 32-bit mask; the values in kOperationMembers all fit.
Ref operations_member(PyTypeObject* type, std::uintptr_t mask) {
  return create_instance(type, static_cast<std::uint32_t>(mask));
}

// Each stage is a single bit, and detect in chemistry_problems.cpp passes the mask to
// core::SanitizeOperations unchanged, so the bits must mean the same there. ALL is wider than its
// parts: the twelve stages combined give 0xFFF, which ALL contains but which does not compare
// equal to ALL.
constexpr ClassAttribute kOperationMembers[] = {
    {"NONE", &operations_member, 0x0},
    {"CLEANUP", &operations_member, 0x1},
    {"PROPERTIES", &operations_member, 0x2},
    {"SYMM_RINGS", &operations_member, 0x4},
    {"KEKULIZE", &operations_member, 0x8},
    {"FIND_RADICALS", &operations_member, 0x10},
    {"SET_AROMATICITY", &operations_member, 0x20},
    {"SET_CONJUGATION", &operations_member, 0x40},
    {"SET_HYBRIDIZATION", &operations_member, 0x80},
    {"CLEANUP_CHIRALITY", &operations_member, 0x100},
    {"ADJUST_HS", &operations_member, 0x200},
    {"CLEANUP_ORGANOMETALLICS", &operations_member, 0x400},
    {"CLEANUP_ATROPISOMERS", &operations_member, 0x800},
    {"ALL", &operations_member, kSanitizeAll},
};

PyMethodDef kOperationMethods[] = {
    {"is_empty", TARVEX_NOARGS(operations_is_empty),
     "is_empty($self)\n--\n\nReturn whether there are no stored entries."},
    {"bits", TARVEX_NOARGS(operations_bits),
     "bits($self)\n--\n\nReturn the underlying unsigned integer bit mask."},
    {"from_bits",
     TARVEX_FASTCALL(operations_from_bits) | METH_STATIC,
     "from_bits(bits)\n--\n\nConstruct a flag value from an integer mask using the declared flag "
     "validation."},
    {"contains", TARVEX_FASTCALL(operations_contains),
     "contains($self, operation)\n--\n\nReturn whether every bit in the supplied flag value is "
     "included in this mask."},
    {nullptr, nullptr, 0, nullptr},
};

// Values compare by mask but are explicitly unhashable: hash() raises TypeError, so they cannot
// serve as dict keys or set members.
PyType_Slot kOperationSlots[] = {
    {Py_nb_or, TARVEX_SLOT(operations_or)},
    {Py_nb_and, TARVEX_SLOT(operations_and)},
    {Py_tp_richcompare, TARVEX_SLOT(operations_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

// The tables are referred to by address in the type that CPython builds, so they live at namespace
// scope. The layout is immutable: the operators return new objects and leave their operands alone.
const ClassDescription kSanitizeOperations = [] {
  ClassItems declared;
  declared.methods = kOperationMethods;
  declared.slots = kOperationSlots;
  declared.class_attributes = kOperationMembers;
  return ClassDescription{
      "SanitizeOperations",
      "tarvex",
      "Bit mask selecting chemical sanitization stages. Combine stage values with bitwise OR; "
      "NONE disables all stages and ALL selects all supported stages.",
      instance_layout<std::uint32_t, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

// ---- SanitizeParams ---------------------------------------------------------------------------

bool store_operations(PyObject* value, SanitizeParamsRecord& record) {
  // None selects every stage, the same mask a fresh record starts with, so assigning None resets
  // the field. Reading it back gives the ALL value and not None.
  if (value == Py_None) {
    record.operations = kSanitizeAll;
    return true;
  }
  auto checked = downcast(value, sanitize_operations_cell());
  if (!checked) {
    // Here, unlike in is_operations, the failure must reach Python, so the error is raised before
    // returning false. The record has not been written at this point.
    checked.error().raise();
    return false;
  }
  record.operations = mask_of(value);
  return true;
}
Ref load_operations(const SanitizeParamsRecord& record) {
  // Each read wraps the mask in a new object, so callers should compare the results with == and
  // not with is.
  return new_operations(record.operations);
}

struct SanitizeSpec {
  using Record = SanitizeParamsRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"operations",
         "Sanitization stage bit mask; combine SanitizeOperations values with bitwise OR.",
         &store_operations, &load_operations},
    };
    static const std::string doc = std::string(
                                       "SanitizeParams(operations=None)\n--\n\n"
                                       "Writable configuration for chemical sanitization stages.") +
                                   kClosing;
    static const ParameterClass<Record> declaration{"SanitizeParams", doc.c_str(), fields, 1};
    return declaration;
  }
};
using SanitizeBinding = ParameterClassBinding<SanitizeSpec>;

}  // namespace

ClassTypeCell& valence_params_cell() { return ValenceBinding::cell(); }
ClassTypeCell& aromaticity_params_cell() { return AromaticityBinding::cell(); }
ClassTypeCell& kekulize_params_cell() { return KekulizeBinding::cell(); }
ClassTypeCell& ring_search_params_cell() { return RingSearchBinding::cell(); }
ClassTypeCell& sanitize_params_cell() { return SanitizeBinding::cell(); }
ClassTypeCell& sanitize_operations_cell() {
  // Created on the first call and kept from then on, so creating, checking and reading masks all
  // refer to one class.
  static ClassTypeCell cell(kSanitizeOperations);
  return cell;
}

// The record comes back by value, so what the caller holds is unaffected by later assignments to
// the Python object. The caller must test the optional and return null at once when it is empty,
// since the Python error is already set. The four functions below work the same way.
std::optional<ops::ValenceParams> valence_params_argument(PyObject* object, const char* argument) {
  return ValenceBinding::read_argument(object, argument);
}
std::optional<ops::AromaticityParams> aromaticity_params_argument(PyObject* object,
                                                                  const char* argument) {
  return AromaticityBinding::read_argument(object, argument);
}
std::optional<ops::KekulizeParams> kekulize_params_argument(PyObject* object,
                                                            const char* argument) {
  return KekulizeBinding::read_argument(object, argument);
}
std::optional<ops::RingSearchParams> ring_search_params_argument(PyObject* object,
                                                                 const char* argument) {
  return RingSearchBinding::read_argument(object, argument);
}
std::optional<SanitizeParamsRecord> sanitize_params_argument(PyObject* object,
                                                             const char* argument) {
  return SanitizeBinding::read_argument(object, argument);
}

}  // namespace tarvex::py

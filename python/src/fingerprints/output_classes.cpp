// FingerprintAdditionalOutput, the caller's collector of per-call metadata,
// and the immutable results that pair a fingerprint with the metadata a call
// asked for: LayeredFingerprintResult, TopologicalFingerprintResult and
// TopologicalFingerprintOutput. Every reader returns fresh Python objects.
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using fingerprints::FingerprintAdditionalOutput;

// ---- conversions -------------------------------------------------------------

Ref int_pair(const std::pair<std::uint32_t, std::uint32_t>& pair) {
  Ref first = to_python(pair.first);
  Ref second = to_python(pair.second);
  // Either conversion may have failed with its exception set, so both are checked before packing.
  // PyTuple_Pack takes its own references, and first and second drop theirs on return.
  if (!first || !second) return {};
  return Ref::steal(PyTuple_Pack(2, first.get(), second.get()));
}

// Declared ahead because object_list and python_value call each other, which is how nested vectors
// are converted to any depth.
template <class Value>
Ref python_value(const Value& value);

template <class Item>
Ref object_list(const std::vector<Item>& items) {
  // The new list has null slots until the loop fills them, so it must not reach Python code before
  // then. An early return just drops the partly filled list.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = python_value(items[i]);
    if (!item) return {};
    // PyList_SET_ITEM steals the reference, so the item has to be released to it; passing get()
    // would make both the list and item drop the same reference.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// The type is picked at compile time: integers become int, index pairs become tuples, and whatever
// is left must be a vector. A vector holding the pair (4, 2) goes through object_list, back here,
// then to int_pair, and ends as [(4, 2)].
template <class Value>
Ref python_value(const Value& value) {
  if constexpr (std::is_integral_v<Value>) {
    return to_python(value);
  } else if constexpr (std::is_same_v<Value, std::pair<std::uint32_t, std::uint32_t>>) {
    return int_pair(value);
  } else {
    return object_list(value);
  }
}

// A dict filled in ascending key order.
template <class Map>
Ref ordered_dict(const Map& map) {
  // Python dicts keep insertion order, so the order of the map is also the order the caller sees.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : map) {
    Ref k = to_python(key);
    Ref v = python_value(value);
    // PyDict_SetItem does not steal, unlike the list macro above, so k and v keep their references
    // and drop them at the end of each pass.
    if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return {};
  }
  return dict;
}

// An empty optional becomes None, while an engaged but empty container becomes an empty dict or
// list. The caller can thus tell "not collected" from "nothing found".
template <class Value>
Ref optional_value(const std::optional<Value>& value) {
  if (!value) return Ref::borrow(Py_None);
  // Maps are recognised by elements that have a member first. A plain vector of pairs would match
  // as well and become a dict, so a sink that should read as a list must not have that type.
  if constexpr (requires { value->begin()->first; }) {
    return ordered_dict(*value);
  } else {
    return python_value(*value);
  }
}

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

// ---- FingerprintAdditionalOutput ---------------------------------------------------

ClassTypeCell& output_cell_ref();

// The reference is writable, so a borrow has to be held before it is used: exclusive in
// output_allocate, shared in the readers.
FingerprintAdditionalOutput& output_of(PyObject* self) {
  return instance_value<FingerprintAdditionalOutput>(self);
}

PyObject* output_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Python passes a null kwargs when there are no keywords, so it is tested before its size is
  // read.
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "FingerprintAdditionalOutput() takes no arguments");
    return nullptr;
  }
  // This uses the type that Python was asked to construct, while output_new is a static method
  // that receives no type and goes through the cell.
  return create_instance(type, FingerprintAdditionalOutput{}).release();
}

PyObject* output_new(PyObject*, PyObject*) {
  return create_object(output_cell_ref(), FingerprintAdditionalOutput{}).release();
}

// Member is a pointer to one of the optional sinks, so a single body serves every allocate method.
// It changes the record, hence the exclusive borrow.
template <auto Member>
PyObject* output_allocate(PyObject* self, PyObject*) {
  ExclusiveBorrow borrow(self, output_cell_ref().description());
  if (!borrow.ok()) return nullptr;
  auto& sink = output_of(self).*Member;
  // The engaged optional is the mark that this sink is wanted. On a sink that is already
  // allocated, emplace replaces the contents, so calling allocate again discards what was
  // collected before.
  sink.emplace();
  Py_RETURN_NONE;
}

// The borrow spans the whole conversion, so the sink is not read without it while the Python
// objects are being built.
template <auto Member>
PyObject* output_read(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, output_cell_ref().description());
  if (!borrow.ok()) return nullptr;
  return optional_value(output_of(self).*Member).release();
}

// The flags tell whether a sink is allocated, not whether it holds data. After
// allocate_bit_paths() on a new collector the text shows bit_paths=true and false for the other
// four, even before a fingerprint call.
PyObject* output_repr(PyObject* self) {
  SharedBorrow borrow(self, output_cell_ref().description());
  if (!borrow.ok()) return nullptr;
  const FingerprintAdditionalOutput& o = output_of(self);
  // The first piece has to be a std::string, since two character pointers cannot be joined with +.
  const std::string text = std::string("FingerprintAdditionalOutput(atom_to_bits=") +
                           flag_text(o.atom_to_bits.has_value()) +
                           ", bit_info_map=" + flag_text(o.bit_info_map.has_value()) +
                           ", bit_paths=" + flag_text(o.bit_paths.has_value()) +
                           ", atom_counts=" + flag_text(o.atom_counts.has_value()) +
                           ", atoms_per_bit=" + flag_text(o.atoms_per_bit.has_value()) + ")";
  return to_python(std::string_view(text)).release();
}

// The one name serves as Python method name and as record member, so the two must agree: bit_paths
// gives allocate_bit_paths and bit_paths, both bound to FingerprintAdditionalOutput::bit_paths.
// Each reader_doc is continued by the text about None, so it must not end with a full stop.
#define TARVEX_SINK(name, what, reader_doc)                                                   \
  {"allocate_" #name, TARVEX_NOARGS(output_allocate<&FingerprintAdditionalOutput::name>),     \
   "allocate_" #name "($self)\n--\n\nEnable collection of " what                             \
   " for subsequent fingerprint calls using this collector."},                               \
      {#name, TARVEX_NOARGS(output_read<&FingerprintAdditionalOutput::name>),                  \
       #name "($self)\n--\n\n" reader_doc ", or None if this sink was not allocated."}

// new and default are two names for the same function and both return a collector with no sink
// allocated.
PyMethodDef kOutputMethods[] = {
    {"new", TARVEX_NOARGS(output_new) | METH_STATIC,
     "new()\n--\n\nConstruct a FingerprintAdditionalOutput value from the supplied inputs."},
    {"default", TARVEX_NOARGS(output_new) | METH_STATIC,
     "default()\n--\n\nConstruct a FingerprintAdditionalOutput value from the supplied inputs."},
    TARVEX_SINK(atom_counts, "atom counts", "Return atom-indexed feature participation counts"),
    TARVEX_SINK(atom_to_bits, "atom to bits",
                "Return atom-indexed lists of contributed fingerprint bits"),
    TARVEX_SINK(bit_info_map, "bit info map",
                "Return bit-to-environment mapping with atom/radius pairs"),
    TARVEX_SINK(bit_paths, "bit paths",
                "Return bit-to-path mapping of contributing bond-index sequences"),
    TARVEX_SINK(atoms_per_bit, "atoms per bit",
                "Return bit-to-environment mapping of contributing atom-index sequences"),
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_SINK

// The collector lists a tp_new slot, which is what lets Python code call the class; the result
// classes below list none and are made through the *_object functions.
PyType_Slot kOutputSlots[] = {
    {Py_tp_new, TARVEX_SLOT(output_construct)},
    {Py_tp_repr, TARVEX_SLOT(output_repr)},
    {0, nullptr},
};

// The mutable layout is why the methods of this class take borrows. The result classes below are
// declared immutable, and their readers go straight to the value.
const ClassDescription& output_description() {
  static const ClassDescription kDescription{
      "FingerprintAdditionalOutput",
      "tarvex",
      "FingerprintAdditionalOutput()\n--\n\nOptional fingerprint metadata collector.\n\nAllocate "
      "the desired atom-count, atom-to-bit or bit-environment sinks before a\nfingerprint call. "
      "Unallocated sinks return None. The collector does not own\nthe returned fingerprint.",
      instance_layout<FingerprintAdditionalOutput, InstanceKind::mutable_value>(),
      false,
      ClassItems{kOutputMethods, nullptr, nullptr, kOutputSlots},
      ClassItems{}};
  return kDescription;
}

ClassTypeCell& output_cell_ref() {
  static ClassTypeCell cell(output_description());
  return cell;
}

// ---- LayeredFingerprintResult ------------------------------------------------------

using fingerprints::LayeredFingerprintResult;
using fingerprints::TopologicalFingerprintResult;

PyObject* layered_fingerprint(PyObject* self, PyObject*) {
  // The stored fingerprint is passed on without being moved from, so the method can be called
  // again and the result object stays complete.
  return fingerprint_object(instance_value<LayeredFingerprintResult>(self).fingerprint).release();
}

// Counts that were not collected come back as None here, whereas the topological readers further
// down raise an error.
PyObject* layered_atom_counts(PyObject* self, PyObject*) {
  return optional_value(instance_value<LayeredFingerprintResult>(self).atom_counts).release();
}

PyObject* layered_repr(PyObject* self) {
  const auto& result = instance_value<LayeredFingerprintResult>(self);
  const std::string text = "LayeredFingerprintResult(n_bits=" +
                           std::to_string(result.fingerprint.n_bits) +
                           ", has_atom_counts=" + flag_text(result.atom_counts.has_value()) + ")";
  return to_python(std::string_view(text)).release();
}

// This text starts with a signature header and fits method entries as it stands. The two below
// have none, so the getter table uses them directly and the topological method table adds a header
// first.
constexpr const char* kFingerprintDoc =
    "fingerprint($self)\n--\n\nReturn the bit fingerprint stored in this result.";
constexpr const char* kAtomBitsDoc =
    "Atom-indexed fingerprint bit participation, or request flag enabling that sink.";
constexpr const char* kBitInfoDoc =
    "Map from fingerprint bit indices to contributing paths, or request flag enabling that sink.";

PyMethodDef kLayeredMethods[] = {
    {"fingerprint", TARVEX_NOARGS(layered_fingerprint), kFingerprintDoc},
    {"atom_counts", TARVEX_NOARGS(layered_atom_counts),
     "atom_counts($self)\n--\n\nReturn atom-indexed feature participation counts, or None if "
     "this sink was not allocated."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kLayeredSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(layered_repr)},
    {0, nullptr},
};

const ClassDescription& layered_description() {
  static const ClassDescription kDescription{
      "LayeredFingerprintResult",
      "tarvex",
      "Layered bit fingerprint plus optional atom-count metadata requested by the call.",
      instance_layout<LayeredFingerprintResult, InstanceKind::immutable>(),
      false,
      ClassItems{kLayeredMethods, nullptr, nullptr, kLayeredSlots},
      ClassItems{}};
  return kDescription;
}

// ---- TopologicalFingerprintResult ----------------------------------------------------

PyObject* not_requested(std::string_view field) {
  // This sets the exception and returns null, so a reader can return the call's result directly.
  // The field name travels in the error, so it should be the name of the method that was called.
  raise_library_error(fingerprints::TopologicalFingerprintError(
      fingerprints::TopologicalFingerprintError::OutputNotRequested{field}));
  return nullptr;
}

PyObject* topological_fingerprint(PyObject* self, PyObject*) {
  return fingerprint_object(instance_value<TopologicalFingerprintResult>(self).fingerprint)
      .release();
}

PyObject* topological_atom_bits(PyObject* self, PyObject*) {
  const auto& result = instance_value<TopologicalFingerprintResult>(self);
  // The check comes before the conversion because optional_value would quietly turn an empty
  // optional into None. A result that was requested but is empty passes and gives an empty
  // container.
  if (!result.atom_bits) return not_requested("atom_bits");
  return optional_value(result.atom_bits).release();
}

PyObject* topological_bit_info(PyObject* self, PyObject*) {
  const auto& result = instance_value<TopologicalFingerprintResult>(self);
  // Each output is checked separately: a result computed with atom bits alone answers atom_bits()
  // but raises here.
  if (!result.bit_info) return not_requested("bit_info");
  return optional_value(result.bit_info).release();
}

// The two has_ flags show which readers will succeed, without calling one and catching its error.
PyObject* topological_repr(PyObject* self) {
  const auto& result = instance_value<TopologicalFingerprintResult>(self);
  const std::string text =
      "TopologicalFingerprintResult(n_bits=" + std::to_string(result.fingerprint.n_bits) +
      ", has_atom_bits=" + flag_text(result.atom_bits.has_value()) +
      ", has_bit_info=" + flag_text(result.bit_info.has_value()) + ")";
  return to_python(std::string_view(text)).release();
}

// The method table below stores raw pointers into these two strings, so they are namespace-scope
// constants that last as long as the program. They must also stay above the table: objects in one
// source file are initialised from top to bottom, and c_str() on a string not yet constructed
// would be undefined.
const std::string kAtomBitsMethodDoc = std::string("atom_bits($self)\n--\n\n") + kAtomBitsDoc;
const std::string kBitInfoMethodDoc = std::string("bit_info($self)\n--\n\n") + kBitInfoDoc;

// Because of the c_str() calls this table is filled at run time during static initialisation, so
// it must not be used by initialisers that may run earlier in another source file.
PyMethodDef kTopologicalMethods[] = {
    {"fingerprint", TARVEX_NOARGS(topological_fingerprint), kFingerprintDoc},
    {"atom_bits", TARVEX_NOARGS(topological_atom_bits), kAtomBitsMethodDoc.c_str()},
    {"bit_info", TARVEX_NOARGS(topological_bit_info), kBitInfoMethodDoc.c_str()},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kTopologicalSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(topological_repr)},
    {0, nullptr},
};

const ClassDescription& topological_description() {
  static const ClassDescription kDescription{
      "TopologicalFingerprintResult",
      "tarvex",
      "Topological bit fingerprint plus the requested atom/bit-path metadata.",
      instance_layout<TopologicalFingerprintResult, InstanceKind::immutable>(),
      false,
      ClassItems{kTopologicalMethods, nullptr, nullptr, kTopologicalSlots},
      ClassItems{}};
  return kDescription;
}

// ---- TopologicalFingerprintOutput -------------------------------------------------------

PyObject* output_atom_bits(PyObject* self, void*) {
  // As an attribute, a missing output reads as None; the method of the same name on
  // TopologicalFingerprintResult raises instead. The unused second parameter is the getter
  // closure, which the table sets to null.
  return optional_value(instance_value<TopologicalFingerprintOutputValue>(self).atom_bits)
      .release();
}

PyObject* output_bit_info(PyObject* self, void*) {
  return optional_value(instance_value<TopologicalFingerprintOutputValue>(self).bit_info)
      .release();
}

// The null setter makes each attribute read-only, so assigning to it from Python raises
// AttributeError.
PyGetSetDef kTopologicalOutputGetters[] = {
    {"atom_bits", TARVEX_GETTER(output_atom_bits), nullptr, kAtomBitsDoc, nullptr},
    {"bit_info", TARVEX_GETTER(output_bit_info), nullptr, kBitInfoDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription& topological_output_description() {
  static const ClassDescription kDescription{
      "TopologicalFingerprintOutput",
      "tarvex",
      "Typed provenance of the atom-bits and bit-info outputs of a topological fingerprint.",
      instance_layout<TopologicalFingerprintOutputValue, InstanceKind::immutable>(),
      false,
      ClassItems{nullptr, kTopologicalOutputGetters, nullptr, nullptr},
      ClassItems{}};
  return kDescription;
}

}  // namespace

ClassTypeCell& fingerprint_additional_output_cell() { return output_cell_ref(); }

// This cell and the two after it live directly in their public functions because no method above
// needs them. The collector's own methods need its cell for their borrows, so that one is declared
// ahead of them.
ClassTypeCell& layered_fingerprint_result_cell() {
  static ClassTypeCell cell(layered_description());
  return cell;
}

ClassTypeCell& topological_fingerprint_result_cell() {
  static ClassTypeCell cell(topological_description());
  return cell;
}

ClassTypeCell& topological_fingerprint_output_cell() {
  static ClassTypeCell cell(topological_output_description());
  return cell;
}

// The value is taken by copy or move from the caller and then moved into the new object, so a
// caller that is done with a large result should pass it with std::move.
Ref layered_fingerprint_result_object(fingerprints::LayeredFingerprintResult value) {
  return create_object(layered_fingerprint_result_cell(), std::move(value));
}

Ref topological_fingerprint_result_object(fingerprints::TopologicalFingerprintResult value) {
  return create_object(topological_fingerprint_result_cell(), std::move(value));
}

Ref topological_fingerprint_output_object(TopologicalFingerprintOutputValue value) {
  return create_object(topological_fingerprint_output_cell(), std::move(value));
}

// This hands out a writable reference without taking a borrow. The caller must hold a suitable
// borrow for as long as it uses the reference, and must keep self alive meanwhile.
fingerprints::FingerprintAdditionalOutput& additional_output_value(PyObject* self) {
  return output_of(self);
}

}  // namespace tarvex::py

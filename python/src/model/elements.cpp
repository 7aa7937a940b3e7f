// Element, ElementInfo and element_info.
#include "python/src/model/elements.hpp"

#include <array>
#include <bit>
#include <limits>
#include <string>
#include <string_view>

#include "core/elements/elements.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "model/model.hpp"
#include "python/src/model/value_lists.hpp"

namespace tarvex::py {
namespace {

// Every held number is an element, so the symbol lookup cannot miss.
std::string_view symbol_of(std::uint8_t atomic_number) {
  const auto element = model::Element::from_atomic_number(atomic_number);
  return element ? element->symbol() : std::string_view("*");
}

// Serves Element and ElementInfo alike, since both hold just one std::uint8_t. That is why
// element_symbol and element_atomic_number can stand in both method tables; giving either class
// another value type would break them.
std::uint8_t number_of(PyObject* self) { return instance_value<std::uint8_t>(self); }

// SipHash-1-3 with both keys zero over the message, the hash the class
// documents: one compression round per block, three finalisation rounds.
std::uint64_t siphash13_zero_key(std::span<const std::uint8_t> message) {
  // These starting words are part of the hash definition; changing any digit changes the hash of
  // every element.
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;
  // Works on the four state words by reference. Each step uses the results of the ones before it,
  // so neither the order nor the rotation counts can be altered without giving a different hash.
  auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  // Rounds down to whole 8-byte blocks: 20 bytes give 16, and the single byte hashed for an
  // element gives 0, so the loop below is then skipped.
  const std::size_t full = message.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Assembles the word byte by byte, lowest first, so the result does not depend on the byte
    // order of the machine.
    for (std::size_t b = 0; b < 8; ++b) m |= std::uint64_t{message[i + b]} << (8 * b);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The closing block carries the message length modulo 256 in its top byte and the up to 7
  // leftover bytes below it. For the one-byte message 6 it is 0x0100000000000006. It is mixed in
  // even when no bytes are left over.
  std::uint64_t last = std::uint64_t{message.size() & 0xff} << 56;
  for (std::size_t b = full; b < message.size(); ++b) {
    last |= std::uint64_t{message[b]} << (8 * (b - full));
  }
  v3 ^= last;
  round();
  v0 ^= last;
  // Separates finalisation from the block rounds and must come before the three rounds that
  // follow.
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// ---- Element ---------------------------------------------------------------------------

PyObject* element_from_atomic_number(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  static const char* const kNames[] = {"atomic_number"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Element.from_atomic_number", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // -1 is both a possible value and the failure mark, so only a pending exception tells them
  // apart. A genuine -1 goes on to the range check below.
  const long long value = PyLong_AsLongLong(given);
  if (value == -1 && PyErr_Occurred()) {
    note_argument("atomic_number");
    return nullptr;
  }
  // Two limits apply in turn. Numbers that do not fit eight bits raise OverflowError, and those
  // that fit but name no element give None: -1 and 300 raise, 200 returns None, 118 returns an
  // element. The check also makes the later narrowing cast lossless.
  if (value < 0 || value > std::numeric_limits<std::uint8_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    note_argument("atomic_number");
    return nullptr;
  }
  if (value > model::Element::max_atomic_number) Py_RETURN_NONE;
  return element_object(static_cast<std::uint8_t>(value)).release();
}

PyObject* element_from_symbol(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"symbol"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Element.from_symbol", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  if (!PyUnicode_Check(given)) {
    raise_type_mismatch(given, "str");
    note_argument("symbol");
    return nullptr;
  }
  Py_ssize_t size = 0;
  // Fails for a str that has no UTF-8 form, for example one with a lone surrogate; Python has then
  // set the error and only the argument name is added.
  const char* text = PyUnicode_AsUTF8AndSize(given, &size);
  if (text == nullptr) {
    note_argument("symbol");
    return nullptr;
  }
  // An unrecognised symbol is an ordinary answer, None, and not an exception; only an argument of
  // the wrong type or an unencodable text raises.
  const auto number = model::Element::from_symbol(std::string_view(text, static_cast<std::size_t>(size)));
  if (!number) Py_RETURN_NONE;
  return element_object(*number).release();
}

PyObject* element_atomic_number(PyObject* self, PyObject*) {
  return to_python(static_cast<std::uint64_t>(number_of(self))).release();
}

PyObject* element_symbol(PyObject* self, PyObject*) {
  return to_python(symbol_of(number_of(self))).release();
}

// The second parameter of element_symbol is unused, so a null pointer can be passed for it.
PyObject* element_str(PyObject* self) { return element_symbol(self, nullptr); }

// Atomic number 6 prints as Element(symbol='C', atomic_number=6).
PyObject* element_repr(PyObject* self) {
  const std::uint8_t number = number_of(self);
  const std::string text = "Element(symbol='" + std::string(symbol_of(number)) +
                           "', atomic_number=" + std::to_string(number) + ")";
  return to_python(std::string_view(text)).release();
}

// Depends on the atomic number alone, so equal elements hash equally, and the value is the same in
// every process, unlike Python's randomised str hashes.
Py_hash_t element_hash(PyObject* self) {
  const std::uint8_t number = number_of(self);
  const auto hash = static_cast<Py_hash_t>(siphash13_zero_key({&number, 1}));
  // Python reserves -1 from a hash slot for "an exception was raised", so a true -1 is moved to
  // -2.
  return hash == -1 ? -2 : hash;
}

PyObject* element_compare(PyObject* self, PyObject* other, int op) {
  // Another type gives NotImplemented instead of an error, so comparing an Element with the int 6
  // falls back to Python's default and is False. The check also has to precede number_of(other),
  // which reads the object as an Element.
  if (!downcast(other, element_cell())) Py_RETURN_NOTIMPLEMENTED;
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  const bool equal = number_of(self) == number_of(other);
  return to_python(op == Py_EQ ? equal : !equal).release();
}

// The two constructors are static methods and ignore their first parameter; the rest receive the
// instance. The null entry ends the table and must stay last.
PyMethodDef kElementMethods[] = {
    {"from_atomic_number", TARVEX_FASTCALL(element_from_atomic_number) | METH_STATIC,
     "from_atomic_number(atomic_number)\n--\n\nConstruct an element from a checked atomic "
     "number."},
    {"from_symbol", TARVEX_FASTCALL(element_from_symbol) | METH_STATIC,
     "from_symbol(symbol)\n--\n\nConstruct an element from a source-recognized symbol."},
    {"atomic_number", TARVEX_NOARGS(element_atomic_number),
     "atomic_number($self)\n--\n\nAtomic number (proton count); zero denotes a dummy atom."},
    {"symbol", TARVEX_NOARGS(element_symbol),
     "symbol($self)\n--\n\nChemical element symbol represented by this value."},
    {nullptr, nullptr, 0, nullptr},
};

// Hash and comparison belong together: a Python type that defines equality without a hash becomes
// unhashable, and elements could then be neither dict keys nor set members.
PyType_Slot kElementSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(element_repr)},
    {Py_tp_str, TARVEX_SLOT(element_str)},
    {Py_tp_hash, TARVEX_SLOT(element_hash)},
    {Py_tp_richcompare, TARVEX_SLOT(element_compare)},
    {0, nullptr},
};

const ClassDescription kElement = [] {
  ClassItems declared;
  declared.methods = kElementMethods;
  declared.slots = kElementSlots;
  return ClassDescription{
      "Element",
      "tarvex",
      "Stable chemical-element identity.\n\nThe private atomic number is always in the inclusive "
      "range ``0..=118``: zero is the dummy atom (``*``) and ``1..=118`` are H through Og.",
      instance_layout<std::uint8_t, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

// ---- ElementInfo ------------------------------------------------------------------------

// The record holds the atomic number; every other field is read from the
// process-wide periodic table, which never changes once built.
const core::ElementRow& row_of(PyObject* self) {
  // The index is not checked here. It relies on the held number coming from an Element, as
  // element_info ensures, and so lying within 0 to 118. The reference stays valid after the call
  // because the table is shared by the whole process.
  return core::periodic_table().rows[instance_value<std::uint8_t>(self)];
}

PyObject* info_element(PyObject* self, PyObject*) {
  return element_object(number_of(self)).release();
}
PyObject* info_period(PyObject* self, PyObject*) {
  return to_python(static_cast<std::uint64_t>(row_of(self).period)).release();
}
PyObject* info_outer_electrons(PyObject* self, PyObject*) {
  return to_python(row_of(self).outer_electrons).release();
}
// Builds a Python list from the table's values, in table order, so a caller who changes the list
// does not change the table. An entry of -1 stands for unrestricted valence and is passed on as it
// is.
PyObject* info_valences(PyObject* self, PyObject*) {
  return list_of(row_of(self).valences, [](std::int32_t value) { return to_python(value); })
      .release();
}
PyObject* info_rb0(PyObject* self, PyObject*) { return to_python(row_of(self).rb0).release(); }
PyObject* info_atomic_weight(PyObject* self, PyObject*) {
  return to_python(row_of(self).atomic_weight).release();
}

PyObject* info_repr(PyObject* self) {
  const std::uint8_t number = number_of(self);
  const std::string text = "ElementInfo(symbol='" + std::string(symbol_of(number)) +
                           "', atomic_number=" + std::to_string(number) +
                           ", period=" + std::to_string(row_of(self).period) + ")";
  return to_python(std::string_view(text)).release();
}

// The symbol and atomic_number entries reuse the functions of Element, which works because both
// classes hold the same kind of value.
PyMethodDef kInfoMethods[] = {
    {"element", TARVEX_NOARGS(info_element),
     "element($self)\n--\n\nChemical element as an Element value."},
    {"symbol", TARVEX_NOARGS(element_symbol),
     "symbol($self)\n--\n\nChemical element symbol represented by this value."},
    {"atomic_number", TARVEX_NOARGS(element_atomic_number),
     "atomic_number($self)\n--\n\nAtomic number (proton count); zero denotes a dummy atom."},
    {"period", TARVEX_NOARGS(info_period),
     "period($self)\n--\n\nPeriodic-table period of the element."},
    {"outer_electrons", TARVEX_NOARGS(info_outer_electrons),
     "outer_electrons($self)\n--\n\nNumber of outer-shell electrons from the element table."},
    {"valences", TARVEX_NOARGS(info_valences),
     "valences($self)\n--\n\nAllowed valence values from the element table."},
    {"rb0", TARVEX_NOARGS(info_rb0),
     "rb0($self)\n--\n\nRb0 bond radius from the element table, in angstroms."},
    {"atomic_weight", TARVEX_NOARGS(info_atomic_weight),
     "atomic_weight($self)\n--\n\nAverage atomic weight from the element table."},
    {nullptr, nullptr, 0, nullptr},
};

// No comparison or hash is given, so records keep Python's identity rules: two separate records of
// the same element are not equal. Compare their element() values instead.
PyType_Slot kInfoSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(info_repr)},
    {0, nullptr},
};

const ClassDescription kElementInfo = [] {
  ClassItems declared;
  declared.methods = kInfoMethods;
  declared.slots = kInfoSlots;
  return ClassDescription{
      "ElementInfo",
      "tarvex",
      "Periodic-table metadata for one element, including its symbol, atomic number, atomic "
      "weights and allowed valences.",
      instance_layout<std::uint8_t, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

PyObject* element_info(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"element"};
  PyObject* given = nullptr;
  if (!bind_arguments({"element_info", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  // Accepts an Element only; a bare number or symbol raises the TypeError set by the argument
  // check. The new record takes just the atomic number and keeps no reference to the Element
  // passed in.
  auto number = element_argument(given, "element");
  if (!number) return nullptr;
  return create_object(element_info_cell(), *number).release();
}

}  // namespace

// The cell is a function static, built on first use and then shared. Creation and type checks must
// go through this same cell, or instances would not be recognised as elements.
ClassTypeCell& element_cell() {
  static ClassTypeCell cell(kElement);
  return cell;
}

ClassTypeCell& element_info_cell() {
  static ClassTypeCell cell(kElementInfo);
  return cell;
}

// Does not check the range: callers must pass 0 to 118. from_atomic_number tests this itself, and
// the other callers here take the number from the symbol lookup, an existing object or a bounded
// loop.
Ref element_object(std::uint8_t atomic_number) {
  return create_object(element_cell(), atomic_number);
}

// Returns the number by value, so the result does not depend on the lifetime of the object. On
// nullopt the Python error is already set and names the argument.
std::optional<std::uint8_t> element_argument(PyObject* object, const char* argument) {
  if (downcast_argument(object, element_cell(), argument) == nullptr) return std::nullopt;
  return number_of(object);
}

// Puts one ready-made Element per atomic number on the class itself, so that Element.C or
// Element.CL can be written. Returns 0, or -1 with the Python error set; members added before a
// failure stay on the class.
int add_element_members(PyObject*) {
  PyTypeObject* type = element_cell().get_or_create();
  if (type == nullptr) return -1;
  // The 8-bit counter ends properly because the limit lies below 255; with a limit of 255 it would
  // wrap to 0 and never stop.
  for (std::uint8_t number = 0; number <= model::Element::max_atomic_number; ++number) {
    // The dummy atom's symbol is "*", which cannot be written as an attribute name, so it gets a
    // word instead.
    std::string name = number == 0 ? std::string("DUMMY") : std::string(symbol_of(number));
    for (char& c : name) {
      // Changes ASCII letters only and ignores the locale: "Cl" becomes CL. No two element symbols
      // differ by case alone, so no member overwrites another.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    Ref member = element_object(number);
    if (!member) return -1;
    // Setting the attribute takes its own reference, so `member` may release its own at the end of
    // each pass.
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name.c_str(), member.get()) < 0) {
      return -1;
    }
  }
  return 0;
}

ModuleFunctionDef element_info_function = {
    "element_info", TARVEX_FASTCALL(element_info),
    "element_info(element)\n--\n\nReturn the periodic-table metadata of an element, the dummy "
    "``*`` included; every atomic number from 0 to 118 is supported. The record holds the "
    "canonical symbol, the period, the outer electron count, the complete ordered list of "
    "allowed valences, the Rb0 bond radius in angstroms and the atomic weight. Zeros of the "
    "table and the unrestricted valence -1 are returned as they stand. The symbol and the "
    "valence list come from immutable shared table data; the query has no options and no "
    "errors and changes no molecule."};

}  // namespace tarvex::py

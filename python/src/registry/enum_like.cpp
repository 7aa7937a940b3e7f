/*
 * Builds a family of enum-like Python classes from a table of declarations, with one shared object
 * per declared member. all_classes turns the declarations into descriptions, type cells and empty
 * member cells on first use; creating a type then fills those cells through its class attributes.
 * Lookups by position, flag or selector text end in enum_member_object, which returns the shared
 * object and makes it if needed. In the other direction, enum_like_value takes members,
 * enum_like_argument also takes texts, and enum_like_converted adds the Python error for a bad
 * argument.
 */
#include "python/src/registry/enum_like.hpp"

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::py {
namespace {

// One member's process-wide cell: state 0 empty, 2 filled. A filled cell
// holds its object for the life of the process.
struct MemberCell {
  // Set to 2 with release order after object is written, so a thread that reads 2 with acquire
  // order also sees the finished object.
  std::atomic<int> state{0};
  PyObject* object = nullptr;
  // Held while the member is created. Waiting for it with the interpreter lock held could deadlock
  // against the creating thread.
  std::mutex lock;
};

// The description is given a pointer to the characters of doc, so an entry must not be moved or
// edited once built. The member cells sit in a heap array because a mutex and an atomic can be
// neither copied nor moved.
struct EnumLikeClass {
  const EnumLikeDeclaration* declaration = nullptr;
  std::string doc;
  std::vector<ClassAttribute> attributes;
  std::unique_ptr<ClassDescription> description;
  std::unique_ptr<ClassTypeCell> cell;
  std::unique_ptr<MemberCell[]> members;
};

// Declared ahead to break a cycle: the slot functions below look up their class, and the class
// table is built from those slot functions.
EnumLikeClass& class_of(EnumLike kind);

std::uint16_t stored_value(PyObject* self) { return instance_value<std::uint16_t>(self); }

// Null means that the value names no member, which can happen for instances made from a raw number
// by new_enum_like_instance. If members share a value, the first declared one is found.
const EnumLikeMember* member_with_value(const EnumLikeDeclaration& declaration,
                                        std::uint16_t value) {
  for (const EnumLikeMember& member : declaration.members) {
    if (member.value == value) return &member;
  }
  return nullptr;
}

// Prints the member's name, not its selector text. A value without a member still gets a readable
// form: 99 would print as the class name followed by ".99".
PyObject* enum_repr(EnumLike kind, PyObject* self) {
  const EnumLikeDeclaration& declaration = *class_of(kind).declaration;
  const std::uint16_t value = stored_value(self);
  const EnumLikeMember* member = member_with_value(declaration, value);
  std::string text(declaration.class_name);
  text += '.';
  if (member != nullptr) {
    text += member->name;
  } else {
    text += std::to_string(value);
  }
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// A 16-bit unsigned value always fits a C long, so no range check is needed.
PyObject* enum_int(PyObject* self) { return PyLong_FromLong(stored_value(self)); }

// Equal to members of the same class by value and to anything with an index
// conversion that fits in 64 bits; everything else is left to Python.
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  // Ordering is not offered; for < and the like, NotImplemented lets Python raise its usual
  // TypeError.
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  const long long mine = stored_value(self);
  long long theirs = 0;
  // Same-class members must be tested first, because the slots here provide int() but no index
  // conversion. A member of another enum-like class therefore takes neither branch, and equal
  // numbers in two classes do not make their members equal.
  if (PyObject_TypeCheck(other, Py_TYPE(self))) {
    theirs = stored_value(other);
  } else if (PyIndex_Check(other)) {
    Ref index = Ref::steal(PyNumber_Index(other));
    int overflow = 0;
    // -1 is both a real value and the error return, so the check below also asks whether an error
    // is set. Comparing with 2**70 overflows and comparing with -1 does not.
    theirs = index ? PyLong_AsLongLongAndOverflow(index.get(), &overflow) : -1;
    if (!index || overflow != 0 || (theirs == -1 && PyErr_Occurred())) {
      // A comparison must not fail because the other operand's index conversion did, so the error
      // is dropped and Python falls back to its default answer.
      PyErr_Clear();
      Py_RETURN_NOTIMPLEMENTED;
    }
  } else {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool equal = mine == theirs;
  return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// Python hands a slot function just the instance, whose stored number does not tell its class. The
// class index is therefore compiled in, one function per class.
template <std::size_t I>
PyObject* repr_slot(PyObject* self) {
  return enum_repr(static_cast<EnumLike>(I), self);
}

// A member pickles by name, as an attribute of its class, which pickles by
// reference ("tarvex.<class>"): it unpickles as the shared member, in this
// process or another. A value that names no member has no such form.
PyObject* enum_reduce(EnumLike kind, PyObject* self) {
  const EnumLikeDeclaration& declaration = *class_of(kind).declaration;
  const EnumLikeMember* member = member_with_value(declaration, stored_value(self));
  if (member == nullptr) {
    const std::string class_name(declaration.class_name);
    PyErr_Format(PyExc_TypeError, "cannot pickle %s value %d: it names no member",
                 class_name.c_str(), static_cast<int>(stored_value(self)));
    return nullptr;
  }
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!builtins) return nullptr;
  Ref getattr = get_attribute(builtins.get(), "getattr");
  if (!getattr) return nullptr;
  // The result is (getattr, (class, name)), which the unpickler calls as getattr(class, name).
  // That reads the class attribute and so yields the shared member; rebuilding from the number
  // would create a second object.
  return Py_BuildValue("(O(Os#))", getattr.get(), reinterpret_cast<PyObject*>(Py_TYPE(self)),
                       member->name.data(), static_cast<Py_ssize_t>(member->name.size()));
}

template <std::size_t I>
PyObject* reduce_method(PyObject* self, PyObject*) {
  return enum_reduce(static_cast<EnumLike>(I), self);
}

// Every class has its own table because the entry points to its own reduce_method. The table is
// static since Python keeps pointers into it for as long as the type exists.
template <std::size_t I>
PyMethodDef* methods_of() {
  static PyMethodDef methods[] = {
      {"__reduce__", TARVEX_NOARGS(reduce_method<I>),
       "__reduce__($self)\n--\n\nReturn the member's pickle form: its name."},
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

// Expands to one function pointer per class index, so that an ordinary loop can pick a template
// instantiation by number.
template <std::size_t... I>
std::array<PyMethodDef* (*)(), sizeof...(I)> method_table(std::index_sequence<I...>) {
  return {&methods_of<I>...};
}

// Classes that compare by value are made unhashable explicitly, so their members cannot be dict
// keys or set elements. The other classes define neither comparison nor hash and keep the identity
// behaviour of object.
template <std::size_t I>
PyType_Slot* slots_of(bool compares_by_value) {
  static PyType_Slot with_equality[] = {
      {Py_tp_repr, TARVEX_SLOT(repr_slot<I>)},
      {Py_nb_int, TARVEX_SLOT(enum_int)},
      {Py_tp_richcompare, TARVEX_SLOT(enum_richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
      {0, nullptr},
  };
  static PyType_Slot identity_only[] = {
      {Py_tp_repr, TARVEX_SLOT(repr_slot<I>)},
      {Py_nb_int, TARVEX_SLOT(enum_int)},
      {0, nullptr},
  };
  return compares_by_value ? with_equality : identity_only;
}

template <std::size_t... I>
std::array<PyType_Slot* (*)(bool), sizeof...(I)> slot_table(std::index_sequence<I...>) {
  return {&slots_of<I>...};
}

// Class attributes carry (class, position) in one word.
constexpr std::uintptr_t attribute_argument(EnumLike kind, std::size_t position) {
  // Class index 3 and position 2 give 0x30002; shifting right by 16 returns 3 and masking with
  // 0xffff returns 2. Positions must stay below 65536 or they would spill into the class index.
  return (static_cast<std::uintptr_t>(kind) << 16) | position;
}

// Goes through the shared cell, so the class attribute and every later lookup are the same object.
Ref member_attribute(PyTypeObject*, std::uintptr_t argument) {
  return enum_member_object(static_cast<EnumLike>(argument >> 16), argument & 0xffff);
}

// Builds a list of (selector text, member) pairs in declaration order. The position packed into
// the argument is not used here.
Ref string_values_attribute(PyTypeObject*, std::uintptr_t argument) {
  const auto kind = static_cast<EnumLike>(argument >> 16);
  const EnumLikeDeclaration& declaration = *class_of(kind).declaration;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(declaration.members.size())));
  if (!list) return {};
  for (std::size_t position = 0; position < declaration.members.size(); ++position) {
    const std::string_view text = declaration.members[position].text;
    Ref key = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    if (!key) return {};
    Ref member = enum_member_object(kind, position);
    if (!member) return {};
    Ref pair = Ref::steal(PyTuple_Pack(2, key.get(), member.get()));
    if (!pair) return {};
    // PyList_SET_ITEM takes over the pair's reference. On an early return above, the list is
    // released with its remaining slots null, which Python allows.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(position), pair.release());
  }
  return list;
}

// Returns nothing because the error indicator is the result; the caller returns null right after.
// When a Python call on the way fails, the error of that call is left in place.
void raise_unknown_z_policy(PyObject* text) {
  const char* utf8 = PyUnicode_AsUTF8(text);
  if (utf8 == nullptr) return;
  Ref message = Ref::steal(PyUnicode_FromFormat(
      "unsupported z_policy '%s', expected one of: ignore, require_zero, error", utf8));
  if (!message) return;
  Ref error_class = exception_class("CoordinateInputError");
  if (!error_class) return;
  Ref error = Ref::steal(PyObject_CallOneArg(error_class.get(), message.get()));
  if (!error) return;
  Ref domain = Ref::steal(PyUnicode_FromString("coordinate_input"));
  Ref kind = Ref::steal(PyUnicode_FromString("UnknownZPolicy"));
  // The details are attached before raising, so a handler finds them on the exception. The value
  // attribute is the caller's own string, in its original spelling.
  if (!domain || !kind || PyObject_SetAttrString(error.get(), "domain", domain.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "kind", kind.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "value", text) < 0) {
    return;
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

// METH_STATIC means the first parameter carries neither class nor instance, so the class is fixed
// to CoordinateZPolicy in the body.
PyObject* coordinate_z_policy_from_name(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"value", nullptr};
  PyObject* value = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:from_name", const_cast<char**>(keywords),
                                   &value)) {
    return nullptr;
  }
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    note_argument("value");
    return nullptr;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return nullptr;
  std::string lowered(utf8, static_cast<std::size_t>(size));
  // Folds ASCII letters only, so "IGNORE" is looked up as "ignore". Bytes of multi-byte UTF-8
  // characters lie outside A to Z and pass unchanged. Declared texts must be lower case to be
  // found.
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const EnumLikeDeclaration& declaration = *class_of(EnumLike::CoordinateZPolicy).declaration;
  for (std::size_t position = 0; position < declaration.members.size(); ++position) {
    if (declaration.members[position].text == lowered) {
      return enum_member_object(EnumLike::CoordinateZPolicy, position).release();
    }
  }
  raise_unknown_z_policy(value);
  return nullptr;
}

PyMethodDef coordinate_z_policy_methods[] = {
    {"from_name", TARVEX_VARARGS(coordinate_z_policy_from_name) | METH_STATIC,
     "from_name(value)\n--\n\nParse a documented selector string; unknown strings raise an error."},
    {nullptr, nullptr, 0, nullptr},
};

// Members A and B produce "Declared values: ``A``, ``B``." after the description; the separator is
// written before each member but the first.
std::string docstring_of(const EnumLikeDeclaration& declaration) {
  std::string doc(declaration.description);
  doc += "\n\nDeclared values: ";
  bool first = true;
  for (const EnumLikeMember& member : declaration.members) {
    if (!first) doc += ", ";
    first = false;
    doc += "``";
    doc += member.name;
    doc += "``";
  }
  doc += '.';
  return doc;
}

// Member names must stay valid C strings for PyObject_SetAttrString; the
// declarations hold them as views into string literals, which are.
std::vector<EnumLikeClass>& all_classes() {
  // Built once on first use and never freed, so type cells and member objects stay reachable until
  // the process ends. The initializer must not call class_of, which would re-enter this same
  // initialization.
  static std::vector<EnumLikeClass>* classes = [] {
    static constexpr InstanceLayout layout = instance_layout<std::uint16_t, InstanceKind::immutable>();
    const auto slots = slot_table(std::make_index_sequence<kEnumLikeClassCount>{});
    const auto methods = method_table(std::make_index_sequence<kEnumLikeClassCount>{});
    // Created at full size so the entries never move: the descriptions point into strings owned by
    // them, and growing the vector would break those pointers.
    auto* built = new std::vector<EnumLikeClass>(kEnumLikeClassCount);
    const auto declarations = enum_like_declarations();
    for (std::size_t index = 0; index < kEnumLikeClassCount; ++index) {
      // The index is used both for the declaration and as the EnumLike value, so the declarations
      // must be listed in the order of that enum.
      const EnumLikeDeclaration& declaration = declarations[index];
      const auto kind = static_cast<EnumLike>(index);
      EnumLikeClass& entry = (*built)[index];
      entry.declaration = &declaration;
      entry.doc = docstring_of(declaration);
      for (std::size_t position = 0; position < declaration.members.size(); ++position) {
        entry.attributes.push_back(
            {declaration.members[position].name.data(), &member_attribute,
             attribute_argument(kind, position)});
      }
      // Comes after the member attributes. Position 0 is a filler, as the function covers all
      // members.
      entry.attributes.push_back(
          {"_enum_string_values", &string_values_attribute, attribute_argument(kind, 0)});
      // The attribute list has to be complete by now, because it is handed over here.
      ClassItems declared{methods[index](), nullptr, nullptr,
                          slots[index](declaration.compares_by_value), entry.attributes};
      ClassItems method_block{};
      // Only this class gets an extra method, the from_name parser; the others have an empty
      // block.
      if (kind == EnumLike::CoordinateZPolicy) method_block.methods = coordinate_z_policy_methods;
      entry.description = std::make_unique<ClassDescription>(ClassDescription{
          declaration.class_name.data(), "tarvex", entry.doc.c_str(), layout, false, declared,
          method_block});
      entry.cell = std::make_unique<ClassTypeCell>(*entry.description);
      entry.members = std::make_unique<MemberCell[]>(declaration.members.size());
    }
    return built;
  }();
  return *classes;
}

// Indexes without a bounds check, so kind must be a declared EnumLike value.
EnumLikeClass& class_of(EnumLike kind) { return all_classes()[static_cast<std::size_t>(kind)]; }

}  // namespace

ClassTypeCell& enum_like_cell(EnumLike kind) { return *class_of(kind).cell; }

// Creates the Python type on first use, whereas enum_like_cell merely returns the holder.
PyTypeObject* enum_like_type(EnumLike kind) { return class_of(kind).cell->get_or_create(); }

// Makes a separate object every time and accepts any number, even one that names no member. In a
// class that compares by identity the result is not equal to the shared member of the same value.
Ref new_enum_like_instance(EnumLike kind, std::uint16_t value) {
  PyTypeObject* type = class_of(kind).cell->get_or_create();
  if (type == nullptr) return {};
  return create_instance(type, value);
}

// Returns the one shared object at a declaration position, which the caller must keep within the
// member count. The first check needs no lock and serves every call after the cell is filled.
Ref enum_member_object(EnumLike kind, std::size_t position) {
  EnumLikeClass& entry = class_of(kind);
  MemberCell& cell = entry.members[position];
  if (cell.state.load(std::memory_order_acquire) == 2) return Ref::borrow(cell.object);

  // Creating the type fills every member cell, unless this thread is the one
  // placing the class attributes right now; then the cell is filled below.
  PyTypeObject* type = entry.cell->get_or_create();
  if (type == nullptr) return {};
  if (cell.state.load(std::memory_order_acquire) == 2) return Ref::borrow(cell.object);

  // Exactly one thread creates the member. A thread that has to wait does so
  // without the interpreter lock, so the creating thread can run Python code.
  std::unique_lock guard(cell.lock, std::try_to_lock);
  if (!guard.owns_lock()) {
    // The interpreter lock is given up only while waiting for the mutex and is back at the end of
    // this block, before any Python object is created.
    const InterpreterReleased released;
    guard.lock();
  }
  // Checked again under the lock, since another thread may have filled the cell while this one
  // waited.
  if (cell.state.load(std::memory_order_acquire) != 2) {
    Ref member = create_instance(type, entry.declaration->members[position].value);
    // The state stays 0 after a failure, so a later call can try again.
    if (!member) return {};
    // The cell keeps this reference for good; callers receive their own.
    cell.object = member.release();
    cell.state.store(2, std::memory_order_release);
  }
  return Ref::borrow(cell.object);
}

// Expects exactly one stage flag. The comparison is for equality, so a combination of flags
// matches only if a member is declared with that very value, and otherwise ends in SystemError.
Ref sanitize_stage_object_from_flag(std::uint16_t stage) {
  const EnumLikeDeclaration& declaration = *class_of(EnumLike::SanitizeStage).declaration;
  for (std::size_t position = 0; position < declaration.members.size(); ++position) {
    if (declaration.members[position].value == stage) {
      return enum_member_object(EnumLike::SanitizeStage, position);
    }
  }
  PyErr_Format(PyExc_SystemError, "sanitize stage 0x%x names no stage", stage);
  return {};
}

// Accepts instances of the class alone; a plain int with the same value gives nullopt.
std::optional<std::uint16_t> enum_like_value(PyObject* object, EnumLike kind) {
  if (!downcast(object, *class_of(kind).cell)) return std::nullopt;
  return stored_value(object);
}

// Tries the member first, then compares a str with the declared texts. The match is exact and
// case-sensitive, unlike from_name. A result of nullopt just means "no match", so a caller that
// needs a Python error uses enum_like_converted.
std::optional<std::uint16_t> enum_like_argument(PyObject* object, EnumLike kind) {
  if (auto value = enum_like_value(object, kind)) return value;
  if (!PyUnicode_Check(object)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) {
    // Text without a UTF-8 form cannot equal a declared text, so it counts as a miss and its error
    // is dropped.
    PyErr_Clear();
    return std::nullopt;
  }
  const std::string_view text(utf8, static_cast<std::size_t>(size));
  for (const EnumLikeMember& member : class_of(kind).declaration->members) {
    if (member.text == text) return member.value;
  }
  return std::nullopt;
}

std::optional<std::string> enum_like_quoted(PyObject* text) {
  std::string out = "\"";
  const Py_ssize_t length = PyUnicode_GetLength(text);
  if (length < 0) return std::nullopt;
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_ReadChar(text, i);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (!Py_UNICODE_ISPRINTABLE(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
      out += buffer;
      continue;
    }
    // One code point back to UTF-8 (at most four bytes).
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // For example, U+00E9 becomes c3 a9: 0xe9 >> 6 is 3 and the low six bits are 0x29.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      // For example, U+20AC becomes e2 82 ac, with 4, 6 and 6 bits in the three bytes.
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  out += '"';
  return out;
}

// Converts a member or a text and, on failure, leaves a Python error that explains it. The
// encoding test has to come first because enum_like_argument would clear that error and the text
// would be reported as an unknown selector.
std::optional<std::uint16_t> enum_like_converted(PyObject* object, EnumLike kind) {
  // A text that has no UTF-8 form (a lone surrogate) raises the encoding
  // error itself.
  if (PyUnicode_Check(object) && PyUnicode_AsUTF8AndSize(object, nullptr) == nullptr) {
    return std::nullopt;
  }
  if (auto value = enum_like_argument(object, kind)) return value;
  const EnumLikeDeclaration& declaration = *class_of(kind).declaration;
  const std::string class_name(declaration.class_name);
  // Separates the two failures: an object of the wrong type raises TypeError, a str that matches
  // no declared text raises ValueError with the list of accepted texts.
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "expected %s or str", class_name.c_str());
    return std::nullopt;
  }
  auto quoted = enum_like_quoted(object);
  if (!quoted) return std::nullopt;
  std::string message = "invalid " + class_name + " string " + *quoted + "; expected one of: ";
  bool first = true;
  for (const EnumLikeMember& member : declaration.members) {
    if (!first) message += ", ";
    message += member.text;
    first = false;
  }
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return std::nullopt;
}

}  // namespace tarvex::py

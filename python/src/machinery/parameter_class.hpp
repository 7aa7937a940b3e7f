// The one machinery behind the writable parameter classes (ValenceParams,
// SmilesParseParams, AddHsParams, ...): a class is declared as its record
// type and a table of fields, and gets from here its constructor, its field
// getters and setters, and `_configuration_replace`.
//
// Assigning a field rebuilds the whole object through its own constructor
// (the other fields read back through their attributes) and exchanges the
// records, so an assignment is validated exactly as construction is and a
// refused one changes nothing. Classes declared with `assign_directly`
// instead convert the value and store that one field under an exclusive
// borrow, reading no other field. Each of them runs inside the boundary guard
// of the method tables: a failed allocation raises MemoryError.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {

// One field of a record type R: its attribute name and docstring, the
// conversion of a Python value into the record (false with the error set)
// and its Python form.
template <class R>
struct ParameterField {
  const char* name;
  const char* doc;
  bool (*store)(PyObject* value, R& record);
  Ref (*load)(const R& record);
  // Whether a refused value is noted with the field's name; off for fields
  // whose own checks speak for themselves (an errors mode, a callable).
  bool noted = true;
};

template <class R>
struct ParameterClass {
  const char* name;  // "ValenceParams"
  const char* doc;   // the constructor's text signature, "--" and the description
  std::span<const ParameterField<R>> fields;
  std::size_t positional;          // fields that may be given by position (0: keyword-only)
  PyMethodDef* methods = nullptr;  // further methods, if any
  std::size_t required = 0;        // leading fields the constructor cannot do without
  // The repr: the class name around the record's debug form; none for the
  // interpreter's default.
  std::string (*debug_form)(const R& record) = nullptr;
  // Checks that need every field, run by the constructor after the
  // conversions (false with the Python error set).
  bool (*check)(const R& record) = nullptr;
  // For records that hold Python objects: the collector's visit of them and
  // their release (the instance dictionary is visited and cleared anyway).
  int (*visit_objects)(const R& record, visitproc visit, void* arg) = nullptr;
  void (*drop_objects)(R& record) = nullptr;
  // Store the converted field alone instead of rebuilding the object; a
  // refused value is noted with the field's name rather than "value".
  bool assign_directly = false;
  // With `assign_directly`: note a refused assigned value with "value", as
  // the rebuilding classes do, instead of the field's name.
  bool note_assigned_as_value = false;
  // When given, the docstring of a static `new` taking the constructor's
  // arguments and always building an instance of this class itself.
  const char* new_doc = nullptr;
  // Further type slots (comparison, hashing, a repr of its own), if any.
  PyType_Slot* slots = nullptr;
  // For records with members that no field reaches: copies them from the
  // former record into the rebuilt one after an assignment, so assigning a
  // field changes that field alone.
  void (*keep_members)(R& rebuilt, const R& former) = nullptr;
  // Read-only attributes beside the fields (no constructor keywords), ended
  // by an entry without a name.
  PyGetSetDef* read_only = nullptr;
};

// The record of an instance.
template <class R>
R& parameter_record(PyObject* self) {
  return instance_value<R>(self);
}

// A copy of the record of `object`, which must be an instance of `cell`: the
// type check and a shared borrow, each failure noted with `argument`.
template <class R>
std::optional<R> parameter_record_argument(PyObject* object, ClassTypeCell& cell, const char* argument) {
  if (downcast_argument(object, cell, argument) == nullptr) return std::nullopt;
  SharedBorrow borrow(object, cell.description());
  if (!borrow.ok()) {
    note_argument(argument);
    return std::nullopt;
  }
  return parameter_record<R>(object);
}

namespace parameter_detail {

int refuse_deletion();
// Everything of the setter after the conversion: the keyword dict of the
// other fields, the call of the class, the type check and the exchange.
// `exchange` swaps the two instances' records.
int rebuild_with(PyObject* self, const char* field, PyObject* python_value, ClassTypeCell& cell,
                 std::span<const char* const> other_fields, void (*exchange)(PyObject*, PyObject*));
// The shared steps of `_configuration_replace`.
PyObject* configuration_replace(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames, ClassTypeCell& cell,
                                void (*exchange)(PyObject*, PyObject*));
// The names of the fields of a class, kept for the process.
std::span<const char* const> keep_names(std::vector<const char*> names);

}  // namespace parameter_detail

// Builds the class once per process from `Spec`, a type with `using Record`
// and `static const ParameterClass<Record>& declaration()`.
template <class Spec>
class ParameterClassBinding {
 public:
  using R = typename Spec::Record;

  static ClassTypeCell& cell() {
    static ClassTypeCell cell(description());
    return cell;
  }

  // A new instance holding `record`.
  static Ref create(R record) { return create_object(cell(), std::move(record)); }

  // A copy of the record of `object`, which must be an instance: the type
  // check and a shared borrow, each failure noted with `argument`.
  static std::optional<R> read_argument(PyObject* object, const char* argument) {
    return parameter_record_argument<R>(object, cell(), argument);
  }

 private:
  static const ClassDescription& description() {
    static const ClassDescription kDescription = [] {
      const ParameterClass<R>& declaration = Spec::declaration();
      auto* getsets = new std::vector<PyGetSetDef>();
      for (const ParameterField<R>& field : declaration.fields) {
        getsets->push_back({field.name, &boundary_guard<&get_field>::call,
                            &boundary_guard<&set_field>::call, field.doc,
                            const_cast<ParameterField<R>*>(&field)});
      }
      if (declaration.read_only != nullptr) {
        for (PyGetSetDef* g = declaration.read_only; g->name != nullptr; ++g) getsets->push_back(*g);
      }
      getsets->push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
      auto* methods = new std::vector<PyMethodDef>();
      methods->push_back({"_configuration_replace",
                          TARVEX_FASTCALL(replace),
                          "_configuration_replace($self, value)\n--\n\n"});
      if (declaration.new_doc != nullptr) {
        methods->push_back({"new",
                            TARVEX_VARARGS(static_new) | METH_STATIC, declaration.new_doc});
      }
      if (declaration.methods != nullptr) {
        for (PyMethodDef* m = declaration.methods; m->ml_name != nullptr; ++m)
          methods->push_back(*m);
      }
      methods->push_back({nullptr, nullptr, 0, nullptr});
      auto* slots = new std::vector<PyType_Slot>{{Py_tp_new, TARVEX_SLOT(construct)}};
      if (declaration.debug_form != nullptr) {
        slots->push_back({Py_tp_repr, TARVEX_SLOT(representation)});
      }
      if (declaration.slots != nullptr) {
        for (PyType_Slot* slot = declaration.slots; slot->slot != 0; ++slot) slots->push_back(*slot);
      }
      if (declaration.visit_objects != nullptr) {
        slots->push_back({Py_tp_traverse, TARVEX_SLOT(traverse)});
        slots->push_back({Py_tp_clear, TARVEX_SLOT(clear)});
      }
      slots->push_back({0, nullptr});
      ClassItems declared;
      declared.getsets = getsets->data();
      declared.methods = methods->data();
      declared.slots = slots->data();
      return ClassDescription{declaration.name,
                              "tarvex",
                              declaration.doc,
                              instance_layout<R, InstanceKind::parameter>(),
                              true,
                              declared,
                              ClassItems{}};
    }();
    return kDescription;
  }

  static std::span<const char* const> field_names() {
    static const std::span<const char* const> names = [] {
      std::vector<const char*> out;
      for (const ParameterField<R>& field : Spec::declaration().fields) out.push_back(field.name);
      return parameter_detail::keep_names(std::move(out));
    }();
    return names;
  }

  static const char* constructor_name() {
    static const std::string name = std::string(Spec::declaration().name) + ".__new__";
    return name.c_str();
  }

  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    const ParameterClass<R>& declaration = Spec::declaration();
    const auto names = field_names();
    std::vector<PyObject*> given(names.size(), nullptr);
    const ArgumentNames spec{constructor_name(), names, declaration.positional,
                             declaration.required};
    if (!bind_arguments(spec, args, kwargs, given)) return nullptr;
    R record{};
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (given[i] == nullptr) continue;
      if (!declaration.fields[i].store(given[i], record)) {
        if (declaration.fields[i].noted) note_argument(names[i]);
        return nullptr;
      }
    }
    if (declaration.check != nullptr && !declaration.check(record)) return nullptr;
    return create_instance(type, std::move(record)).release();
  }

  static PyObject* static_new(PyObject*, PyObject* args, PyObject* kwargs) {
    PyTypeObject* type = cell().get_or_create();
    if (type == nullptr) return nullptr;
    return construct(type, args, kwargs);
  }

  static PyObject* get_field(PyObject* self, void* closure) {
    const auto* field = static_cast<const ParameterField<R>*>(closure);
    SharedBorrow borrow(self, cell().description());
    if (!borrow.ok()) return nullptr;
    return field->load(parameter_record<R>(self)).release();
  }

  static int set_field(PyObject* self, PyObject* value, void* closure) {
    if (value == nullptr) return parameter_detail::refuse_deletion();
    const auto* field = static_cast<const ParameterField<R>*>(closure);
    const bool direct = Spec::declaration().assign_directly;
    R converted{};
    if (!field->store(value, converted)) {
      if (field->noted) {
        note_argument(direct && !Spec::declaration().note_assigned_as_value ? field->name : "value");
      }
      return -1;
    }
    Ref python_value = field->load(converted);
    if (!python_value) return -1;
    if (direct) {
      // The canonical form of the converted value runs no caller code when
      // stored again, so nothing can change the object between the borrow
      // and the store.
      ExclusiveBorrow borrow(self, cell().description());
      if (!borrow.ok()) return -1;
      return field->store(python_value.get(), parameter_record<R>(self)) ? 0 : -1;
    }
    std::vector<const char*> others;
    for (const char* name : field_names()) {
      if (name != field->name) others.push_back(name);
    }
    return parameter_detail::rebuild_with(self, field->name, python_value.get(), cell(), others,
                                          &exchange_assigned);
  }

  static PyObject* representation(PyObject* self) {
    SharedBorrow borrow(self, cell().description());
    if (!borrow.ok()) return nullptr;
    const std::string text = std::string(Spec::declaration().name) + "(" +
                             Spec::declaration().debug_form(parameter_record<R>(self)) + ")";
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  }

  // The collector reads the record without a borrow: it runs with the
  // interpreter lock held and never while a setter exchanges records.
  static int traverse(PyObject* self, visitproc visit, void* arg) {
    if (int failed = detail::traverse_parameter_dict(self, visit, arg,
                                                     cell().description().layout.dict_offset)) {
      return failed;
    }
    return Spec::declaration().visit_objects(parameter_record<R>(self), visit, arg);
  }

  static int clear(PyObject* self) {
    detail::clear_parameter_dict(self, cell().description().layout.dict_offset);
    Spec::declaration().drop_objects(parameter_record<R>(self));
    return 0;
  }

  static void exchange(PyObject* a, PyObject* b) {
    std::swap(parameter_record<R>(a), parameter_record<R>(b));
  }

  // The exchange of an assignment: `self` takes the rebuilt record and keeps
  // its members that no field reaches.
  static void exchange_assigned(PyObject* self, PyObject* rebuilt) {
    exchange(self, rebuilt);
    if (auto keep = Spec::declaration().keep_members) {
      keep(parameter_record<R>(self), parameter_record<R>(rebuilt));
    }
  }

  static PyObject* replace(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    return parameter_detail::configuration_replace(self, args, nargs, kwnames, cell(), &exchange);
  }
};

// ---- field conversions shared by the classes ----------------------------------

// A text-replacement map: None (the empty map) or a dict, read through its own
// storage, whose keys and values are all str; kept in byte order of the keys.
// False with the error set.
bool store_text_map(PyObject* value, std::map<std::string, std::string>& map);
// A new dict in byte order of the keys.
Ref text_map_object(const std::map<std::string, std::string>& map);

template <class R, std::map<std::string, std::string> R::*Member>
bool store_text_map_member(PyObject* value, R& record) {
  return store_text_map(value, record.*Member);
}

template <class R, std::map<std::string, std::string> R::*Member>
Ref load_text_map_member(const R& record) {
  return text_map_object(record.*Member);
}

template <class R, std::map<std::string, std::string> R::*Member>
constexpr ParameterField<R> text_map_field(const char* name, const char* doc) {
  return {name, doc, &store_text_map_member<R, Member>, &load_text_map_member<R, Member>};
}

// float(value) as the interpreter converts it: a float, an int (OverflowError
// beyond the float range) or an object with __float__ or __index__.
template <class R, double R::*Member>
bool store_float(PyObject* value, R& record) {
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) return false;
  record.*Member = number;
  return true;
}

template <class R, double R::*Member>
Ref load_float(const R& record) {
  return Ref::steal(PyFloat_FromDouble(record.*Member));
}

template <class R, double R::*Member>
constexpr ParameterField<R> float_field(const char* name, const char* doc) {
  return {name, doc, &store_float<R, Member>, &load_float<R, Member>};
}

template <class R, bool R::*Member>
bool store_flag(PyObject* value, R& record) {
  auto flag = to_flag(value);
  if (!flag) return false;
  record.*Member = *flag;
  return true;
}

template <class R, bool R::*Member>
Ref load_flag(const R& record) {
  return Ref::borrow(record.*Member ? Py_True : Py_False);
}

template <class R, bool R::*Member>
constexpr ParameterField<R> flag_field(const char* name, const char* doc) {
  return {name, doc, &store_flag<R, Member>, &load_flag<R, Member>};
}

// A text: a str (subclasses too); anything else, bytes included, is a
// TypeError.
template <class R, std::string R::*Member>
bool store_text(PyObject* value, R& record) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return false;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(value, &size);
  if (text == nullptr) return false;
  (record.*Member).assign(text, static_cast<std::size_t>(size));
  return true;
}

template <class R, std::string R::*Member>
Ref load_text(const R& record) {
  return to_python(std::string_view(record.*Member));
}

template <class R, std::string R::*Member>
constexpr ParameterField<R> text_field(const char* name, const char* doc) {
  return {name, doc, &store_text<R, Member>, &load_text<R, Member>};
}

template <class R, std::uint32_t R::*Member>
bool store_u32(PyObject* value, R& record) {
  auto converted = to_u32(value);
  if (!converted) return false;
  record.*Member = *converted;
  return true;
}

template <class R, std::uint32_t R::*Member>
Ref load_u32(const R& record) {
  return Ref::steal(PyLong_FromUnsignedLong(record.*Member));
}

template <class R, std::uint32_t R::*Member>
constexpr ParameterField<R> u32_field(const char* name, const char* doc) {
  return {name, doc, &store_u32<R, Member>, &load_u32<R, Member>};
}

template <class R, std::int32_t R::*Member>
bool store_i32(PyObject* value, R& record) {
  auto converted = to_i32(value);
  if (!converted) return false;
  record.*Member = *converted;
  return true;
}

template <class R, std::int32_t R::*Member>
Ref load_i32(const R& record) {
  return Ref::steal(PyLong_FromLong(record.*Member));
}

template <class R, std::int32_t R::*Member>
constexpr ParameterField<R> i32_field(const char* name, const char* doc) {
  return {name, doc, &store_i32<R, Member>, &load_i32<R, Member>};
}

// An optional unsigned 64-bit integer (a conformer id, say): None is absent.
template <class R, std::optional<std::uint64_t> R::*Member>
bool store_optional_u64(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  const auto number = to_u64(value);
  if (!number) return false;
  record.*Member = *number;
  return true;
}

template <class R, std::optional<std::uint64_t> R::*Member>
Ref load_optional_u64(const R& record) {
  const auto& number = record.*Member;
  return number ? to_python(*number) : Ref::borrow(Py_None);
}

template <class R, std::optional<std::uint64_t> R::*Member>
constexpr ParameterField<R> optional_u64_field(const char* name, const char* doc) {
  return {name, doc, &store_optional_u64<R, Member>, &load_optional_u64<R, Member>};
}

// An optional list of unsigned 32-bit integers: None is absent, an empty
// sequence an empty list.
template <class R, std::optional<std::vector<std::uint32_t>> R::*Member>
bool store_optional_u32_list(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  auto converted = to_u32_list(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

template <class R, std::optional<std::vector<std::uint32_t>> R::*Member>
Ref load_optional_u32_list(const R& record) {
  const auto& list = record.*Member;
  return list ? u32_list_object(*list) : Ref::borrow(Py_None);
}

template <class R, std::optional<std::vector<std::uint32_t>> R::*Member>
constexpr ParameterField<R> optional_u32_list_field(const char* name, const char* doc) {
  return {name, doc, &store_optional_u32_list<R, Member>, &load_optional_u32_list<R, Member>};
}

}  // namespace tarvex::py

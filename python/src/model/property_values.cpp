// PropertyValue, MoleculeProperties, SdfPropertyList and
// property_value_to_text.
#include "python/src/model/property_values.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/values/values.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/value_lists.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

using model::PropertyValue;
using model::PropertyValueKind;

// The result can be an empty Ref when Python fails to build the str, so code that uses it further
// must test it first.
Ref text_object(const model::PropertyText& text) { return to_python(text.view()); }

Ref text_list(const std::vector<model::PropertyText>& texts) { return list_of(texts, text_object); }

// The lambda picks the 32-bit integer form of to_python, which also serves text, doubles and bools
// and so cannot be passed by its bare name.
Ref int_list(const std::vector<std::int32_t>& values) {
  return list_of(values, [](std::int32_t value) { return to_python(value); });
}

// ---- PropertyValue ----------------------------------------------------------------------

const PropertyValue& value_of(PyObject* self) { return instance_value<PropertyValue>(self); }

// Carries both the kind asked for and the kind held into the exception. The null result lets an
// accessor return this call directly.
PyObject* kind_mismatch(const PropertyValue& value, PropertyValueKind expected) {
  raise_library_error(model::PropertyValueError(expected, value.kind()));
  return nullptr;
}

// The enum's numeric value is used as the member index, so the order of PropertyValueKind in the
// library and in the Python enum-like class must agree.
PyObject* value_kind(PyObject* self, PyObject*) {
  return enum_member_object(EnumLike::PropertyValueKind,
                            static_cast<std::size_t>(value_of(self).kind()))
      .release();
}

// An as_* accessor: the value read by `Read` when the kind is `Kind`, turned
// into its Python form by `make`; PropertyValueError for any other kind.
template <PropertyValueKind Kind, auto Read, auto make>
PyObject* as_kind(PyObject* self, PyObject*) {
  const PropertyValue& value = value_of(self);
  // The if_* readers return null when another kind is held, so this one call both tests the kind
  // and fetches the value. For as_int on a Double value, if_int gives null and the error reports
  // expected Int, actual Double.
  const auto* held = (value.*Read)();
  if (held == nullptr) return kind_mismatch(value, Kind);
  // held points into the value owned by self, so it is turned into a new Python object here and
  // does not leave the function.
  return make(*held).release();
}

// to_python for one value type, named so that it can stand as `make`.
template <class T>
Ref plain(const T& value) {
  return to_python(value);
}

// These references give the template instances plain names for the method table. The three
// template arguments must agree: a kind, the reader for that kind and a maker that accepts what
// the reader points to.
constexpr auto& as_string =
    as_kind<PropertyValueKind::String, &PropertyValue::if_string, text_object>;
constexpr auto& as_int =
    as_kind<PropertyValueKind::Int, &PropertyValue::if_int, plain<std::int32_t>>;
constexpr auto& as_uint =
    as_kind<PropertyValueKind::UInt, &PropertyValue::if_uint, plain<std::uint32_t>>;
constexpr auto& as_int_vector =
    as_kind<PropertyValueKind::IntVector, &PropertyValue::if_int_vector, int_list>;
constexpr auto& as_double =
    as_kind<PropertyValueKind::Double, &PropertyValue::if_double, plain<double>>;
constexpr auto& as_bool = as_kind<PropertyValueKind::Bool, &PropertyValue::if_bool, plain<bool>>;

// The text before the "--" line in each docstring is the signature that CPython shows through
// inspect, so it must follow the method's real parameters. The all-null row ends the table and has
// to stay last.
PyMethodDef kValueMethods[] = {
    {"kind", TARVEX_NOARGS(value_kind),
     "kind($self)\n--\n\nReturn the PropertyValueKind discriminant; it determines the valid as_* "
     "accessor."},
    {"as_string", TARVEX_NOARGS(as_string),
     "as_string($self)\n--\n\nReturn the string value; a different PropertyValueKind raises "
     "PropertyValueError."},
    {"as_int", TARVEX_NOARGS(as_int),
     "as_int($self)\n--\n\nReturn the signed integer value; a different PropertyValueKind raises "
     "PropertyValueError."},
    {"as_uint", TARVEX_NOARGS(as_uint),
     "as_uint($self)\n--\n\nReturn the unsigned integer value; a different PropertyValueKind "
     "raises PropertyValueError."},
    {"as_int_vector", TARVEX_NOARGS(as_int_vector),
     "as_int_vector($self)\n--\n\nReturn a list of signed integer values; a different "
     "PropertyValueKind raises PropertyValueError."},
    {"as_double", TARVEX_NOARGS(as_double),
     "as_double($self)\n--\n\nReturn the floating-point value; a different PropertyValueKind "
     "raises PropertyValueError."},
    {"as_bool", TARVEX_NOARGS(as_bool),
     "as_bool($self)\n--\n\nReturn the boolean value; a different PropertyValueKind raises "
     "PropertyValueError."},
    {nullptr, nullptr, 0, nullptr},
};

// A lambda builds the description so that methods can be set by name while the other ClassItems
// fields keep their defaults. The immutable layout matches the methods, which only read the value.
const ClassDescription kPropertyValue = [] {
  ClassItems declared;
  declared.methods = kValueMethods;
  return ClassDescription{"PropertyValue",
                          "tarvex",
                          "Typed property value; as_* accessors require the corresponding value "
                          "kind and raise PropertyValueError on a mismatch.",
                          instance_layout<PropertyValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- MoleculeProperties ---------------------------------------------------------------

const model::MoleculeProperties& properties_of(PyObject* self) {
  return instance_value<model::MoleculeProperties>(self);
}

// None means that no name is stored. A name that is present but empty still comes back as an empty
// str.
PyObject* properties_name(PyObject* self, PyObject*) {
  const auto& name = properties_of(self).name;
  if (!name) Py_RETURN_NONE;
  return text_object(*name).release();
}

// Builds a fresh dict holding copies of the values on every call, so changes a caller makes to it
// do not reach the stored properties.
PyObject* properties_props(PyObject* self, PyObject*) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  // The value map is ordered by the keys' bytes.
  for (const auto& [key, value] : properties_of(self).props.values()) {
    // A Python dict keeps insertion order, so callers see the byte order of the keys: "B" comes
    // before "a", since 0x42 is less than 0x61.
    Ref name = text_object(key);
    if (!name) return nullptr;
    Ref item = property_value_object(value);
    if (!item) return nullptr;
    // PyDict_SetItem takes its own references, so name and item keep theirs and drop them at the
    // end of the pass. Calling release() here would leak both.
    if (PyDict_SetItem(dict.get(), name.get(), item.get()) < 0) return nullptr;
  }
  return dict.release();
}

// The `key` argument of a one-argument method.
std::optional<std::string_view> key_argument(const char* function, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"key"};
  PyObject* given = nullptr;
  // On failure a Python exception is pending, and the empty optional tells the calling method to
  // return null at once.
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return std::nullopt;
  }
  // The result is a view that owns no bytes, so use it within the method call, while the caller
  // still holds the argument.
  return str_argument(given, "key");
}

// An absent key is a normal answer and gives None, whereas a bad argument gives null with an
// exception set. A found value is copied into a new Python object because property_value_object
// takes it by value.
PyObject* properties_prop(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  auto key = key_argument("MoleculeProperties.prop", args, nargs, kwnames);
  if (!key) return nullptr;
  const PropertyValue* value = properties_of(self).props.get(*key);
  if (value == nullptr) Py_RETURN_NONE;
  return property_value_object(*value).release();
}

PyObject* properties_is_prop_computed(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  auto key = key_argument("MoleculeProperties.is_prop_computed", args, nargs, kwnames);
  if (!key) return nullptr;
  auto computed = properties_of(self).is_prop_computed(*key);
  // This tests whether the lookup itself failed, not its answer. A property that is not computed
  // passes this test and reaches the end as False.
  if (!computed) {
    raise_library_error(computed.error());
    return nullptr;
  }
  return to_python(*computed).release();
}

// The result has two layers. A failed lookup raises the library error, a successful one without a
// stored list gives an empty list, and otherwise the names are converted.
PyObject* properties_computed_prop_names(PyObject* self, PyObject*) {
  auto names = properties_of(self).computed_prop_names();
  if (!names) {
    raise_library_error(names.error());
    return nullptr;
  }
  if (!*names) return PyList_New(0);
  return text_list(**names).release();
}

// Returns a list of pairs instead of a dict because a field name may occur more than once: two
// fields called "ID" give two tuples, in stored order.
PyObject* properties_sdf_data_fields(PyObject* self, PyObject*) {
  const auto& fields = properties_of(self).sdf_data_fields;
  // The slots start out null and are filled one by one. If a later step fails, dropping the partly
  // filled list is fine, since list deallocation skips null slots.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(fields.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Ref name = text_object(fields[i].first);
    if (!name) return nullptr;
    Ref value = text_object(fields[i].second);
    if (!value) return nullptr;
    Ref pair = Ref::steal(PyTuple_Pack(2, name.get(), value.get()));
    if (!pair) return nullptr;
    // PyList_SET_ITEM steals the reference, hence release(). It does not free an old entry, so it
    // suits only a slot that is still empty, as here.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
  }
  return list.release();
}

// The stored lists are const and into_list consumes its input, so a copy of the vector is passed.
// The resulting Python objects do not depend on the original properties.
PyObject* properties_sdf_property_lists(PyObject* self, PyObject*) {
  return into_list(std::vector<model::SdfPropertyList>(properties_of(self).sdf_property_lists),
                   instances_of<model::SdfPropertyList>(sdf_property_list_cell()))
      .release();
}

PyMethodDef kPropertiesMethods[] = {
    {"name", TARVEX_NOARGS(properties_name), "name($self)\n--\n\nStored name of this value."},
    {"props", TARVEX_NOARGS(properties_props),
     "props($self)\n--\n\nStored typed properties; returned values do not provide mutable access "
     "to the owning molecule."},
    {"prop", TARVEX_FASTCALL(properties_prop),
     "prop($self, key)\n--\n\nReturn the typed property for the requested key, or None if "
     "absent."},
    {"is_prop_computed", TARVEX_FASTCALL(properties_is_prop_computed),
     "is_prop_computed($self, key)\n--\n\nReturns whether a property is registered as computed "
     "state."},
    {"computed_prop_names", TARVEX_NOARGS(properties_computed_prop_names),
     "computed_prop_names($self)\n--\n\nProperty names marked as computed."},
    {"sdf_data_fields", TARVEX_NOARGS(properties_sdf_data_fields),
     "sdf_data_fields($self)\n--\n\nReturn ordered SDF (name, value) string pairs, preserving "
     "duplicate names."},
    {"sdf_property_lists", TARVEX_NOARGS(properties_sdf_property_lists),
     "sdf_property_lists($self)\n--\n\nInterpreted atom/bond SDF property lists in stored order."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kMoleculeProperties = [] {
  ClassItems declared;
  declared.methods = kPropertiesMethods;
  return ClassDescription{"MoleculeProperties",
                          "tarvex",
                          "Read-only molecule name, typed properties, computed-property markers "
                          "and ordered SDF data fields.",
                          instance_layout<model::MoleculeProperties, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- SdfPropertyList ---------------------------------------------------------------------

const model::SdfPropertyList& sdf_list_of(PyObject* self) {
  return instance_value<model::SdfPropertyList>(self);
}

PyObject* list_name(PyObject* self, PyObject*) {
  return text_object(sdf_list_of(self).name).release();
}

// As with PropertyValue.kind, the numeric value of target selects the member, so the two enum
// orders must match.
PyObject* list_target(PyObject* self, PyObject*) {
  return enum_member_object(EnumLike::SdfPropertyListTarget,
                            static_cast<std::size_t>(sdf_list_of(self).target))
      .release();
}

// Works on a copy so that the values can be moved into their Python objects. Missing entries keep
// their place as None: a stored 1, nothing, 3 gives three items with None in the middle, so
// positions still line up with atoms or bonds.
PyObject* list_values(PyObject* self, PyObject*) {
  return into_optional_list(std::vector<std::optional<PropertyValue>>(sdf_list_of(self).values),
                            [](PropertyValue&& value) { return property_value_object(std::move(value)); })
      .release();
}

PyMethodDef kListMethods[] = {
    {"name", TARVEX_NOARGS(list_name), "name($self)\n--\n\nStored name of this value."},
    {"target", TARVEX_NOARGS(list_target),
     "target($self)\n--\n\nTarget identifier of this template attachment or SDF property list."},
    {"values", TARVEX_NOARGS(list_values),
     "values($self)\n--\n\nReturn typed values in target atom/bond order; None denotes an "
     "explicit missing value."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kSdfPropertyList = [] {
  ClassItems declared;
  declared.methods = kListMethods;
  return ClassDescription{"SdfPropertyList",
                          "tarvex",
                          "Interpreted SDF atom/bond property list. Entries follow target graph "
                          "order; None marks an explicit missing value.",
                          instance_layout<model::SdfPropertyList, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- conversion of Python values ---------------------------------------------------------

bool fail_value(PyObject* type, const char* message) {
  // The exception has to be set before note_argument, which adds the argument name to the pending
  // exception. The function returns false in all cases, and its callers return their own empty
  // result.
  PyErr_SetString(type, message);
  note_argument("value");
  return false;
}

// Signed 32-bit is tried first and unsigned 32-bit second, so the kind depends on the number: 5
// and -5 become Int, 2147483648 becomes UInt, and both 4294967296 and -2147483649 raise
// OverflowError.
std::optional<PropertyValue> integer_value(PyObject* value) {
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
  // -1 is both a legal value and the error result, so only a pending exception tells them apart. A
  // number too large for long long also yields -1, but sets overflow without raising.
  if (number == -1 && PyErr_Occurred()) {
    note_argument("value");
    return std::nullopt;
  }
  // The overflow test must come with the range test. Without it 2**70, reported as -1 with
  // overflow set, would be stored as the integer -1.
  if (overflow == 0 && number >= std::numeric_limits<std::int32_t>::min() &&
      number <= std::numeric_limits<std::int32_t>::max()) {
    return PropertyValue::int32(static_cast<std::int32_t>(number));
  }
  // The test against zero rejects numbers below the signed range, such as -3000000000, which would
  // otherwise pass the upper bound and wrap in the cast.
  if (overflow == 0 && number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()) {
    return PropertyValue::uint32(static_cast<std::uint32_t>(number));
  }
  fail_value(PyExc_OverflowError, "atom property integer must fit i32 or u32");
  return std::nullopt;
}

std::optional<model::PropertyText> utf8_text(PyObject* text) {
  Py_ssize_t size = 0;
  const char* bytes = PyUnicode_AsUTF8AndSize(text, &size);
  // Python has already set the exception, for instance for a lone surrogate that UTF-8 cannot
  // encode. The argument name is not added here, so callers do that.
  if (bytes == nullptr) return std::nullopt;
  // The explicit size keeps text with embedded null characters whole, where a plain C string would
  // stop at the first one.
  return model::PropertyText(std::string_view(bytes, static_cast<std::size_t>(size)));
}

// Decides between a text list and an integer list by looking at the items. An empty list leaves
// all_text true, so [] is stored as an empty StringVector and not as an IntVector.
std::optional<PropertyValue> list_value(PyObject* value) {
  bool all_text = true;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
    if (!PyUnicode_Check(PyList_GET_ITEM(value, i))) {
      all_text = false;
      break;
    }
  }
  if (all_text) {
    std::vector<model::PropertyText> texts;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
      auto text = utf8_text(PyList_GET_ITEM(value, i));
      if (!text) {
        note_argument("value");
        return std::nullopt;
      }
      texts.push_back(std::move(*text));
    }
    return PropertyValue::string_vector(std::move(texts));
  }
  // All types are checked before any number is converted, so [2**40, "a"] raises TypeError and not
  // OverflowError. bool is a subclass of int and is refused explicitly, which makes [1, True] a
  // TypeError too.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
    PyObject* item = PyList_GET_ITEM(value, i);
    if (!PyLong_Check(item) || PyBool_Check(item)) {
      fail_value(PyExc_TypeError, "atom property lists must contain only strings or only i32 integers");
      return std::nullopt;
    }
  }
  std::vector<std::int32_t> numbers;
  numbers.reserve(static_cast<std::size_t>(PyList_GET_SIZE(value)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
    // Integers beyond 64 bits fail here with Python's own OverflowError. Those that fit 64 bits
    // but not 32 are caught by the range test below.
    const long long number = PyLong_AsLongLong(PyList_GET_ITEM(value, i));
    if (number == -1 && PyErr_Occurred()) {
      note_argument("value");
      return std::nullopt;
    }
    // Lists have no unsigned fallback: 3000000000 is accepted as a single value but raises
    // OverflowError inside a list.
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
      fail_value(PyExc_OverflowError, "out of range integral type conversion attempted");
      return std::nullopt;
    }
    numbers.push_back(static_cast<std::int32_t>(number));
  }
  return PropertyValue::int_vector(std::move(numbers));
}

// ---- property_value_to_text ---------------------------------------------------------------

PyObject* property_value_to_text(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* given = nullptr;
  if (!bind_arguments({"property_value_to_text", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  // This type check must come before value_of, which reads the object's storage as a PropertyValue
  // without testing the type itself.
  if (downcast_argument(given, property_value_cell(), "value") == nullptr) return nullptr;
  const std::string text = core::format_property_value(value_of(given));
  return to_python(std::string_view(text)).release();
}

}  // namespace

// The local static makes one cell on the first call and returns that same cell afterwards, so
// object creation, type checks and registration all refer to one Python type.
ClassTypeCell& property_value_cell() {
  static ClassTypeCell cell(kPropertyValue);
  return cell;
}

ClassTypeCell& molecule_properties_cell() {
  static ClassTypeCell cell(kMoleculeProperties);
  return cell;
}

ClassTypeCell& sdf_property_list_cell() {
  static ClassTypeCell cell(kSdfPropertyList);
  return cell;
}

// The value is taken by copy and then moved into the new object. Pass an rvalue to avoid the copy;
// an lvalue stays untouched.
Ref property_value_object(model::PropertyValue value) {
  return create_object(property_value_cell(), std::move(value));
}

Ref molecule_properties_object(model::MoleculeProperties properties) {
  return create_object(molecule_properties_cell(), std::move(properties));
}

// Gives the native Python value, such as an int or a list, where property_value_object would give
// a PropertyValue wrapper. The if_* pointers are dereferenced without a null test because each
// case has already fixed the kind, so a case and its reader must stay paired.
Ref plain_property_value(const model::PropertyValue& value) {
  switch (value.kind()) {
    case PropertyValueKind::String:
      return text_object(*value.if_string());
    case PropertyValueKind::Int:
      return to_python(*value.if_int());
    case PropertyValueKind::UInt:
      return to_python(*value.if_uint());
    case PropertyValueKind::IntVector:
      return int_list(*value.if_int_vector());
    case PropertyValueKind::StringVector:
      return text_list(*value.if_string_vector());
    case PropertyValueKind::Double:
      return to_python(*value.if_double());
    case PropertyValueKind::Bool:
      return to_python(*value.if_bool());
  }
  // Reached only for a kind that has no case above. A newly added kind would come out as None
  // until it gets its own case.
  return Ref::borrow(Py_None);
}

// Picks the stored kind from the Python type. An empty result means that a Python exception is
// already set and names the argument "value".
std::optional<model::PropertyValue> extract_property_value(PyObject* value) {
  // bool has to be tested before int, because True also passes PyLong_Check and would be stored as
  // the integer 1.
  if (Py_IS_TYPE(value, &PyBool_Type)) return PropertyValue::boolean(value == Py_True);
  if (PyLong_Check(value)) return integer_value(value);
  if (PyFloat_Check(value)) return PropertyValue::float64(PyFloat_AS_DOUBLE(value));
  if (PyUnicode_Check(value)) {
    auto text = utf8_text(value);
    if (!text) {
      note_argument("value");
      return std::nullopt;
    }
    return PropertyValue::string(std::move(*text));
  }
  // Only list and its subclasses are accepted as sequences, so a tuple falls through to the
  // TypeError below.
  if (PyList_Check(value)) return list_value(value);
  fail_value(PyExc_TypeError,
             "atom property value must be bool, int, float, str, list[int] or list[str]");
  return std::nullopt;
}

// Converts to an unsigned 64-bit index and, on failure, adds the argument name to the error. It
// does not compare the index with any container size, so that remains the caller's task.
std::optional<std::uint64_t> index_argument(PyObject* value, const char* argument) {
  auto index = to_u64(value);
  if (!index) note_argument(argument);
  return index;
}


// The returned pointer refers to storage inside the Python object, so it is valid only while the
// caller keeps a reference to value. Null means the type check failed and an exception is set.
const model::MoleculeProperties* molecule_properties_argument(PyObject* value,
                                                              const char* argument) {
  if (downcast_argument(value, molecule_properties_cell(), argument) == nullptr) return nullptr;
  return &properties_of(value);
}

ModuleFunctionDef property_value_to_text_function = {
    "property_value_to_text", TARVEX_FASTCALL(property_value_to_text),
    "property_value_to_text(value)\n--\n\nReturn the property's lexical text as a Python string "
    "without changing its stored value or type."};

}  // namespace tarvex::py

// The few ways the binding layer talks to Python objects: attributes, dict
// items, calls by name, text decoding, enum members of the module's own enum
// classes, and objects imported lazily from other packages. Every helper
// returns Python's own exception unchanged (null Ref / -1 with it set); absent
// optional values always appear as None.
#pragma once

#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/ref.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvex::py {

// Python values of library values. A str or int that cannot be created for a
// fixed name ends the process; these return null only for text that is not
// valid UTF-8.
Ref to_python(std::string_view text);
// A str of text known to hold only ASCII bytes: copied as it stands, without
// the UTF-8 decoder's second pass over it.
Ref ascii_to_python(std::string_view text);
Ref to_python(bool value);
Ref to_python(double value);
Ref to_python(std::int64_t value);
Ref to_python(std::uint64_t value);
inline Ref to_python(std::int32_t value) { return to_python(static_cast<std::int64_t>(value)); }
inline Ref to_python(std::uint32_t value) { return to_python(static_cast<std::uint64_t>(value)); }
inline Ref to_python(std::int8_t value) { return to_python(static_cast<std::int64_t>(value)); }
inline Ref to_python(const char* text) { return to_python(std::string_view(text)); }
Ref to_python(const std::filesystem::path& path);  // a pathlib.Path
template <class T>
Ref to_python(const std::optional<T>& value) {
  return value ? to_python(*value) : Ref::borrow(Py_None);
}
// A new list of the Python values of `values`, in order.
template <class T>
Ref list_object(std::span<const T> values) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item = to_python(values[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Runs `action` with the interpreter lock released and returns its result;
// the lock is taken back however `action` ends. `action` must touch no
// Python object.
template <class Action>
auto without_interpreter_lock(Action&& action) {
  const InterpreterReleased released;
  return action();
}

// A new str for a fixed name; null with the Python error set on failure.
Ref name_string(std::string_view name);

Ref get_attribute(PyObject* object, std::string_view name);
int set_attribute(PyObject* object, std::string_view name, PyObject* value);
template <class T>
int set_attribute_value(PyObject* object, std::string_view name, const T& value) {
  Ref converted = to_python(value);
  if (!converted) return -1;
  return set_attribute(object, name, converted.get());
}

int set_item(PyObject* dict, std::string_view key, PyObject* value);
template <class T>
int set_item_value(PyObject* dict, std::string_view key, const T& value) {
  Ref converted = to_python(value);
  if (!converted) return -1;
  return set_item(dict, key, converted.get());
}

// object.<method>(arguments...), no keywords.
Ref call_method(PyObject* object, std::string_view method, std::initializer_list<PyObject*> arguments);

// callable(name, object, **keywords); keywords may be null.
Ref call_with_keywords(PyObject* callable, std::string_view name, PyObject* object,
                       PyObject* keywords);

// Imports the module `tarvex` and calls its attribute class_name with one
// argument, so accessors return members of the enum classes the module holds
// at that moment.
Ref call_module_attribute_with_int(std::string_view class_name, std::int64_t value);
Ref call_module_attribute_with_str(std::string_view class_name, std::string_view value);

// Library bytes to owned text through bytes.decode("utf-8", "strict"): bytes
// that are not UTF-8 raise Python's UnicodeDecodeError.
std::optional<std::string> decode_utf8_via_python(std::string_view bytes);

// The shortest decimal that reads back as the same double, never with an
// exponent and without a trailing ".0" ("NaN", "inf" and "-inf" otherwise):
// the number form of the binding's reprs.
std::string plain_decimal(double value);

// The text of the current exception, "<type name>: <str(exception)>", which is
// taken out of the interpreter and released.
std::string take_exception_text();

// Whether the current exception stops the program rather than reports a
// failure: one that is no `Exception`, such as the KeyboardInterrupt of a
// Ctrl-C handled while Python code ran inside the call (an import, a
// method of another package) or the SystemExit of a program's own handler.
// Such an exception goes on as itself, never reworded as the call's error.
bool exception_stops_program();

// obj.<method>() for the Orvane conversion; a failure becomes ValueError
// "from_orvane failed calling <method>: <exception text>" (an exception that
// stops the program goes on as itself).
Ref call_orvane_method(PyObject* object, const char* method);

// An attribute of another package, imported once per process on first use
// (pathlib.Path, random.Random, ...). Waiting threads release the interpreter
// lock. With must_be_class, anything but a class is a type mismatch.
class LazyImport {
 public:
  constexpr LazyImport(const char* module, const char* attribute, bool must_be_class) noexcept
      : module_(module), attribute_(attribute), must_be_class_(must_be_class) {}
  // Borrowed; null with the Python error set. A failure is retried next time.
  PyObject* get();

 private:
  const char* module_;
  const char* attribute_;
  bool must_be_class_;
  std::atomic<PyObject*> object_{nullptr};
  std::mutex lock_;
};

// The next record at or after position whose name equals name exactly
// (records without payload skipped by the caller's predicate); position moves
// past it. Null at the end.
template <class Record, class Name>
const Record* find_record_by_name(std::span<const Record> records, std::size_t& position,
                                  std::string_view name, Name name_of) {
  for (; position < records.size(); ++position) {
    if (name_of(records[position]) == name) return &records[position++];
  }
  return nullptr;
}

}  // namespace tarvex::py

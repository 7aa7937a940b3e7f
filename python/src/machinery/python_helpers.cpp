/*
 * Wraps CPython C API calls so that new references land in a Ref and a failed step returns early
 * with Python's error still pending. Attribute, item and method helpers first turn the name into a
 * str through name_string, then use the object protocol. Calls into `tarvex` look the class up by
 * name and pass it one converted argument. Exceptions can be flattened to text, which
 * call_orvane_method uses to reword failures. Callers need to hold the interpreter lock; only
 * LazyImport::get gives it up, while it waits for another thread.
 */
#include "python/src/machinery/python_helpers.hpp"

#include "python/src/machinery/module_support.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace tarvex::py {
namespace {

LazyImport path_class("pathlib", "Path", true);

}  // namespace

Ref name_string(std::string_view name) {
  return Ref::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
}

Ref to_python(std::string_view text) {
  return Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
}
Ref ascii_to_python(std::string_view text) {
  // The maximum character 127 selects the one-byte ASCII layout that the memcpy below fills
  // directly. A byte above 127 would leave a str that breaks its own declared range, since nothing
  // here checks the input.
  PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
  if (made == nullptr) return {};
  std::memcpy(PyUnicode_1BYTE_DATA(made), text.data(), text.size());
  return Ref::steal(made);
}
Ref to_python(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
Ref to_python(double value) { return Ref::steal(PyFloat_FromDouble(value)); }
Ref to_python(std::int64_t value) { return Ref::steal(PyLong_FromLongLong(value)); }
Ref to_python(std::uint64_t value) { return Ref::steal(PyLong_FromUnsignedLongLong(value)); }

Ref to_python(const std::filesystem::path& path) {
  PyObject* path_type = path_class.get();
  if (path_type == nullptr) return {};
  // Decodes with the filesystem encoding and its error handler rather than strict UTF-8, so a file
  // name with undecodable bytes can still become a str.
  Ref text = Ref::steal(PyUnicode_DecodeFSDefault(path.c_str()));
  if (!text) return {};
  return Ref::steal(PyObject_CallOneArg(path_type, text.get()));
}

Ref get_attribute(PyObject* object, std::string_view name) {
  Ref key = name_string(name);
  if (!key) return {};
  return Ref::steal(PyObject_GetAttr(object, key.get()));
}

int set_attribute(PyObject* object, std::string_view name, PyObject* value) {
  Ref key = name_string(name);
  if (!key) return -1;
  return PyObject_SetAttr(object, key.get(), value);
}

int set_item(PyObject* dict, std::string_view key, PyObject* value) {
  Ref name = name_string(key);
  if (!name) return -1;
  return PyDict_SetItem(dict, name.get(), value);
}

Ref call_method(PyObject* object, std::string_view method,
                std::initializer_list<PyObject*> arguments) {
  Ref name = name_string(method);
  if (!name) return {};
  std::vector<PyObject*> stack;
  stack.reserve(arguments.size() + 1);
  // The vectorcall convention for methods wants the receiver in slot 0 and counts it among the
  // arguments: two arguments give a size of 3. The offset flag lets the callee overwrite that slot
  // temporarily, which this private array allows.
  stack.push_back(object);
  stack.insert(stack.end(), arguments.begin(), arguments.end());
  return Ref::steal(PyObject_VectorcallMethod(
      name.get(), stack.data(), stack.size() | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Ref call_with_keywords(PyObject* callable, std::string_view name, PyObject* object,
                       PyObject* keywords) {
  Ref first = name_string(name);
  if (!first) return {};
  Ref arguments = Ref::steal(PyTuple_Pack(2, first.get(), object));
  if (!arguments) return {};
  return Ref::steal(PyObject_Call(callable, arguments.get(), keywords));
}

namespace {

Ref module_attribute(std::string_view class_name) {
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  if (!module) return {};
  return get_attribute(module.get(), class_name);
}

}  // namespace

Ref call_module_attribute_with_int(std::string_view class_name, std::int64_t value) {
  Ref callable = module_attribute(class_name);
  if (!callable) return {};
  Ref argument = to_python(value);
  if (!argument) return {};
  return Ref::steal(PyObject_CallOneArg(callable.get(), argument.get()));
}

Ref call_module_attribute_with_str(std::string_view class_name, std::string_view value) {
  Ref callable = module_attribute(class_name);
  if (!callable) return {};
  Ref argument = to_python(value);
  if (!argument) return {};
  return Ref::steal(PyObject_CallOneArg(callable.get(), argument.get()));
}

std::optional<std::string> decode_utf8_via_python(std::string_view bytes) {
  Ref raw = Ref::steal(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  if (!raw) return std::nullopt;
  Ref encoding = name_string("utf-8");
  Ref errors = name_string("strict");
  if (!encoding || !errors) return std::nullopt;
  Ref text = call_method(raw.get(), "decode", {encoding.get(), errors.get()});
  if (!text) return std::nullopt;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (utf8 == nullptr) return std::nullopt;
  // The UTF-8 buffer belongs to `text`, so it is copied before that Ref goes. Using the explicit
  // size keeps embedded null bytes.
  return std::string(utf8, static_cast<std::size_t>(size));
}

std::string take_exception_text() {
  // Taking the exception out first leaves no error pending while str() runs, which may execute
  // Python code. ValueError("bad") gives "ValueError: bad".
  Ref error = Ref::steal(PyErr_GetRaisedException());
  if (!error) return "<no exception>";
  std::string text;
  Ref type_name = Ref::steal(PyType_GetQualName(Py_TYPE(error.get())));
  const char* name = type_name ? PyUnicode_AsUTF8(type_name.get()) : nullptr;
  text = name != nullptr ? name : "<unknown>";
  Ref message = Ref::steal(PyObject_Str(error.get()));
  const char* utf8 = message ? PyUnicode_AsUTF8(message.get()) : nullptr;
  if (utf8 == nullptr) {
    // Drops the error raised by the failed conversion, so it doesn't leak into the caller's next
    // Python call.
    PyErr_Clear();
    text += ": <exception str() failed>";
  } else {
    text += ": ";
    text += utf8;
  }
  return text;
}

bool exception_stops_program() {
  // The null test must come first, because PyErr_ExceptionMatches may only be called with an
  // exception set.
  return PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_Exception);
}

Ref call_orvane_method(PyObject* object, const char* method) {
  Ref result = call_method(object, method, {});
  if (result || exception_stops_program()) return result;
  const std::string text = take_exception_text();
  PyErr_Format(PyExc_ValueError, "from_orvane failed calling %s: %s", method, text.c_str());
  return {};
}

PyObject* LazyImport::get() {
  if (PyObject* ready = object_.load(std::memory_order_acquire)) return ready;
  // A thread that finds the mutex taken releases the interpreter lock before blocking. The owner
  // needs that lock to finish its import, so waiting while holding it would deadlock both.
  std::unique_lock guard(lock_, std::try_to_lock);
  if (!guard.owns_lock()) {
    const InterpreterReleased released;
    guard.lock();
  }
  // Another thread may have stored the object during the wait; checking again avoids a second
  // import.
  if (PyObject* ready = object_.load(std::memory_order_acquire)) return ready;
  Ref module = Ref::steal(PyImport_ImportModule(module_));
  if (!module) return nullptr;
  Ref attribute = get_attribute(module.get(), attribute_);
  if (!attribute) return nullptr;
  if (must_be_class_ && !PyType_Check(attribute.get())) {
    raise_type_mismatch(attribute.get(), "type");
    return nullptr;
  }
  PyObject* kept = attribute.release();  // held for the life of the process
  // Stored only after every check has passed, so a failure leaves the pointer null. The release
  // order pairs with the acquire loads above.
  object_.store(kept, std::memory_order_release);
  return kept;
}

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // 400 bytes hold every finite double in fixed notation.
  std::array<char, 400> buffer{};
  // Fixed format without a precision yields the shortest round-trip digits: 2.0 gives "2", 0.1
  // gives "0.1" and 1e21 gives 1 followed by 21 zeros. No terminator is written, so `written.ptr`
  // marks the end.
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return std::string(buffer.data(), written.ptr);
}

}  // namespace tarvex::py

/*
 * Binding sorts a call's arguments into one slot per parameter name, and the converters then turn
 * single slots into C++ values. Both binding forms follow the same order: clear the slots, check
 * the positional count, fill by position, place keywords, then look for missing required names.
 * Slots hold borrowed references, so they are usable only while the caller keeps the arguments
 * alive. A failure at any stage leaves a Python error set, and later stages do not run.
 */
#include "python/src/machinery/call_arguments.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// The result is always false, so binders can return the call directly. With required 1, positional
// 3 and four arguments given, the text reads "takes from 1 to 3 positional arguments but 4 were
// given". When required equals or exceeds positional, as with required keyword-only parameters,
// there is no range to print.
bool too_many_positional(const ArgumentNames& spec, Py_ssize_t given) {
  const char* verb = given == 1 ? "was" : "were";
  if (spec.required < spec.positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes from %zu to %zu positional arguments but %zd %s given",
                 spec.function, spec.required, spec.positional, given, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu positional arguments but %zd %s given",
                 spec.function, spec.positional, given, verb);
  }
  return false;
}

// Places one keyword argument; false with the error set.
bool place_keyword(const ArgumentNames& spec, PyObject* name, PyObject* value,
                   std::span<PyObject*> out) {
  for (std::size_t i = 0; i < spec.names.size(); ++i) {
    if (PyUnicode_CompareWithASCIIString(name, spec.names[i]) != 0) continue;
    // A filled slot means the name was already bound by position or by an earlier keyword, as in
    // f(1, a=2) where a comes first. This test relies on the binders clearing every slot
    // beforehand.
    if (out[i] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", spec.function,
                   spec.names[i]);
      return false;
    }
    out[i] = value;
    return true;
  }
  PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", spec.function,
               name);
  return false;
}

// The missing names of one kind, as Python lists them: 'a', 'a' and 'b',
// 'a', 'b', and 'c'.
bool report_missing(const ArgumentNames& spec, const std::vector<const char*>& missing,
                    const char* kind) {
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // Two names are joined by " and " alone; with three, the second is preceded by ", " and the
    // last by ", and ".
    if (i > 0) names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
    names += std::string("'") + missing[i] + "'";
  }
  PyErr_Format(PyExc_TypeError, "%s() missing %zu required %s argument%s: %s", spec.function,
               missing.size(), kind, missing.size() == 1 ? "" : "s", names.c_str());
  return false;
}

// The names of the missing required arguments, positional ones first.
[[gnu::cold]] bool report_missing_required(const ArgumentNames& spec, std::span<PyObject*> out) {
  // Required names at or past the positional count can only be given by keyword, so they are
  // collected apart. If both kinds are missing, only the positional ones are reported.
  std::vector<const char*> positional;
  std::vector<const char*> keyword;
  for (std::size_t i = 0; i < spec.required; ++i) {
    if (out[i] == nullptr) (i < spec.positional ? positional : keyword).push_back(spec.names[i]);
  }
  if (!positional.empty()) return report_missing(spec, positional, "positional");
  if (!keyword.empty()) return report_missing(spec, keyword, "keyword");
  return true;
}

// The usual path is a plain scan without allocation; the name lists are built only once a gap is
// found. The slots must number at least spec.required.
bool check_required(const ArgumentNames& spec, std::span<PyObject*> out) {
  for (std::size_t i = 0; i < spec.required; ++i) {
    if (out[i] == nullptr) return report_missing_required(spec, out);
  }
  return true;
}

// Comparing the type's name recognises the scalar without importing NumPy. Both spellings are
// needed because the name differs between NumPy versions.
bool is_numpy_bool(PyObject* value) {
  const char* name = Py_TYPE(value)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

std::optional<unsigned long long> to_unsigned(PyObject* value) {
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) return std::nullopt;
  const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
  // All bits set is both the error return and the valid value 18446744073709551615, so the pending
  // error decides.
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return converted;
}

}  // namespace

bool bind_any_arguments(const ArgumentNames& spec, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, std::span<PyObject*> out) {
  // Null is what marks an argument as not given, so stale contents would look like duplicates or
  // hide missing names.
  for (PyObject*& slot : out) slot = nullptr;
  // Checking the count before the copy keeps it within the slots, provided there is one slot per
  // name and no more positional parameters than names.
  if (static_cast<std::size_t>(nargs) > spec.positional) return too_many_positional(spec, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i) out[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    // Vectorcall puts keyword values straight after the positional ones: with nargs 2, the first
    // name in kwnames belongs to args[2].
    if (!place_keyword(spec, PyTuple_GET_ITEM(kwnames, i), args[nargs + i], out)) return false;
  }
  return check_required(spec, out);
}

bool bind_arguments(const ArgumentNames& spec, PyObject* args, PyObject* kwargs,
                    std::span<PyObject*> out) {
  for (PyObject*& slot : out) slot = nullptr;
  const Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (static_cast<std::size_t>(nargs) > spec.positional) return too_many_positional(spec, nargs);
  for (Py_ssize_t i = 0; i < nargs; ++i)
    out[static_cast<std::size_t>(i)] = PyTuple_GET_ITEM(args, i);
  if (kwargs != nullptr) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
      // A dict can carry keys of other types, and the name comparison in place_keyword requires a
      // str.
      if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", spec.function);
        return false;
      }
      if (!place_keyword(spec, key, value, out)) return false;
    }
  }
  return check_required(spec, out);
}

std::optional<bool> to_flag(PyObject* value) {
  if (PyBool_Check(value)) return value == Py_True;
  if (is_numpy_bool(value)) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return std::nullopt;
    return truth != 0;
  }
  raise_type_mismatch(value, "bool");
  return std::nullopt;
}

std::optional<std::uint32_t> to_u32(PyObject* value) {
  auto converted = to_unsigned(value);
  if (!converted) return std::nullopt;
  // 4294967295 passes and 4294967296 is refused here; 2 to the power 64 has already failed in
  // to_unsigned with the interpreter's own message.
  if (*converted > std::numeric_limits<std::uint32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*converted);
}

std::optional<std::uint64_t> to_u64(PyObject* value) {
  auto converted = to_unsigned(value);
  if (!converted) return std::nullopt;
  return static_cast<std::uint64_t>(*converted);
}

std::optional<std::int32_t> to_i32(PyObject* value) {
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) return std::nullopt;
  int overflow = 0;
  const long long converted = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (converted == -1 && PyErr_Occurred()) return std::nullopt;
  // A value beyond 64 bits comes back as -1 with the overflow flag set but no exception, so it
  // passes the check above and must be caught here. That gives 2147483648 and 2 to the power 70
  // the same message.
  if (overflow != 0 || converted < std::numeric_limits<std::int32_t>::min() ||
      converted > std::numeric_limits<std::int32_t>::max()) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return std::nullopt;
  }
  return static_cast<std::int32_t>(converted);
}

namespace {

template <class T, class Convert>
std::optional<std::vector<T>> integer_list(PyObject* value, Convert convert) {
  // A str is itself a sequence, so it has to be turned away before the general check or it would
  // be read character by character.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return std::nullopt;
  }
  const std::optional<Py_ssize_t> length = storable_length(value, sizeof(T));
  if (!length) return std::nullopt;
  std::vector<T> values;
  // A sequence may claim any length; only a modest reservation is trusted.
  values.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(*length, 4096)));
  // The length is read once, before item access can run Python code. A sequence that shrinks
  // meanwhile normally fails with its own IndexError, and items added later are ignored.
  for (Py_ssize_t i = 0; i < *length; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return std::nullopt;
    auto converted = convert(item.get());
    if (!converted) return std::nullopt;
    values.push_back(*converted);
  }
  return values;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> to_u32_list(PyObject* value) {
  return integer_list<std::uint32_t>(value, [](PyObject* item) { return to_u32(item); });
}

std::optional<std::vector<std::uint64_t>> to_u64_list(PyObject* value) {
  return integer_list<std::uint64_t>(value, [](PyObject* item) { return to_u64(item); });
}

// Unlike the other converters, this one names the argument itself, on both failure paths, after
// the error has been raised.
std::optional<std::string_view> str_argument(PyObject* value, const char* argument) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    note_argument(argument);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) {
    note_argument(argument);
    return std::nullopt;
  }
  return std::string_view(utf8, static_cast<std::size_t>(size));
}

std::optional<TextView> text_view(PyObject* value) {
  TextView view;
  PyObject* text = value;
  if (!PyUnicode_Check(value)) {
    if (!PyBytes_Check(value)) {
      PyErr_SetString(PyExc_TypeError, "expected str or UTF-8 bytes");
      return std::nullopt;
    }
    // The decoded str is stored in the view because the text points into its buffer; moving the
    // view moves the reference, not the str, so the text stays valid.
    view.decoded = Ref::steal(PyObject_CallMethod(value, "decode", "ss", "utf-8", "strict"));
    if (!view.decoded) return std::nullopt;
    text = view.decoded.get();
    // A bytes subclass may override decode and return something else.
    if (!PyUnicode_Check(text)) {
      raise_type_mismatch(text, "str");
      return std::nullopt;
    }
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (utf8 == nullptr) return std::nullopt;
  view.text = std::string_view(utf8, static_cast<std::size_t>(size));
  return view;
}

std::optional<std::string> to_text(PyObject* value) {
  auto view = text_view(value);
  if (!view) return std::nullopt;
  // The copy is made while the view still holds any decoded str, so the result outlives both.
  return std::string(view->text);
}

namespace {

}  // namespace

Ref u64_list_object(std::span<const std::uint64_t> values) { return list_object(values); }

Ref u32_list_object(std::span<const std::uint32_t> values) { return list_object(values); }

}  // namespace tarvex::py

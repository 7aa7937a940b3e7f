/*
 * Each parser here maps the accepted spellings of one argument to a single value, or returns
 * nothing with a Python error set, so a caller can pass the failure on unchanged. Text is matched
 * whole against a lowered copy, without trimming. The interpreter lock must be held, since
 * failures are raised in the interpreter.
 */
#include "python/src/machinery/argument_rules.hpp"

namespace tarvex::py {
namespace {

// Only the bytes A to Z change, so multi-byte UTF-8 passes through intact and the locale plays no
// part: "V3K" gives "v3k".
std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

std::optional<BatchErrorPolicy> parse_batch_errors_mode(PyObject* errors) {
  if (errors == nullptr || errors == Py_None) return BatchErrorPolicy::raise_errors;
  if (PyUnicode_Check(errors)) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(errors, &size);
    if (utf8 == nullptr) return std::nullopt;
    const std::string_view text(utf8, static_cast<std::size_t>(size));
    const std::string lowered = ascii_lower(text);
    if (lowered == "raise") return BatchErrorPolicy::raise_errors;
    if (lowered == "keep") return BatchErrorPolicy::keep;
    PyErr_Format(PyExc_ValueError, "unsupported errors mode '%s', expected one of: raise, keep",
                 utf8);
    return std::nullopt;
  }
  // True has index 1 and so selects raise_errors; a float has no index and keeps Python's
  // TypeError.
  Ref code_object = Ref::steal(PyNumber_Index(errors));
  if (!code_object) return std::nullopt;
  const long long code = PyLong_AsLongLong(code_object.get());
  // -1 is also a legitimate conversion result, so only a pending error means failure; a real -1
  // reaches the message below.
  if (code == -1 && PyErr_Occurred()) return std::nullopt;
  if (code == 1) return BatchErrorPolicy::raise_errors;
  if (code == 2) return BatchErrorPolicy::keep;
  PyErr_Format(PyExc_ValueError,
               "unsupported errors mode code %lld, expected BatchErrorMode.RAISE or KEEP", code);
  return std::nullopt;
}

std::optional<SdfFormatVersion> parse_sdf_format_version(std::optional<std::string_view> format) {
  if (!format) return SdfFormatVersion::v2000;
  const std::string lowered = ascii_lower(*format);
  if (lowered == "v2000" || lowered == "v2k") return SdfFormatVersion::v2000;
  if (lowered == "v3000" || lowered == "v3k") return SdfFormatVersion::v3000;
  // The view need not end in a NUL, which %s relies on; the lowered string does.
  PyErr_Format(PyExc_ValueError, "unsupported SDF format '%s', expected one of: v2000, v3000",
               lowered.c_str());
  return std::nullopt;
}

std::optional<std::string> check_params_options_exclusive(
    std::optional<std::string_view> params_options, std::optional<std::string_view> options) {
  if (params_options && options) {
    PyErr_SetString(PyExc_TypeError, "params and options are mutually exclusive");
    return std::nullopt;
  }
  if (params_options) return std::string(*params_options);
  if (options) return std::string(*options);
  return std::string();
}

}  // namespace tarvex::py

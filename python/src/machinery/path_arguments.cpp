/*
 * Turns Python path arguments into UTF-8 strings and expands a leading "~" in them. Type, encoding
 * and NUL checks happen in path_argument, which optional_path_argument wraps; the two expanders
 * work on the resulting text. An empty result means that a Python exception is set.
 */
#include "python/src/machinery/path_arguments.hpp"

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

#include <cstdlib>

namespace tarvex::py {

std::optional<std::string> path_argument(PyObject* value, const char* argument, PathForm form) {
  // With PathForm::str the value is taken as it is, so a pathlib.Path fails the str check below.
  // PyOS_FSPath may also return bytes, which the same check refuses.
  Ref text = form == PathForm::path_like ? Ref::steal(PyOS_FSPath(value)) : Ref::borrow(value);
  if (!text) {
    note_argument(argument);
    return std::nullopt;
  }
  if (!PyUnicode_Check(text.get())) {
    raise_type_mismatch(text.get(), "str");
    note_argument(argument);
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (utf8 == nullptr) {
    note_argument(argument);
    return std::nullopt;
  }
  std::string path(utf8, static_cast<std::size_t>(size));
  if (path.find('\0') != std::string::npos) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    note_argument(argument);
    return std::nullopt;
  }
  return path;
}

std::optional<std::optional<std::string>> optional_path_argument(PyObject* value,
                                                                 const char* argument,
                                                                 PathForm form) {
  // The outer optional reports failure and the inner one absence: this returns a filled outer
  // value around an empty inner one.
  if (value == nullptr || value == Py_None) return std::optional<std::string>();
  auto path = path_argument(value, argument, form);
  if (!path) return std::nullopt;
  return std::optional<std::string>(std::move(*path));
}

std::optional<std::filesystem::path> expand_home(std::string_view path) {
  const bool bare = path == "~";
  if (!bare && !path.starts_with("~/")) return std::filesystem::path(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    PyErr_SetString(PyExc_ValueError, "cannot expand '~': HOME is not set");
    return std::nullopt;
  }
  std::filesystem::path expanded(home);
  // Both marker characters go, because appending an absolute path such as "/a.png" would discard
  // the home directory. With HOME=/home/u, "~/a.png" becomes /home/u/a.png.
  if (!bare) expanded /= std::filesystem::path(path.substr(2));
  return expanded;
}

std::optional<std::filesystem::path> expand_user_path(std::string_view path) {
  Ref os_path = Ref::steal(PyImport_ImportModule("os.path"));
  if (!os_path) return std::nullopt;
  Ref expanduser = get_attribute(os_path.get(), "expanduser");
  if (!expanduser) return std::nullopt;
  Ref argument = to_python(path);
  if (!argument) return std::nullopt;
  Ref expanded = Ref::steal(PyObject_CallOneArg(expanduser.get(), argument.get()));
  if (!expanded) return std::nullopt;
  PyObject* bytes = nullptr;
  // Encodes the str in Python's file system encoding and refuses embedded NULs, so the bytes can
  // be read below as a C string. `owned` releases them after the path has copied the text.
  if (PyUnicode_FSConverter(expanded.get(), &bytes) == 0) return std::nullopt;
  Ref owned = Ref::steal(bytes);
  return std::filesystem::path(PyBytes_AS_STRING(owned.get()));
}

}  // namespace tarvex::py

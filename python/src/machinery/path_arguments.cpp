#include "python/src/machinery/path_arguments.hpp"

#include "python/src/machinery/python_helpers.hpp"

#include <cstdlib>

namespace tarvex::py {

std::optional<std::filesystem::path> expand_home(std::string_view path) {
  const bool bare = path == "~";
  if (!bare && !path.starts_with("~/")) return std::filesystem::path(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    PyErr_SetString(PyExc_ValueError, "cannot expand '~': HOME is not set");
    return std::nullopt;
  }
  std::filesystem::path expanded(home);
  if (!bare) expanded /= std::filesystem::path(path.substr(2));
  return expanded;
}

std::optional<std::filesystem::path> expand_user_path(const std::filesystem::path& path) {
  Ref os_path = Ref::steal(PyImport_ImportModule("os.path"));
  if (!os_path) return std::nullopt;
  Ref expanduser = get_attribute(os_path.get(), "expanduser");
  if (!expanduser) return std::nullopt;
  Ref argument = to_python(path);
  if (!argument) return std::nullopt;
  Ref expanded = Ref::steal(PyObject_CallOneArg(expanduser.get(), argument.get()));
  if (!expanded) return std::nullopt;
  PyObject* bytes = nullptr;
  if (PyUnicode_FSConverter(expanded.get(), &bytes) == 0) return std::nullopt;
  Ref owned = Ref::steal(bytes);
  return std::filesystem::path(PyBytes_AS_STRING(owned.get()));
}

}  // namespace tarvex::py

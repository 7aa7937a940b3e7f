// File paths from Python: the one conversion of every path argument, and
// the expansions of a leading home-directory marker before the library
// opens them.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::py {

// What a path argument may be: a str (subclasses too), or any object whose
// os.fspath is a str.
enum class PathForm : std::uint8_t { str, path_like };

// A path argument as the UTF-8 text the file system is given. A path with
// an embedded NUL byte names no file here: the system would stop reading
// it at the NUL and open a file of the shorter name, so it is refused with
// ValueError "embedded null byte", as Python's own open() refuses it,
// before anything touches the file system. A value of another type is the
// conversion's TypeError ("'<type>' object is not an instance of 'str'"),
// os.fspath's own for an object it refuses. Every failure carries the note
// naming `argument`.
std::optional<std::string> path_argument(PyObject* value, const char* argument, PathForm form);

// As `path_argument`, with None (or an argument not given) as no path.
std::optional<std::optional<std::string>> optional_path_argument(PyObject* value,
                                                                 const char* argument,
                                                                 PathForm form);

// The image writers' own expansion: exactly "~", or "~/" followed by a
// remainder, becomes $HOME (joined with the remainder); every other path is
// used unchanged. Nothing with ValueError "cannot expand '~': HOME is not
// set" when a marker form meets an unset HOME.
std::optional<std::filesystem::path> expand_home(std::string_view path);

// Python's own os.path.expanduser applied to the path's UTF-8 text (the
// structure readers and writers). It is handed the text as a str, not as a
// pathlib.Path, which would drop a trailing separator ("out.cif/" naming a
// folder would become the file out.cif) and turn "" into ".". Nothing with
// Python's exception set.
std::optional<std::filesystem::path> expand_user_path(std::string_view path);

}  // namespace tarvex::py

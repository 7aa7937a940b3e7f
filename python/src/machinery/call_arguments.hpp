// Binding a call's arguments to their names, and the value conversions the
// molecule, SMILES and parameter classes share. Every function returns false
// (or nothing) with the Python error set; conversions add no note, the caller
// names the argument through note_argument.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// The parameters of one callable: its name as messages print it
// ("Molecule.with_assigned_valence_with_params"), the parameter names in
// order, how many of them may be given by position and how many (from the
// first) are required.
struct ArgumentNames {
  const char* function;
  std::span<const char* const> names;
  std::size_t positional;
  std::size_t required;
};

// Vectorcall form. `out` receives one borrowed object per name, null for an
// argument not given. bind_any_arguments binds any call; bind_arguments
// takes a call with every parameter given by position inline.
bool bind_any_arguments(const ArgumentNames& spec, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, std::span<PyObject*> out);
inline bool bind_arguments(const ArgumentNames& spec, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, std::span<PyObject*> out) {
  // Each slot filled by position: nothing is missing or to be placed.
  if (kwnames == nullptr && static_cast<std::size_t>(nargs) == out.size() &&
      out.size() <= spec.positional) {
    std::copy_n(args, out.size(), out.begin());
    return true;
  }
  return bind_any_arguments(spec, args, nargs, kwnames, out);
}

// Tuple and dict form, for constructors.
bool bind_arguments(const ArgumentNames& spec, PyObject* args, PyObject* kwargs,
                    std::span<PyObject*> out);

// A Python bool or a NumPy boolean scalar; anything else (0 and 1 included)
// is TypeError "'<type>' object is not an instance of 'bool'".
std::optional<bool> to_flag(PyObject* value);

// Integers through __index__: a negative value or one beyond the width is
// OverflowError ("out of range integral type conversion attempted" when it
// fits 64 bits).
std::optional<std::uint32_t> to_u32(PyObject* value);
std::optional<std::uint64_t> to_u64(PyObject* value);
// A signed 32-bit integer through __index__; outside the range is
// OverflowError "out of range integral type conversion attempted".
std::optional<std::int32_t> to_i32(PyObject* value);

// Any sequence but a str ("Can't extract `str` to `Vec`"), each item to_u64.
std::optional<std::vector<std::uint64_t>> to_u64_list(PyObject* value);
// The same, each item to_u32.
std::optional<std::vector<std::uint32_t>> to_u32_list(PyObject* value);

// A str, or bytes decoded as strict UTF-8 through bytes.decode; anything else
// is TypeError "expected str or UTF-8 bytes". A str without a UTF-8 form (a
// lone surrogate) raises the interpreter's UnicodeEncodeError.
std::optional<std::string> to_text(PyObject* value);

// The UTF-8 bytes `to_text` reads, with its errors, seen in place instead of
// copied: a str's own bytes, or those of the str a bytes value decodes to,
// which the view holds. Valid while the view and, for a str, the value live.
struct TextView {
  Ref decoded;  // the str decoded from bytes; null for a str value
  std::string_view text;
};
std::optional<TextView> text_view(PyObject* value);

// A str argument's UTF-8 bytes (subclasses of str accepted); TypeError
// "'<type>' object is not an instance of 'str'" noted with the argument's name
// otherwise. The view lives as long as the str.
std::optional<std::string_view> str_argument(PyObject* value, const char* argument);

// New lists of ints.
Ref u64_list_object(std::span<const std::uint64_t> values);
Ref u32_list_object(std::span<const std::uint32_t> values);

}  // namespace tarvex::py

// What the MMFF and UFF parameter classes share: the closing words of their
// docstrings, the documentation of their common fields, and the two field
// forms of their own (a signed conformer id and an iteration limit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/parameter_class.hpp"

namespace tarvex::py {

inline constexpr const char* kForceFieldParamsClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

inline constexpr const char* kForceFieldConformerIdDoc =
    "Stored 3D conformer identifier used by this operation; not its position in the conformer "
    "list.";
inline constexpr const char* kForceFieldInterfragmentDoc =
    "Whether force-field interactions between disconnected fragments are omitted.";
inline constexpr const char* kForceFieldMaxIterationsDoc =
    "Maximum iterations allowed by the optimizer or embedding algorithm.";
inline constexpr const char* kForceFieldNumThreadsDoc =
    "Requested worker count; interpretation of zero follows the corresponding operation.";

// The MMFF variant an argument names: exactly "MMFF94" or "MMFF94s" (a str
// or subclass), or an MmffVariant member, as its text. Any other text is a
// ValueError listing the two, anything else a TypeError, so a misspelt
// variant never passes for MMFF94. Nothing, with the error set, on failure.
std::optional<std::string> mmff_variant_argument(PyObject* value);

// None, or an int in the signed 32-bit range; a negative id selects no
// conformer by id, as None does, so it reads back as None.
template <class R>
bool store_forcefield_conformer_id(PyObject* value, R& record) {
  if (value == Py_None) {
    record.conformer_id.reset();
    return true;
  }
  const auto number = to_i32(value);
  if (!number) return false;
  if (*number < 0) {
    record.conformer_id.reset();
  } else {
    record.conformer_id = *number;
  }
  return true;
}

template <class R>
Ref load_forcefield_conformer_id(const R& record) {
  if (!record.conformer_id) return Ref::borrow(Py_None);
  return to_python(*record.conformer_id);
}

// A signed 32-bit int handed to the minimiser as its unsigned count, so -1
// allows every iteration the count can hold.
template <class R>
bool store_forcefield_max_iterations(PyObject* value, R& record) {
  const auto number = to_i32(value);
  if (!number) return false;
  record.max_iterations = static_cast<std::uint32_t>(*number);
  return true;
}

template <class R>
Ref load_forcefield_max_iterations(const R& record) {
  return to_python(static_cast<std::int32_t>(record.max_iterations));
}

template <class R>
constexpr ParameterField<R> forcefield_conformer_id_field() {
  return {"conformer_id", kForceFieldConformerIdDoc, &store_forcefield_conformer_id<R>,
          &load_forcefield_conformer_id<R>};
}
template <class R>
constexpr ParameterField<R> forcefield_max_iterations_field() {
  return {"max_iterations", kForceFieldMaxIterationsDoc, &store_forcefield_max_iterations<R>,
          &load_forcefield_max_iterations<R>};
}
template <class R>
constexpr ParameterField<R> forcefield_interfragment_field() {
  return flag_field<R, &R::ignore_interfragment_interactions>("ignore_interfragment_interactions",
                                                              kForceFieldInterfragmentDoc);
}
template <class R>
constexpr ParameterField<R> forcefield_num_threads_field() {
  return i32_field<R, &R::num_threads>("num_threads", kForceFieldNumThreadsDoc);
}

}  // namespace tarvex::py

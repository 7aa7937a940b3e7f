// The field kinds of the fingerprint parameter classes, as ParameterField
// rows: each row reaches its member through an accessor (so nested records
// such as a call's selections are fields too), converts the Python value the
// way the constructor keyword of the same name does and reads it back as a
// new Python value.
//
//   u32_field_at, u64_field_at, i32_field_at   integers through __index__
//   float_field_at                             anything float() accepts
//   flag_field_at                              True, False or a NumPy bool
//   optional_list_field                        None (absent) or a sequence of u32
//   count_bounds_field                         None (1, 2, 4, 8) or a sequence of u32
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {

// None for an absent list.
inline Ref optional_list_object(const std::optional<std::vector<std::uint32_t>>& values) {
  if (!values) return Ref::borrow(Py_None);
  return list_object(std::span<const std::uint32_t>(*values));
}

inline std::optional<double> to_double(PyObject* value) {
  const double number = PyFloat_AsDouble(value);
  if (number == -1.0 && PyErr_Occurred()) return std::nullopt;
  return number;
}

// None: no list; anything else through to_u32_list. The outer optional is
// the failure.
inline std::optional<std::optional<std::vector<std::uint32_t>>> to_optional_u32_list(
    PyObject* value) {
  if (value == Py_None) return std::optional<std::vector<std::uint32_t>>{};
  auto list = to_u32_list(value);
  if (!list) return std::nullopt;
  return std::optional<std::vector<std::uint32_t>>(std::move(*list));
}

inline std::optional<std::vector<std::uint32_t>> to_count_bounds(PyObject* value) {
  if (value == Py_None) return std::vector<std::uint32_t>{1, 2, 4, 8};
  return to_u32_list(value);
}

namespace field_detail {

template <class R, auto Access, auto Convert>
bool store(PyObject* value, R& record) {
  auto converted = Convert(value);
  if (!converted) return false;
  Access(record) = std::move(*converted);
  return true;
}

template <class R, auto Access>
Ref load_scalar(const R& record) {
  return to_python(Access(const_cast<R&>(record)));
}

template <class R, auto Access>
Ref load_flag(const R& record) {
  return Ref::borrow(Access(const_cast<R&>(record)) ? Py_True : Py_False);
}

template <class R, auto Access>
Ref load_optional_list(const R& record) {
  return optional_list_object(Access(const_cast<R&>(record)));
}

template <class R, auto Access>
Ref load_list(const R& record) {
  return list_object(std::span<const std::uint32_t>(Access(const_cast<R&>(record))));
}

}  // namespace field_detail

// `Access` is a captureless lambda R& -> member&.
template <class R, auto Access>
constexpr ParameterField<R> u32_field_at(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_u32>,
          &field_detail::load_scalar<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> u64_field_at(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_u64>,
          &field_detail::load_scalar<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> i32_field_at(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_i32>,
          &field_detail::load_scalar<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> float_field_at(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_double>,
          &field_detail::load_scalar<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> flag_field_at(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_flag>,
          &field_detail::load_flag<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> optional_list_field(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_optional_u32_list>,
          &field_detail::load_optional_list<R, Access>};
}

template <class R, auto Access>
constexpr ParameterField<R> count_bounds_field(const char* name, const char* doc) {
  return {name, doc, &field_detail::store<R, Access, &to_count_bounds>,
          &field_detail::load_list<R, Access>};
}

// The paragraph every writable parameter class's docstring ends with.
#define TARVEX_WRITABLE_PARAMS_NOTE                                                   \
  "\n\nSet fields in the constructor or assign them afterward. Omitted values use " \
  "the\ndocumented constructor defaults; invalid assignments leave the previous "    \
  "value unchanged."

}  // namespace tarvex::py

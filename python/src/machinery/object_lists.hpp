// Python lists built from library sequences, and the walks over library
// sequences and Python iterables that feed them. A list is created at its
// final length and filled by position; when an element cannot be made, the
// list and every value not yet converted are released and the error returned,
// so no partial list reaches Python.
#pragma once

#include "python/src/machinery/class_machinery.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::py {

// One object per value, made by make_object(T&&) -> Ref (null with the Python
// error set). The values are consumed in every case.
template <class T, class MakeObject>
Ref into_list(std::vector<T> values, MakeObject make_object) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item = make_object(std::move(values[i]));
    if (!item) return {};  // the list releases the objects made so far
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// As into_list for sequences with absent elements, which become None.
template <class T, class MakeObject>
Ref into_optional_list(std::vector<std::optional<T>> values, MakeObject make_object) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item = values[i] ? make_object(std::move(*values[i])) : Ref::borrow(Py_None);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// The usual element maker: a new instance of the class around the value.
template <class T>
auto instances_of(ClassTypeCell& cell) {
  return [&cell](T&& value) { return create_object(cell, std::move(value)); };
}

// UTF-8 validation without Python, with the decoder's own messages:
// "invalid utf-8 sequence of <n> bytes from index <i>" and "incomplete utf-8
// byte sequence from index <i>".
std::expected<std::string_view, std::string> validate_utf8(std::string_view bytes);

// The (key, value) text pairs of a replacement map as a dict of str to str,
// validated without Python; invalid bytes raise ValueError with the
// validator's message. Null with the error set.
Ref validated_text_dict(const std::vector<std::pair<std::string, std::string>>& entries);

// The (key bytes, value bytes) pairs as a list of (str, str) tuples decoded by
// Python's strict UTF-8 codec.
Ref decoded_text_pairs(const std::vector<std::pair<std::string, std::string>>& entries);

// Collects the items of an iterable that must all be instances of the class
// (new references). Null with the error set: the iterator's own exception, or
// the type mismatch for the first item of another class.
std::optional<std::vector<Ref>> collect_instances(PyObject* iterable, ClassTypeCell& cell);

}  // namespace tarvex::py

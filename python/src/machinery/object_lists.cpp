/*
 * Checks and converts text pairs for Python, and gathers the items of a Python iterable after
 * checking their class. The two text routes differ in who judges the bytes: validated_text_dict
 * runs validate_utf8 over them before making any string, while decoded_text_pairs leaves them to
 * Python's codec. The containers are held by Ref or vector until complete, so an early return
 * releases what was made so far.
 */
#include "python/src/machinery/object_lists.hpp"

#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {

std::expected<std::string_view, std::string> validate_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  // Both messages read i by reference, so they name the start of the faulty sequence and not the
  // byte that broke it.
  auto invalid = [&](std::size_t length) {
    return std::unexpected("invalid utf-8 sequence of " + std::to_string(length) +
                           " bytes from index " + std::to_string(i));
  };
  auto incomplete = [&] {
    return std::unexpected("incomplete utf-8 byte sequence from index " + std::to_string(i));
  };
  auto continuation = [&](std::size_t at) { return (data[at] & 0xc0) == 0x80; };
  while (i < size) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    // The narrower ranges below keep out overlong forms (after e0 and f0), surrogates (after ed)
    // and code points above U+10FFFF (after f4). Leads c0 and c1 could only begin overlong forms
    // and are refused outright.
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
      width = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      width = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      width = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return invalid(1);
    }
    // Count the valid bytes of the sequence that are present.
    std::size_t valid = 1;
    // The second byte has its own range; the later ones need only be continuation bytes. For f0 9f
    // 98 41 the count stops at 3, one short of the width.
    if (i + 1 < size && data[i + 1] >= low && data[i + 1] <= high) {
      valid = 2;
      while (valid < width && i + valid < size && continuation(i + valid)) ++valid;
    }
    if (valid == width) {
      i += width;
      continue;
    }
    // Input that ends inside a sequence good so far is incomplete: e2 82 alone gives "incomplete"
    // from index 0. With a wrong byte after it, as in e2 82 41, the result is an invalid sequence
    // of 2 bytes.
    if (i + valid == size) return incomplete();
    return invalid(valid);
  }
  return bytes;
}

Ref validated_text_dict(const std::vector<std::pair<std::string, std::string>>& entries) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : entries) {
    for (const std::string* text : {&key, &value}) {
      if (auto checked = validate_utf8(*text); !checked) {
        PyErr_SetString(PyExc_ValueError, checked.error().c_str());
        return {};
      }
    }
    Ref py_key = to_python(std::string_view(key));
    Ref py_value = to_python(std::string_view(value));
    // PyDict_SetItem takes its own references, and a repeated key keeps the last value.
    if (!py_key || !py_value || PyDict_SetItem(dict.get(), py_key.get(), py_value.get()) < 0) {
      return {};
    }
  }
  return dict;
}

Ref decoded_text_pairs(const std::vector<std::pair<std::string, std::string>>& entries) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(entries.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto key = decode_utf8_via_python(entries[i].first);
    if (!key) return {};
    auto value = decode_utf8_via_python(entries[i].second);
    if (!value) return {};
    Ref py_key = to_python(std::string_view(*key));
    Ref py_value = to_python(std::string_view(*value));
    if (!py_key || !py_value) return {};
    Ref pair = Ref::steal(PyTuple_Pack(2, py_key.get(), py_value.get()));
    if (!pair) return {};
    // The list takes over the pair's reference, hence release(). Slots not yet reached are null,
    // which the list's destructor accepts if a later pair fails.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
  }
  return list;
}

std::optional<std::vector<Ref>> collect_instances(PyObject* iterable, ClassTypeCell& cell) {
  Ref iterator = Ref::steal(PyObject_GetIter(iterable));
  if (!iterator) return std::nullopt;
  std::vector<Ref> items;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto checked = downcast(item.get(), cell);
    if (!checked) {
      checked.error().raise();
      return std::nullopt;
    }
    // Moved only after the class check, so the vector never holds an item of another class.
    items.push_back(std::move(item));
  }
  // PyIter_Next returns null both at the end and on an exception; only the error indicator tells
  // them apart. An empty iterable thus gives an empty vector, not nullopt.
  if (PyErr_Occurred()) return std::nullopt;
  return items;
}

}  // namespace tarvex::py

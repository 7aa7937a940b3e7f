// Python lists read from library sequences that stay where they are: one
// object a value, made by `make(value)`. Unlike into_list, nothing is
// consumed, so the molecule's own rows serve without a copy.
#pragma once

#include <cstddef>
#include <iterator>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// Null with the Python error set when the list or one of its objects cannot
// be made; the objects made so far go with the list.
template <class Values, class Make>
Ref list_of(const Values& values, Make make) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(std::size(values))));
  if (!list) return {};
  Py_ssize_t position = 0;
  for (const auto& value : values) {
    Ref item = make(value);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), position++, item.release());
  }
  return list;
}

}  // namespace tarvex::py

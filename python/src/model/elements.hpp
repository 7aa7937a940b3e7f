// Element, the identity of a chemical element (atomic number 0 to 118, 0
// being the dummy atom "*"), its periodic-table record ElementInfo and the
// module function element_info.
#pragma once

#include <cstdint>
#include <optional>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& element_cell();
ClassTypeCell& element_info_cell();

// A new Element holding an atomic number from 0 to 118.
Ref element_object(std::uint8_t atomic_number);

// The atomic number of an Element argument; otherwise TypeError "'<type>'
// object is not an instance of 'Element'" noted with the argument's name.
std::optional<std::uint8_t> element_argument(PyObject* object, const char* argument);

// The registration step's class attributes of Element: DUMMY for 0 and the
// upper-cased symbol for 1 to 118 (H, HE, ... OG).
int add_element_members(PyObject* module);

extern ModuleFunctionDef element_info_function;

}  // namespace tarvex::py

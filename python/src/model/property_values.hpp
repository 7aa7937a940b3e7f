// Typed property values from Python's side: the value class PropertyValue,
// the converter of Python values into property values, the read-only
// MoleculeProperties block and its SD property lists, and the module
// function property_value_to_text. Texts reach Python through strict UTF-8
// decoding, so stored bytes that are not UTF-8 raise UnicodeDecodeError where
// they are returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"
#include "model/model.hpp"

namespace tarvex::py {

ClassTypeCell& property_value_cell();
ClassTypeCell& molecule_properties_cell();
ClassTypeCell& sdf_property_list_cell();

Ref property_value_object(model::PropertyValue value);
Ref molecule_properties_object(model::MoleculeProperties properties);

// A stored property value as the plain Python value of its kind: str, int,
// list of int, list of str, float or bool.
Ref plain_property_value(const model::PropertyValue& value);

// A Python value as a property value, by the first rule that applies: an
// exact bool is Bool; an int is Int when it fits 32 signed bits, else UInt
// when it fits 32 unsigned bits; a float is Double; a str is String; a list
// of str (or an empty list) is StringVector, a list of ints (bools excluded)
// IntVector. Everything else is TypeError; failures carry the note "while
// processing 'value'".
std::optional<model::PropertyValue> extract_property_value(PyObject* value);

// An atom or bond index argument: to_u64's conversion, noted with the
// argument's name on failure.
std::optional<std::uint64_t> index_argument(PyObject* value, const char* argument);

// The MoleculeProperties value of an argument of that class (noted on
// failure); borrowed from the object.
const model::MoleculeProperties* molecule_properties_argument(PyObject* value,
                                                              const char* argument);

extern ModuleFunctionDef property_value_to_text_function;

}  // namespace tarvex::py

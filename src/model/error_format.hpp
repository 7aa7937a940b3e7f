// How the model's value types print inside error messages, debug forms and
// field lists. The error machinery finds these functions next to the types;
// only the .cpp files that define error types include this header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "model/element.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// Ids show as bare numbers in messages and travel as numbers.
constexpr std::uint64_t error_id_value(AtomId id) { return id.value; }
constexpr std::uint64_t error_id_value(BondId id) { return id.value; }
constexpr std::uint64_t error_id_value(SubstanceGroupId id) { return id.value; }

// "AtomId(5)", "BondId(2)", "SubstanceGroupId(3)".
void write_error_debug(std::string& out, AtomId id);
void write_error_debug(std::string& out, BondId id);
void write_error_debug(std::string& out, SubstanceGroupId id);

// A property text shows inside a message as the text itself (control bytes
// and bytes outside UTF-8 as "\xNN"), in debug forms as its byte list, and
// travels as its text.
void write_error_display(std::string& out, const PropertyText& text);
void write_error_debug(std::string& out, const PropertyText& text);
ErrorFieldValue error_field_value(const PropertyText& text);

// An element shows its symbol and travels as its atomic number.
void write_error_debug(std::string& out, const Element& element);
void write_error_display(std::string& out, const Element& element);
ErrorFieldValue error_field_value(const Element& element);

// A bond's endpoint pair: "(AtomId(a), AtomId(b))", travelling as [a, b].
void write_error_debug(std::string& out, const std::pair<AtomId, AtomId>& endpoints);
ErrorFieldValue error_field_value(const std::pair<AtomId, AtomId>& endpoints);

}  // namespace tarvex::model

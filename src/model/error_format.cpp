/*
 * Supplies the debug, display and field-value forms of the model's value types for error output.
 * Ids, property texts and endpoint pairs delegate their debug forms to `debug_string`, while an
 * element prints its symbol in both written forms. The writers append to `out` and leave what is
 * already there in place.
 */
#include "model/error_format.hpp"

#include <vector>

#include "base/utf8.hpp"

namespace tarvex::model {

void write_error_debug(std::string& out, AtomId id) { out += debug_string(id); }
void write_error_debug(std::string& out, BondId id) { out += debug_string(id); }
void write_error_debug(std::string& out, SubstanceGroupId id) { out += debug_string(id); }

void write_error_display(std::string& out, const PropertyText& text) {
  append_readable_text(out, text.view());
}
void write_error_debug(std::string& out, const PropertyText& text) { out += debug_string(text); }
ErrorFieldValue error_field_value(const PropertyText& text) { return text.str(); }

void write_error_debug(std::string& out, const Element& element) { out += element.symbol(); }
void write_error_display(std::string& out, const Element& element) { out += element.symbol(); }
ErrorFieldValue error_field_value(const Element& element) {
  // Chlorine prints as "Cl" but travels as the number 17.
  return static_cast<std::uint64_t>(element.atomic_number());
}

void write_error_debug(std::string& out, const std::pair<AtomId, AtomId>& endpoints) {
  out += debug_string(endpoints.first, endpoints.second);
}
ErrorFieldValue error_field_value(const std::pair<AtomId, AtomId>& endpoints) {
  // Order is kept: endpoints 3 and 7 travel as [3, 7].
  return std::vector<std::uint64_t>{endpoints.first.value, endpoints.second.value};
}

}  // namespace tarvex::model

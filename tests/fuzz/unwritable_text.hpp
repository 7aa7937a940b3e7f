// The writer's refusal of a text that no molblock or SD record carries so
// that it reads back as written (`UnwritableText`), as the targets that
// write what they read accept it: only from a molecule that holds such a
// text (a reader gives back a title or a value ending in a carriage return
// from a line that ends in several). Every text the writer refuses has a
// line feed, a carriage return or "$$$$" in it, or is an empty data field
// name, so a refusal of a molecule without one is the writer's fault.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/values/property_string.hpp"
#include "fuzz_support.hpp"
#include "ops/molecule.hpp"

namespace tarvex::fuzz {

inline bool may_be_unwritable(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find("$$$$") != std::string_view::npos;
}

inline bool holds_unwritable_text(const ops::Molecule& molecule) {
  const model::MoleculeProperties& properties = molecule.properties();
  if (properties.name && may_be_unwritable(properties.name->view())) return true;
  const auto text_of = [](const model::PropertyStore& store, std::string_view key) {
    const model::PropertyValue* value = store.get(key);
    return value != nullptr && may_be_unwritable(core::format_property_value(*value));
  };
  for (const std::string_view key : {"_MolFileInfo", "_MolFileInfoLine", "_MolFileComments"}) {
    if (text_of(properties.props, key)) return true;
  }
  for (const model::Atom& atom : molecule.topology().atoms) {
    for (const std::string_view key : {"molFileAlias", "molFileValue", "_MolFile_PXA"}) {
      if (text_of(atom.body.props, key)) return true;
    }
  }
  for (const auto& [name, value] : properties.sdf_data_fields) {
    if (name.view().empty() || may_be_unwritable(name.view()) || may_be_unwritable(value.view())) {
      return true;
    }
  }
  return false;
}

// Whether two molecules hold the same title, header comment and, with
// `fields`, data fields: what a block or record written from one and read
// back as the other keeps.
inline bool same_texts(const ops::Molecule& a, const ops::Molecule& b, bool fields) {
  const model::MoleculeProperties& pa = a.properties();
  const model::MoleculeProperties& pb = b.properties();
  const auto name = [](const model::MoleculeProperties& p) {
    return p.name ? p.name->view() : std::string_view();
  };
  const auto comment = [](const model::MoleculeProperties& p) {
    const model::PropertyValue* value = p.props.get("_MolFileComments");
    return value != nullptr ? core::format_property_value(*value) : std::string();
  };
  return name(pa) == name(pb) && comment(pa) == comment(pb) &&
         (!fields || pa.sdf_data_fields == pb.sdf_data_fields);
}

// True when `written` holds the text; false when it is the writer's
// refusal of a text of `molecule` that cannot be written (an invariant
// failure when the molecule holds none), or another refusal in `accepted`
// (as `require_ok_unless`).
template <class Expected>
bool written_unless_unwritable(const Expected& written, const ops::Molecule& molecule,
                               std::initializer_list<std::string_view> accepted,
                               std::string_view what) {
  if (written) return true;
  if (written.error().variant_name() == "UnwritableText") {
    require(holds_unwritable_text(molecule), "only a text that cannot be written is refused",
            written.error().message());
    return false;
  }
  return require_ok_unless(written, accepted, what);
}

}  // namespace tarvex::fuzz

/*
 * Answers which properties are listed as computed, carries SD property lists through an edit, and
 * converts CIP descriptors to and from their codes. The two computed-property queries read the
 * same stored entry and treat its absence as a normal result, not an error. Both CIP conversions
 * use one table, so they are inverses of each other for the twelve descriptors.
 */
#include "model/molecule_properties.hpp"

#include <algorithm>
#include <array>

namespace tarvex::model {

std::expected<bool, PropertyValueError> MoleculeProperties::is_prop_computed(
    std::string_view key) const {
  const PropertyValue* list = props.get(computed_props_key);
  if (list == nullptr) return false;
  const auto* names = list->if_string_vector();
  if (names == nullptr) {
    return std::unexpected(PropertyValueError(PropertyValueKind::StringVector, list->kind()));
  }
  return std::ranges::any_of(*names, [&](const PropertyText& name) { return name == key; });
}

std::expected<std::optional<std::vector<PropertyText>>, PropertyValueError>
MoleculeProperties::computed_prop_names() const {
  const PropertyValue* list = props.get(computed_props_key);
  if (list == nullptr) return std::optional<std::vector<PropertyText>>();
  // Leaves the conversion and its errors to property_as_string_list, whereas is_prop_computed
  // tests for a StringVector directly.
  auto names = property_as_string_list(*list);
  if (!names) return std::unexpected(names.error());
  return std::optional<std::vector<PropertyText>>(std::move(*names));
}

void remap_sdf_property_lists(MoleculeProperties& properties,
                              std::span<const std::optional<std::uint64_t>> atom_map,
                              std::span<const std::optional<std::uint64_t>> bond_map) {
  for (SdfPropertyList& list : properties.sdf_property_lists) {
    const auto map = list.target == SdfPropertyListTarget::Atom ? atom_map : bond_map;
    std::vector<std::optional<PropertyValue>> values;
    values.reserve(map.size());
    for (const std::optional<std::uint64_t>& old_row : map) {
      // A new row, or an old row past the end of a short list, becomes an absent value. For values
      // [a, b, c] the map {2, none, 0} gives [c, absent, a].
      if (old_row && *old_row < list.values.size()) {
        // Copied rather than moved, because several new rows may name the same old row.
        values.push_back(list.values[static_cast<std::size_t>(*old_row)]);
      } else {
        values.emplace_back();
      }
    }
    list.values = std::move(values);
  }
}

namespace {
// The order must match the CipDescriptor enumerators, since positions are cast to and from them.
constexpr std::array<std::string_view, 12> cip_codes = {"R", "S", "r", "s", "E", "Z",
                                                        "e", "z", "M", "P", "m", "p"};
}  // namespace

std::string_view name(CipDescriptor descriptor) {
  const auto index = static_cast<std::size_t>(descriptor);
  return index < cip_codes.size() ? cip_codes[index] : std::string_view("<invalid>");
}

std::expected<CipDescriptor, CipDescriptorError> parse_cip_code(std::string_view text) {
  // The match is exact and case matters: "R" is position 0 and "r" is position 2.
  auto found = std::ranges::find(cip_codes, text);
  if (found == cip_codes.end()) {
    return std::unexpected(CipDescriptorError{CipDescriptorError::UnrecognizedText{text}});
  }
  return static_cast<CipDescriptor>(found - cip_codes.begin());
}

}  // namespace tarvex::model

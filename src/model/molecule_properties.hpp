// Molecule-level properties: the title, SD data fields, interpreted SD
// property lists and the molecule's property store; and the reading of stored
// CIP codes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/errors.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

enum class SdfPropertyListTarget : std::uint8_t { Atom = 0, Bond = 1 };

// One interpreted atom or bond property list of an SD record: one optional
// value per atom row (Atom) or bond row (Bond), in row order.
struct SdfPropertyList {
  SdfPropertyListTarget target = SdfPropertyListTarget::Atom;
  PropertyText name;
  std::vector<std::optional<PropertyValue>> values;
  friend bool operator==(const SdfPropertyList&, const SdfPropertyList&) = default;
};

struct MoleculeProperties {
  // The molecule's title.
  std::optional<PropertyText> name;
  // Key and value texts in file order; keys may repeat.
  std::vector<std::pair<PropertyText, PropertyText>> sdf_data_fields;
  std::vector<SdfPropertyList> sdf_property_lists;
  PropertyStore props;

  [[nodiscard]] const PropertyValue* prop(std::string_view key) const { return props.get(key); }
  // Whether the key is named in the "__computedProps" list.
  [[nodiscard]] std::expected<bool, PropertyValueError> is_prop_computed(
      std::string_view key) const;
  // The "__computedProps" list, or nothing when the entry is absent.
  [[nodiscard]] std::expected<std::optional<std::vector<PropertyText>>, PropertyValueError>
  computed_prop_names() const;

  friend bool operator==(const MoleculeProperties&, const MoleculeProperties&) = default;
};

// Carries the SD property lists through an edit. The maps give, for every row
// of the edited molecule, the old row it came from or nothing for a new row.
// Each rebuilt list has one entry per map entry: a copy of the old entry when
// the map names an old row inside the list that holds a value, else absent.
void remap_sdf_property_lists(MoleculeProperties& properties,
                              std::span<const std::optional<std::uint64_t>> atom_map,
                              std::span<const std::optional<std::uint64_t>> bond_map);

// The twelve CIP descriptors, numbered in this order.
enum class CipDescriptor : std::uint8_t { R = 0, S, r, s, E, Z, e, z, M, P, m, p };

std::string_view name(CipDescriptor descriptor);

// Why a stored "_CIPCode" value names no descriptor: a value that is not a
// String, or a text that is not one of the twelve one-letter codes.
struct CipDescriptorError {
  struct WrongKind {
    PropertyValueKind kind;
    friend bool operator==(const WrongKind&, const WrongKind&) = default;
  };
  struct UnrecognizedText {
    PropertyText text;
    friend bool operator==(const UnrecognizedText&, const UnrecognizedText&) = default;
  };
  std::variant<WrongKind, UnrecognizedText> reason;
  friend bool operator==(const CipDescriptorError&, const CipDescriptorError&) = default;
};

// Reads the text of a "_CIPCode" property.
std::expected<CipDescriptor, CipDescriptorError> parse_cip_code(std::string_view text);

}  // namespace tarvex::model

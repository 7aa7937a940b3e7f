// Property values and property stores.
//
// Every atom row, bond row and query-atom row, and the molecule itself,
// carries named, typed values. A store keeps them in byte order of their keys
// for lookups and remembers the order in which keys were first inserted for
// iteration. The entry "__computedProps" lists the keys of a store that were
// computed rather than supplied, so that a new perception run can clear them.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "model/errors.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// The key of the computed-property list.
inline constexpr std::string_view computed_props_key = "__computedProps";

// A tagged value whose tag is its PropertyValueKind; the alternatives are in
// kind order. A value owns its payload.
class PropertyValue {
 public:
  using Payload = std::variant<PropertyText, std::int32_t, std::uint32_t, std::vector<std::int32_t>,
                               std::vector<PropertyText>, double, bool>;

  PropertyValue() = default;  // an empty String
  explicit PropertyValue(Payload payload) : payload_(std::move(payload)) {}

  static PropertyValue string(PropertyText text) { return PropertyValue(Payload(std::move(text))); }
  static PropertyValue int32(std::int32_t value) { return PropertyValue(Payload(value)); }
  static PropertyValue uint32(std::uint32_t value) { return PropertyValue(Payload(value)); }
  static PropertyValue int_vector(std::vector<std::int32_t> values) {
    return PropertyValue(Payload(std::move(values)));
  }
  static PropertyValue string_vector(std::vector<PropertyText> values) {
    return PropertyValue(Payload(std::move(values)));
  }
  static PropertyValue float64(double value) { return PropertyValue(Payload(value)); }
  static PropertyValue boolean(bool value) { return PropertyValue(Payload(value)); }

  [[nodiscard]] PropertyValueKind kind() const {
    return static_cast<PropertyValueKind>(payload_.index());
  }
  [[nodiscard]] const Payload& payload() const { return payload_; }

  // The payload when the value has that kind, else null.
  [[nodiscard]] const PropertyText* if_string() const { return std::get_if<0>(&payload_); }
  [[nodiscard]] const std::int32_t* if_int() const { return std::get_if<1>(&payload_); }
  [[nodiscard]] const std::uint32_t* if_uint() const { return std::get_if<2>(&payload_); }
  [[nodiscard]] const std::vector<std::int32_t>* if_int_vector() const {
    return std::get_if<3>(&payload_);
  }
  [[nodiscard]] const std::vector<PropertyText>* if_string_vector() const {
    return std::get_if<4>(&payload_);
  }
  [[nodiscard]] const double* if_double() const { return std::get_if<5>(&payload_); }
  [[nodiscard]] const bool* if_bool() const { return std::get_if<6>(&payload_); }

  // Same kind and same payload; doubles compare by bit pattern.
  friend bool operator==(const PropertyValue& a, const PropertyValue& b);

 private:
  Payload payload_;
};

// Equality of two values: same kind, then the same bytes, numbers or elements;
// a Double compares by its 64-bit pattern (NaN equals the same NaN, 0.0 is not
// -0.0).
bool property_value_eq(const PropertyValue& a, const PropertyValue& b);

// A String value holding a copy of the text.
PropertyValue property_value_from_str(std::string_view text);

// A copy of the texts of a StringVector; any other kind is a
// PropertyValueError expecting StringVector.
std::expected<std::vector<PropertyText>, PropertyValueError> property_as_string_list(
    const PropertyValue& value);

// An ordered map from text to text: the properties of conformers and records.
using PropertyTextMap = std::map<PropertyText, PropertyText, std::less<>>;

struct PropertyEntry {
  const PropertyText& key;
  const PropertyValue& value;
};

// The properties of one owner.
class PropertyStore {
 public:
  using ValueMap = std::map<PropertyText, PropertyValue, std::less<>>;

  // The value under `key`, or null.
  [[nodiscard]] const PropertyValue* get(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Stores `value` under `key`; an existing key keeps its place in the
  // insertion order. The empty key is refused and the store is unchanged.
  std::expected<void, PropertyStoreError> insert(PropertyText key, PropertyValue value);

  // Removes the key and gives its value, or nothing when it was absent.
  std::optional<PropertyValue> remove(std::string_view key);

  // The canonical value map, in byte order of the keys.
  [[nodiscard]] const ValueMap& values() const { return values_; }
  // The keys in the order of their first insertion.
  [[nodiscard]] const std::vector<PropertyText>& order() const { return order_; }
  // The entries in insertion order.
  [[nodiscard]] std::vector<PropertyEntry> entries() const;

  [[nodiscard]] std::size_t size() const { return order_.size(); }
  [[nodiscard]] bool empty() const { return order_.empty(); }

  friend bool operator==(const PropertyStore&, const PropertyStore&) = default;

 private:
  ValueMap values_;
  std::vector<PropertyText> order_;
};

// Makes sure `key` is named in the computed-property list (appending the
// list entry when it is new).
std::expected<void, PropertyStoreError> add_computed_prop_key(PropertyStore& store,
                                                             std::string_view key);

// Stores a computed property: lists its key, then stores the value. On failure
// the store is unchanged.
std::expected<void, PropertyStoreError> add_computed_prop_entry(PropertyStore& store,
                                                               PropertyText key,
                                                               PropertyValue value);

// Removes every computed property; the list stays, empty, at its place.
std::expected<void, PropertyStoreError> clear_computed_props(PropertyStore& store);

// Removes one property and drops its name from the computed-property list.
std::expected<void, PropertyStoreError> remove_computed_property(PropertyStore& store,
                                                                std::string_view key);

// The keys in insertion order without "__computedProps" and without the keys
// it names.
std::expected<std::vector<PropertyText>, PropertyValueError> property_keys_without_computed(
    const PropertyStore& store);

// merge false: the target becomes a copy of the source. merge true: every
// source entry is inserted into the target in the source's insertion order.
void copy_property_store(PropertyStore& target, const PropertyStore& source, bool merge);

// Whether a molecule property key is bookkeeping that a reaction product does
// not inherit: empty, starting with "_", or one of the reserved names.
bool is_reserved_property_key(std::string_view key);

// Equality of two text-to-text maps (conformer and record properties), byte
// by byte in key order.
bool property_map_eq(const PropertyTextMap& a, const PropertyTextMap& b);

// Debug forms: "Int(5)", "String(PropertyText([97]))", ...; a store prints
// its entries in insertion order.
std::string debug_string(const PropertyValue& value);
std::string debug_string(const PropertyStore& store);

}  // namespace tarvex::model

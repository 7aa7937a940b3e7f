#include "model/property_value.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "model/invariant.hpp"

namespace tarvex::model {
namespace {

PropertyStoreError computed_list_kind(const PropertyValue& list) {
  return PropertyStoreError::ComputedListKind{
      PropertyValueError(PropertyValueKind::StringVector, list.kind())};
}

bool names_key(const std::vector<PropertyText>& names, std::string_view key) {
  return std::ranges::any_of(names, [&](const PropertyText& name) { return name == key; });
}

}  // namespace

bool property_value_eq(const PropertyValue& a, const PropertyValue& b) {
  if (a.kind() != b.kind()) return false;
  if (const double* x = a.if_double()) {
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.if_double());
  }
  return a.payload() == b.payload();
}

bool operator==(const PropertyValue& a, const PropertyValue& b) { return property_value_eq(a, b); }

PropertyValue property_value_from_str(std::string_view text) {
  return PropertyValue::string(PropertyText(text));
}

std::expected<std::vector<PropertyText>, PropertyValueError> property_as_string_list(
    const PropertyValue& value) {
  if (const auto* texts = value.if_string_vector()) return *texts;
  return std::unexpected(PropertyValueError(PropertyValueKind::StringVector, value.kind()));
}

// ---- PropertyStore

const PropertyValue* PropertyStore::get(std::string_view key) const {
  auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

std::expected<void, PropertyStoreError> PropertyStore::insert(PropertyText key,
                                                              PropertyValue value) {
  if (key.empty()) return std::unexpected(PropertyStoreError::EmptyKey{});
  auto found = values_.find(key.view());
  if (found != values_.end()) {
    found->second = std::move(value);
    return {};
  }
  order_.push_back(key);
  values_.emplace(std::move(key), std::move(value));
  return {};
}

std::optional<PropertyValue> PropertyStore::remove(std::string_view key) {
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  PropertyValue value = std::move(found->second);
  values_.erase(found);
  auto position = std::ranges::find_if(order_, [&](const PropertyText& k) { return k == key; });
  if (position != order_.end()) order_.erase(position);
  return value;
}

std::vector<PropertyEntry> PropertyStore::entries() const {
  std::vector<PropertyEntry> out;
  out.reserve(order_.size());
  for (const PropertyText& key : order_) {
    const PropertyValue* value = get(key.view());
    if (value == nullptr) {
      broken_invariant("private property order must match its canonical value map");
    }
    out.push_back({key, *value});
  }
  return out;
}

// ---- Computed properties

std::expected<void, PropertyStoreError> add_computed_prop_key(PropertyStore& store,
                                                             std::string_view key) {
  if (key.empty()) return std::unexpected(PropertyStoreError::EmptyKey{});
  std::vector<PropertyText> names;
  if (const PropertyValue* list = store.get(computed_props_key)) {
    const auto* existing = list->if_string_vector();
    if (existing == nullptr) return std::unexpected(computed_list_kind(*list));
    if (names_key(*existing, key)) return {};
    names = *existing;
  }
  names.emplace_back(key);
  return store.insert(PropertyText(computed_props_key),
                      PropertyValue::string_vector(std::move(names)));
}

std::expected<void, PropertyStoreError> add_computed_prop_entry(PropertyStore& store,
                                                               PropertyText key,
                                                               PropertyValue value) {
  if (auto listed = add_computed_prop_key(store, key.view()); !listed) return listed;
  return store.insert(std::move(key), std::move(value));
}

std::expected<void, PropertyStoreError> clear_computed_props(PropertyStore& store) {
  const PropertyValue* list = store.get(computed_props_key);
  if (list == nullptr) return {};
  const auto* names = list->if_string_vector();
  if (names == nullptr) return std::unexpected(computed_list_kind(*list));
  const std::vector<PropertyText> listed = *names;  // removal may drop the list itself
  for (const PropertyText& name : listed) store.remove(name.view());
  return store.insert(PropertyText(computed_props_key), PropertyValue::string_vector({}));
}

std::expected<void, PropertyStoreError> remove_computed_property(PropertyStore& store,
                                                                std::string_view key) {
  if (const PropertyValue* list = store.get(computed_props_key)) {
    const auto* names = list->if_string_vector();
    if (names == nullptr) return std::unexpected(computed_list_kind(*list));
    auto position = std::ranges::find_if(*names, [&](const PropertyText& n) { return n == key; });
    if (position != names->end()) {
      std::vector<PropertyText> shortened = *names;
      shortened.erase(shortened.begin() + (position - names->begin()));
      // The list key is never empty, so this insert cannot fail.
      (void)store.insert(PropertyText(computed_props_key),
                         PropertyValue::string_vector(std::move(shortened)));
    }
  }
  store.remove(key);
  return {};
}

std::expected<std::vector<PropertyText>, PropertyValueError> property_keys_without_computed(
    const PropertyStore& store) {
  std::vector<PropertyText> computed;
  if (const PropertyValue* list = store.get(computed_props_key)) {
    auto names = property_as_string_list(*list);
    if (!names) return std::unexpected(names.error());
    computed = std::move(*names);
  }
  std::vector<PropertyText> keys;
  for (const PropertyText& key : store.order()) {
    if (key == computed_props_key || names_key(computed, key.view())) continue;
    keys.push_back(key);
  }
  return keys;
}

void copy_property_store(PropertyStore& target, const PropertyStore& source, bool merge) {
  if (!merge) {
    target = source;
    return;
  }
  for (const PropertyEntry& entry : source.entries()) {
    // Keys of a store are never empty.
    (void)target.insert(entry.key, entry.value);
  }
}

bool is_reserved_property_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> reserved = {
      "molParity",  "old_mapno",      "react_idx",       "was_dummy",        "molRxnRole",
      "dummyLabel", "react_atom_idx", "molRxnComponent", "molInversionFlag", "molAtomMapNumber"};
  if (key.empty() || key.front() == '_') return true;
  return std::ranges::find(reserved, key) != reserved.end();
}

bool property_map_eq(const PropertyTextMap& a, const PropertyTextMap& b) { return a == b; }

}  // namespace tarvex::model

namespace tarvex::model {
namespace {

template <class T, class Format>
std::string list_debug(const std::vector<T>& items, Format format) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += format(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string debug_string(const PropertyValue& value) {
  std::string inner;
  switch (value.kind()) {
    case PropertyValueKind::String:
      inner = debug_string(*value.if_string());
      break;
    case PropertyValueKind::Int:
      inner = std::to_string(*value.if_int());
      break;
    case PropertyValueKind::UInt:
      inner = std::to_string(*value.if_uint());
      break;
    case PropertyValueKind::IntVector:
      inner = list_debug(*value.if_int_vector(), [](std::int32_t v) { return std::to_string(v); });
      break;
    case PropertyValueKind::StringVector:
      inner = list_debug(*value.if_string_vector(),
                         [](const PropertyText& t) { return debug_string(t); });
      break;
    case PropertyValueKind::Double:
      inner = format_double(*value.if_double());
      break;
    case PropertyValueKind::Bool:
      inner = *value.if_bool() ? "true" : "false";
      break;
  }
  return std::string(name(value.kind())) + "(" + inner + ")";
}

std::string debug_string(const PropertyStore& store) {
  std::string out = "PropertyStore {";
  bool first = true;
  for (const PropertyEntry& entry : store.entries()) {
    out += first ? " " : ", ";
    first = false;
    out += debug_string(entry.key) + ": " + debug_string(entry.value);
  }
  return out + (first ? "}" : " }");
}

}  // namespace tarvex::model

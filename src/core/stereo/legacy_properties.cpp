/*
 * Edits the property stores of atoms and bonds and turns each store failure into a StereoError,
 * which the stereo passes return as it is. The setters and removers send a failed store call
 * through one of two converters, then wrap it as AtomProperty or BondValue. The last function only
 * reads: callers ask it first, to skip removals that would leave the store as it is.
 */
#include "core/stereo/legacy_properties.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::core {

model::AtomPropertyError atom_property_error(const model::PropertyStoreError& error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return model::AtomPropertyError::ComputedListKind{kind->source};
  }
  // Any kind other than ComputedListKind ends up here, so a new kind of store error would be
  // reported as an empty key until it gets its own branch.
  return model::AtomPropertyError::EmptyKey{};
}

model::BondPropertyError bond_property_error(const model::PropertyStoreError& error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return model::BondPropertyError::ComputedListKind{kind->source};
  }
  return model::BondPropertyError::EmptyPropertyKey{};
}

std::expected<void, errors::StereoError> set_atom_property(model::PropertyStore& store,
                                                           std::string_view key,
                                                           model::PropertyValue value) {
  if (auto set = store.insert(model::PropertyText(key), std::move(value)); !set) {
    return std::unexpected(errors::StereoError::AtomProperty{atom_property_error(set.error())});
  }
  return {};
}

std::expected<void, errors::StereoError> set_computed_atom_property(model::PropertyStore& store,
                                                                    std::string_view key,
                                                                    model::PropertyValue value) {
  // Listing comes first: if it fails, the value is not written. If the insert then fails, the key
  // is not taken off the list here.
  if (auto listed = model::add_computed_prop_key(store, key); !listed) {
    return std::unexpected(errors::StereoError::AtomProperty{atom_property_error(listed.error())});
  }
  return set_atom_property(store, key, std::move(value));
}

std::expected<void, errors::StereoError> remove_atom_property(model::PropertyStore& store,
                                                              std::string_view key) {
  if (auto removed = model::remove_computed_property(store, key); !removed) {
    return std::unexpected(errors::StereoError::AtomProperty{atom_property_error(removed.error())});
  }
  return {};
}

std::expected<void, errors::StereoError> remove_bond_property(model::PropertyStore& store,
                                                              std::string_view key) {
  if (auto removed = model::remove_computed_property(store, key); !removed) {
    return std::unexpected(errors::StereoError::BondValue{bond_property_error(removed.error())});
  }
  return {};
}

bool may_remove_any_property(const model::PropertyStore& store,
                             std::span<const std::string_view> keys) {
  if (store.empty()) return false;
  const auto listed = [&](std::string_view key) {
    return std::ranges::find(keys, key) != keys.end();
  };
  for (const model::PropertyStore::Entry& entry : store.pairs()) {
    const std::string_view key = entry.first.view();
    if (listed(key)) return true;
    // A stale name in the list counts even when its entry is gone: with keys {"_CIPCode"}, a list
    // naming "_CIPCode" gives true, one naming only "_CIPRank" lets the walk go on.
    if (key != model::computed_props_key) continue;
    const auto* names = entry.second.if_string_vector();
    // A list of another type can make the removal fail, so the answer is yes and the caller meets
    // that error.
    if (names == nullptr) return true;
    if (std::ranges::any_of(*names, [&](const model::PropertyText& name) {
          return listed(name.view());
        })) {
      return true;
    }
  }
  return false;
}

}  // namespace tarvex::core

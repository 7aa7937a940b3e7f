// Property store edits of legacy stereo perception, with their failures
// turned into the stereo assignment error.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {

// A property-store failure as the atom or bond property error that names it
// (shared by the stereo steps, the sanitize pipeline and the operations).
model::AtomPropertyError atom_property_error(const model::PropertyStoreError& error);
model::BondPropertyError bond_property_error(const model::PropertyStoreError& error);

// Sets an atom property (a plain value, not listed as computed).
std::expected<void, errors::StereoError> set_atom_property(model::PropertyStore& store,
                                                           std::string_view key,
                                                           model::PropertyValue value);

// Lists `key` as computed, then sets it.
std::expected<void, errors::StereoError> set_computed_atom_property(model::PropertyStore& store,
                                                                    std::string_view key,
                                                                    model::PropertyValue value);

// Removes a computed atom or bond property (absent keys are fine).
std::expected<void, errors::StereoError> remove_atom_property(model::PropertyStore& store,
                                                              std::string_view key);
std::expected<void, errors::StereoError> remove_bond_property(model::PropertyStore& store,
                                                              std::string_view key);

// Whether removing the keys with the two functions above could change the
// store or fail: it holds one of them, its computed-property list names one,
// or that list is not a list of names. A store that answers no is left as it
// is by every such removal.
bool may_remove_any_property(const model::PropertyStore& store,
                             std::span<const std::string_view> keys);

}  // namespace tarvex::core

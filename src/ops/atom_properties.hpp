// Setting a typed user property on one atom.
//
// Keys the system reserves for its own bookkeeping, and keys the atom lists
// as computed, are refused, so user metadata never overwrites perceived or
// computed state.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "model/property_value.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// False for the empty key, a key beginning with "_" and the ten bookkeeping
// keys ("molParity", "molAtomMapNumber", ...); true for every other key.
bool is_user_property_key(std::string_view key);

// The body: stores `value` under `key` on atom `atom`. An existing key keeps
// its place in the key order; the key is not listed as computed.
std::expected<void, OperationError> with_atom_property_impl(OperationContext& context,
                                                            std::uint64_t atom,
                                                            std::string_view key,
                                                            const model::PropertyValue& value);

std::expected<Molecule, OperationError> with_atom_property_op(const Molecule& source,
                                                              std::uint64_t atom,
                                                              std::string_view key,
                                                              const model::PropertyValue& value);
std::expected<void, OperationError> set_atom_property_in_place_op(
    Molecule& target, std::uint64_t atom, std::string_view key, const model::PropertyValue& value);

}  // namespace tarvex::ops

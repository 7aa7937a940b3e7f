/*
 * Checks each list against the bond count when its target is bonds and against the atom count
 * otherwise, and returns the first mismatch with the list's name, expected length and actual
 * length.
 */
#include "depict/sd_property_lists.hpp"

namespace tarvex::depict {

std::expected<void, errors::HydrogenError> check_sdf_property_list_lengths(
    std::span<const model::SdfPropertyList> lists, std::uint64_t atom_count,
    std::uint64_t bond_count) {
  for (const model::SdfPropertyList& list : lists) {
    const std::uint64_t expected =
        list.target == model::SdfPropertyListTarget::Bond ? bond_count : atom_count;
    if (list.values.size() != expected) {
      return std::unexpected(errors::HydrogenError(errors::HydrogenError::InvalidPropertyList{
          list.target, list.name, expected, list.values.size()}));
    }
  }
  return {};
}

}  // namespace tarvex::depict

// A check run before a molecule is drawn: every SD property list stored with
// it must hold one entry per atom, or per bond for a bond list.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "errors/hydrogen_errors.hpp"
#include "model/molecule_properties.hpp"

namespace tarvex::depict {

// The first list (in stored order) whose length differs from its target's
// count fails; later lists are not examined.
std::expected<void, errors::HydrogenError> check_sdf_property_list_lengths(
    std::span<const model::SdfPropertyList> lists, std::uint64_t atom_count,
    std::uint64_t bond_count);

}  // namespace tarvex::depict

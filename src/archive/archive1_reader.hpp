// Reading archive 1.x, the generation before archive 2: the same container
// under the magic "NVLARPKL", versions 1.0 to 1.3, a manifest, the molecule
// state in an envelope (a legacy payload up to 1.2, raw4 in 1.3), the derived
// state in the derived1 layout and, from 1.2 on, a canonical state. One of
// them is decoded and every other (the companions) must agree with it byte
// for byte.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "archive/decoded_state.hpp"

namespace tarvex::archive {

std::expected<DecodedMoleculeState, PickleError> read_archive1(std::span<const std::uint8_t> input);

// The derived1 layout: both ring informations, the valence cache and the two
// legacy flags; derived1 carries no explicit validity bits.
std::expected<DerivedPart, PickleError> read_derived1(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t atom_count,
                                                     std::uint64_t bond_count);
std::expected<std::vector<std::uint8_t>, PickleError> write_derived1(
    const DecodedMoleculeState& state);

}  // namespace tarvex::archive

// The canonical state section of archive 1.2 (versions 1 and 2), which
// completes and checks a state decoded from a legacy payload: validity bits
// and ring extents, typed atom and bond properties with their temporary
// flags, residue records and template attachment orders, every conformer,
// substance group geometry, stereo group write ids, typed SD list values and
// (version 2) the source conformer order. Every count must agree with the
// state; the completed state passes the final check.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "archive/decoded_state.hpp"

namespace tarvex::archive {

std::expected<void, PickleError> read_canonical_state(std::span<const std::uint8_t> payload,
                                                      std::uint16_t version,
                                                      DecodedMoleculeState& state);

}  // namespace tarvex::archive

// Reading archive 2: the container under the magic "NIVLAR\0\0", version
// 2.0, the section rules (no repeated id, unknown ids skipped unless
// required, known sections required, one codec for all, section version 1),
// the Metadata agreement with the codec, and the NativeStateV2 and
// DerivedState records turned into a decoded molecule state.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "archive/decoded_state.hpp"

namespace tarvex::archive {

std::expected<DecodedMoleculeState, PickleError> read_archive2(std::span<const std::uint8_t> input);

}  // namespace tarvex::archive

// The raw4 native state: the oldest self-contained binary form of a whole
// molecule, one untagged sequence of little-endian fields (atoms, bonds, the
// adjacency, conformers, substance and stereo groups, molecule properties and
// the derived cache). An input whose first byte is 4 is the byte 4 followed
// by a raw4 body; archive 1.3 carries the same body.
//
// Reading is strict and canonical: the body is decoded with a check at every
// field, the topology is built and compared with the stored adjacency, the
// state is validated, and the state is then written again by the one
// canonical raw4 writer. A body is accepted only when the two are equal byte
// for byte, so every field has exactly one accepted form.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "archive/decoded_state.hpp"

namespace tarvex::archive {

// Decodes and validates a raw4 body (without its leading byte 4); does not
// compare it with its canonical re-encoding.
std::expected<DecodedMoleculeState, PickleError> decode_raw4_native_state(
    std::span<const std::uint8_t> body);

// The canonical raw4 body of a decoded state.
std::expected<std::vector<std::uint8_t>, PickleError> encode_raw4_from_decoded(
    const DecodedMoleculeState& state);

// Decodes a raw4 body and accepts it only in its canonical form; a body that
// re-encodes differently is refused with `mismatch_text`.
std::expected<DecodedMoleculeState, PickleError> read_canonical_raw4(
    std::span<const std::uint8_t> body, std::string_view mismatch_text);

}  // namespace tarvex::archive

// The legacy molecule payload: a version byte (1, 2 or 3) followed by the
// whole molecule in a fixed, untagged little-endian layout, with every
// property value carried as text. The oldest binary form of a molecule; read
// as a whole input and as the molecule state of archives 1.0 to 1.2, and
// written again only to compare an archive 1.2 with its canonical state.
//
// Beside the state the reader returns one `LegacyExtra` per atom, per bond
// and for the molecule: what the payload said about computed properties
// beyond what the model keeps, so that the writer reproduces the bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoded_state.hpp"

namespace tarvex::archive {

struct LegacyExtra {
  // The computed names in ascending byte order.
  std::vector<std::string> computed_names;
  // "raw3 atom 0", "raw3 bond 2", "raw3 molecule".
  std::string label;
  // The text the map gave "__computedProps" when computed names replaced it.
  std::optional<model::PropertyValue> stored_computed_value;
  // Whether the text map carried "__computedProps".
  bool map_carried_computed_key = false;
};

struct LegacyPayload {
  DecodedMoleculeState state;
  // Atoms in order, then bonds, then the molecule.
  std::vector<LegacyExtra> extras;
};

std::expected<LegacyPayload, PickleError> read_legacy_payload(
    std::span<const std::uint8_t> payload);

// The legacy payload of version `version` (1 to 3) of a state's topology,
// coordinates and properties, steered by the extras its reader returned.
std::expected<std::vector<std::uint8_t>, PickleError> write_legacy_payload(
    const DecodedMoleculeState& state, std::uint8_t version,
    const std::vector<LegacyExtra>& extras);

}  // namespace tarvex::archive

// Bringing a tautomer candidate back to a consistent aromatic state, and the
// aromatic ring count property "numArom" that sanitizing steps record.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/rings/ring_info.hpp"
#include "core/sanitize/sanitize_steps.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/errors.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The molecule property holding the number of aromatic rings found.
inline constexpr std::string_view num_arom_key = "numArom";

// Records "numArom" as a computed Int property: listed in "__computedProps"
// first, then inserted or replaced. The only writer of "numArom".
std::expected<void, model::PropertyStoreError> store_num_arom(model::MoleculeProperties& properties,
                                                              std::int32_t count);

// An aromatic ring count as the signed 32-bit value "numArom" holds. A larger
// count is refused, by every step that records one, as the aromaticity
// stage's integer overflow for the field "source numArom int".
std::expected<std::int32_t, errors::SanitizeError> num_arom_value(std::uint64_t count);

// Brings a tautomer candidate back to a consistent aromatic state in place:
// computed properties cleared, valences, Kekule form, ring information when
// missing, aromaticity with "numArom", conjugation, hybridization and
// hydrogen adjustment. A failure names its stage as sanitization does; the
// parts then hold what the steps before it left, the failed step maybe half
// done, and the caller discards the candidate.
std::expected<void, errors::SanitizeError> refresh_tautomer_candidate(
    model::TopologyBlock& topology, model::MoleculeProperties& properties, ValenceRows& valences,
    RingInfo& ring_info);

}  // namespace tarvex::core

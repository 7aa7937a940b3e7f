/*
 * Runs full sanitization on a freshly parsed molecule, updates the carrier in place and hands back
 * the valence rows and rings found on the way.
 */
#include "smiles/parse_finish.hpp"

#include <utility>

#include "core/hydrogens/tautomer_perception.hpp"
#include "core/sanitize/sanitize.hpp"
#include "model/property_value.hpp"

namespace tarvex::smiles {

std::expected<SanitizedParse, SanitizeParsedError> sanitize_parsed(ParsedGraphCarrier& carrier) {
  // The topology is moved out here and put back only on success, so after an error the carrier's
  // topology must not be used.
  auto sanitized =
      core::sanitize_topology(std::move(carrier.topology), core::sanitize_operations::all);
  if (!sanitized) return std::unexpected(std::move(sanitized.error()));
  carrier.topology = std::move(sanitized->topology);
  if (auto cleared = model::clear_computed_props(carrier.properties.props); !cleared) {
    return std::unexpected(std::move(cleared.error()));
  }
  // Without a count nothing is stored, and the properties stay as the clearing left them.
  if (sanitized->aromatic_ring_count) {
    auto count = core::num_arom_value(*sanitized->aromatic_ring_count);
    if (!count) return std::unexpected(std::move(count.error()));
    if (auto stored = core::store_num_arom(carrier.properties, *count); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }
  return SanitizedParse{.valences = std::move(sanitized->checked_valences),
                        .rings = std::move(sanitized->ring_info)};
}

}  // namespace tarvex::smiles

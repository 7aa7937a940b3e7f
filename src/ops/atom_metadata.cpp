#include "ops/atom_metadata.hpp"

#include <optional>

#include "core/elements/valence.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

}  // namespace

std::expected<std::vector<core::AtomValenceFacts>, model::AtomValenceError> atom_metadata_view(
    const Molecule& molecule, bool recalculate) {
  const model::TopologyBlock& topology = molecule.topology();
  if (recalculate) {
    auto rows = core::assign_valences_strict(topology);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return core::atom_valence_facts(topology, &*rows);
  }
  const DerivedCache& cache = molecule.derived();
  std::optional<core::ValenceRows> retained;
  if ((cache.validity & derived::valence) != 0 && cache.valence_cache) {
    retained = valence_rows_from_cache(*cache.valence_cache);
  }
  return core::atom_valence_facts(topology, retained ? &*retained : nullptr);
}

}  // namespace tarvex::ops

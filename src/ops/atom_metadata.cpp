/*
 * Reads valence facts for the atoms of a molecule by one of two routes that meet in
 * `core::atom_valence_facts`: a strict assignment held in a local, or signed copies of the cached
 * rows. The rows travel by pointer, so the local that owns them has to live until that call
 * returns.
 */
#include "ops/atom_metadata.hpp"

#include <optional>

#include "core/elements/valence.hpp"

namespace tarvex::ops {

namespace {

// The cache holds counts; a row read back as signed keeps its value.
core::ValenceRows rows_of(const ValenceCache& cache) {
  core::ValenceRows rows;
  rows.explicit_valence.reserve(cache.explicit_valence.size());
  rows.implicit_hydrogens.reserve(cache.implicit_hydrogens.size());
  for (const std::uint32_t v : cache.explicit_valence) {
    rows.explicit_valence.push_back(static_cast<std::int32_t>(v));
  }
  for (const std::uint32_t v : cache.implicit_hydrogens) {
    rows.implicit_hydrogens.push_back(static_cast<std::int32_t>(v));
  }
  return rows;
}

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
  // Cached rows count only while their validity bit is set. Rows present under a cleared bit are
  // ignored, and both cases end in the null pointer passed below.
  if ((cache.validity & derived::valence) != 0 && cache.valence_cache) {
    retained = rows_of(*cache.valence_cache);
  }
  return core::atom_valence_facts(topology, retained ? &*retained : nullptr);
}

}  // namespace tarvex::ops

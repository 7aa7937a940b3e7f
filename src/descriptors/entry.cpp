#include "descriptors/entry.hpp"

#include <cstdint>
#include <span>

#include "core/rings/ring_info.hpp"

namespace tarvex::descriptors {
namespace {

// The cache stores the rows unsigned; a negative count is kept in the same
// bits, which the signed view reads back (the two types may alias).
std::span<const std::int32_t> signed_row(const std::vector<std::uint32_t>& row) {
  return {reinterpret_cast<const std::int32_t*>(row.data()), row.size()};
}

}  // namespace

std::optional<ValenceRowsView> prepared_valence(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::valence) == 0 || !derived.valence_cache) return {};
  const ops::ValenceCache& cache = *derived.valence_cache;
  // Most callers read the implicit counts next.
  __builtin_prefetch(cache.implicit_hydrogens.data());
  return ValenceRowsView{signed_row(cache.explicit_valence), signed_row(cache.implicit_hydrogens)};
}

const core::RingInfo* initialized_rings(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  if ((derived.validity & ops::derived::ring_info) == 0 || !derived.ring_info) return nullptr;
  return derived.ring_info->initialized ? derived.ring_info.get() : nullptr;
}

std::expected<DescriptorInput, DescriptorReadError> descriptor_input(const ops::Molecule& molecule,
                                                                     bool need_rings) {
  auto valence = prepared_valence(molecule);
  if (!valence) return std::unexpected(DescriptorReadError::MissingPreparedValence{});
  const core::RingInfo* rings = initialized_rings(molecule);
  if (need_rings && rings == nullptr) {
    return std::unexpected(DescriptorReadError::MissingInitializedRings{});
  }
  return DescriptorInput{molecule.topology(), molecule.coordinates(), molecule.properties(),
                         *valence, rings};
}

}  // namespace tarvex::descriptors

/*
 * Turns a MoleculeView into a target for substructure search. The cached valence rows are reread
 * as signed by valence_view_of, and make hands that one result, nullopt when there is no cache,
 * both to the plain target and to its prepared form.
 */
#include "fingerprints/search_support.hpp"

namespace tarvex::fingerprints {

std::optional<search::ValenceCachesView> valence_view_of(const ops::ValenceCache* cache) {
  if (cache == nullptr) return std::nullopt;
  // Stored unsigned; a value beyond the signed range reads as not computed.
  return search::ValenceCachesView{
      {reinterpret_cast<const std::int32_t*>(cache->explicit_valence.data()),
       cache->explicit_valence.size()},
      {reinterpret_cast<const std::int32_t*>(cache->implicit_hydrogens.data()),
       cache->implicit_hydrogens.size()}};
}

std::expected<FingerprintMatchTarget, search::MatchTargetError> FingerprintMatchTarget::make(
    const MoleculeView& view) {
  FingerprintMatchTarget out;
  const auto caches = valence_view_of(view.valences);
  out.target = search::match_target_of(*view.topology, view.coordinates, view.ring_info, caches);
  auto prepared = search::prepare_match_target(*view.topology, *view.ring_info, caches);
  // The half-filled out is dropped on failure, so a target that is returned has prepared set.
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  out.prepared.emplace(std::move(*prepared));
  return out;
}

}  // namespace tarvex::fingerprints

/*
 * Finds where one reactant template fits in one reactant and drops the matches that touch a
 * protected atom. Ring data and valences supplied with the reactant are used when they are usable;
 * rings are computed otherwise. The search runs on a target built from these, and each match it
 * returns is checked before it is kept.
 */
#include "reactions/template_match.hpp"

#include <optional>

#include "core/rings/ring_finding.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::reactions {

// `topology` must not be null, whereas `ring_info` and `valences` may be.
std::expected<std::vector<TemplateMatch>, ReactionRunError> find_reactant_template_matches(
    const ReactantInput& reactant, const model::QueryGraph& reactant_template,
    std::uint32_t max_matches, const search::SubstructMatchParams& params,
    std::uint64_t reactant_index, std::uint64_t template_index) {
  const model::TopologyBlock& topology = *reactant.topology;
  const auto matching_error = [&](search::SubstructError error) {
    return ReactionRunError::Matching{reactant_index, template_index, std::move(error)};
  };
  search::SubstructMatchParams settings = params;
  settings.max_matches = max_matches;
  // Matches on the same atoms in another order are kept, since each assigns the template's atoms
  // differently. "[C:1][C:2]" fits ethane as 0, 1 and as 1, 0.
  settings.uniquify = false;
  // Declared outside the branch because `rings` may point into it until the search is done.
  std::optional<core::RingInfo> found_rings;
  const core::RingInfo* rings = reactant.ring_info;
  if (rings == nullptr || !rings->initialized) {
    auto computed = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
    if (!computed) {
      return std::unexpected(matching_error(search::SubstructError::QueryContext{
          search::MatchTargetError::Rings{std::move(computed.error())}}));
    }
    found_rings = std::move(*computed);
    rings = &*found_rings;
  }
  std::optional<search::ValenceCachesView> caches;
  // The caches are indexed by atom, so they count only if both have one entry per atom; otherwise
  // `caches` stays empty.
  if (reactant.valences != nullptr &&
      reactant.valences->explicit_valence.size() == topology.atoms.size() &&
      reactant.valences->implicit_hydrogens.size() == topology.atoms.size()) {
    caches = search::ValenceCachesView{reactant.valences->explicit_valence,
                                       reactant.valences->implicit_hydrogens};
  }
  auto prepared = search::prepare_match_target(topology, *rings, caches);
  if (!prepared) {
    return std::unexpected(
        matching_error(search::SubstructError::QueryContext{std::move(prepared.error())}));
  }
  // These spans view data held by `prepared`, which must outlive `target`.
  const search::ValenceCachesView used{prepared->valence_caches()
                                           ? prepared->valence_caches()->explicit_valence
                                           : std::span<const std::int32_t>{},
                                       prepared->valence_caches()
                                           ? prepared->valence_caches()->implicit_hydrogens
                                           : std::span<const std::int32_t>{}};
  const search::MatchTarget target = search::match_target_of(
      topology, reactant.coordinates, rings,
      prepared->valence_caches() ? std::optional(used) : std::nullopt);
  auto maps = search::find_query_atom_maps(target, reactant_template, settings, *prepared);
  if (!maps) return std::unexpected(matching_error(std::move(maps.error())));
  std::vector<TemplateMatch> kept;
  kept.reserve(maps->size());
  const std::uint64_t atom_count = topology.atoms.size();
  for (search::AtomMap& map : *maps) {
    bool touches_protected = false;
    for (const std::uint64_t atom : map) {
      // Checked before the index is used on the atom rows; one bad index fails the whole call.
      if (atom >= atom_count) {
        return std::unexpected(ReactionRunError::MatchAtomIndex{reactant_index, template_index,
                                                                atom, atom_count});
      }
      if (topology.atoms[atom].body.props.contains(kProtectedKey)) touches_protected = true;
    }
    // The filter runs after the bounded search, so fewer than `max_matches` may come back, or
    // none, which is an empty list and not an error.
    if (!touches_protected) kept.push_back(std::move(map));
  }
  return kept;
}

}  // namespace tarvex::reactions

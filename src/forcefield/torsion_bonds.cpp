/*
 * Finds the bonds that torsions turn about by running one fixed substructure query over a
 * molecule. The query is parsed, checked and compiled on the first call and then reused. Each call
 * prepares a match target from the ring information and valences, searches it, and turns every
 * two-atom match into an atom pair. A failure at any stage comes back as the error variant of that
 * stage.
 */
#include "forcefield/torsion_bonds.hpp"

#include "search/compiled_query.hpp"
#include "search/match_target.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::forcefield {

namespace {

const std::expected<search::CompiledQuery, TorsionBondQueryError>& torsion_bond_query() {
  // The language runs this initialiser once, even when several threads race to the first call. A
  // failure is stored too, so later calls return the same error without parsing again.
  static const std::expected<search::CompiledQuery, TorsionBondQueryError> query =
      []() -> std::expected<search::CompiledQuery, TorsionBondQueryError> {
    auto parsed = smarts::parse_smarts_query("[!$(*#*)&!D1]~[!$(*#*)&!D1]");
    if (!parsed) return std::unexpected(TorsionBondQueryError::Parse{std::move(parsed.error())});
    if (auto supported = search::check_query_graph_supported(*parsed); !supported) {
      return std::unexpected(TorsionBondQueryError::Unsupported{std::move(supported.error())});
    }
    return search::compile_query_graph(std::move(*parsed));
  }();
  return query;
}

}  // namespace

std::expected<std::vector<std::pair<std::uint64_t, std::uint64_t>>, TorsionBondQueryError>
torsion_bond_matches(const model::TopologyBlock& topology, const core::RingInfo& ring_info,
                     const core::ValenceRows& valences) {
  const auto& query = torsion_bond_query();
  if (!query) return std::unexpected(query.error());
  const search::ValenceCachesView caches{valences.explicit_valence, valences.implicit_hydrogens};
  auto prepared = search::prepare_match_target(topology, ring_info, caches);
  if (!prepared) return std::unexpected(TorsionBondQueryError::Target{std::move(prepared.error())});
  const search::MatchTarget target = search::match_target_of(topology, nullptr, &ring_info, caches);
  // No limit: the default one would leave the bonds past its count, in a
  // large molecule, without torsions.
  search::SubstructMatchParams params;
  params.max_matches = 0;
  params.max_recursive_matches = 0;
  auto maps = search::find_compiled_atom_maps(target, *query, params, *prepared);
  if (!maps) return std::unexpected(TorsionBondQueryError::Match{std::move(maps.error())});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bonds;
  bonds.reserve(maps->size());
  for (const search::AtomMap& map : *maps) {
    // The pair is read from map[0] and map[1], so a match of another size fails the whole call.
    if (map.size() != 2) return std::unexpected(TorsionBondQueryError::MatchArity{map.size()});
    bonds.emplace_back(map[0], map[1]);
  }
  return bonds;
}

}  // namespace tarvex::forcefield

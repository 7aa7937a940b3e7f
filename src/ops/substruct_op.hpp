// Substructure matching on molecule values.
//
// The operations only read the molecule: they open no operation context and
// leave every block and cache as it was. When the molecule's derived cache
// holds ring information, the target is prepared from it and the cached
// valences (a preparation failure is the SubstructError QueryContext);
// otherwise the molecule's topology is searched as it is, with the cached
// valences when there are any. The one thing kept between calls is the
// molecule's search summary (with the mark that its ring tables passed their
// check), held with its blocks from the first search on.
//
//   substruct_matches_op            every match (the caller's parameters)
//   substruct_match_op              the first match, searching with the
//                                   default parameters and max_matches 1
//   substruct_match_with_params_op  the first match of a search with the
//                                   caller's parameters as they are
//   compiled_matches_op, compiled_match_op, compiled_match_exists_op
//                                   the same searches of a compiled query
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "model/query.hpp"
#include "ops/molecule.hpp"
#include "search/compiled_query.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"
#include "search/search_errors.hpp"

namespace tarvex::ops {

std::expected<std::vector<search::MatchResult>, search::SubstructError> substruct_matches_op(
    const Molecule& molecule, const model::QueryGraph& query,
    const search::SubstructMatchParams& params);

std::expected<std::optional<search::MatchResult>, search::SubstructError> substruct_match_op(
    const Molecule& molecule, const model::QueryGraph& query);

std::expected<std::optional<search::MatchResult>, search::SubstructError>
substruct_match_with_params_op(const Molecule& molecule, const model::QueryGraph& query,
                               const search::SubstructMatchParams& params);

// substruct_matches_op and substruct_match_op for a query compiled from the
// graph they would search (`compile_query_graph`): the same target
// preparation, the same matches in the same order and the same errors.
// compiled_match_exists_op answers whether substruct_match_op finds a match
// without building it.
std::expected<std::vector<search::MatchResult>, search::SubstructError> compiled_matches_op(
    const Molecule& molecule, const search::CompiledQuery& query,
    const search::SubstructMatchParams& params);

std::expected<std::optional<search::MatchResult>, search::SubstructError> compiled_match_op(
    const Molecule& molecule, const search::CompiledQuery& query);

std::expected<bool, search::SubstructError> compiled_match_exists_op(
    const Molecule& molecule, const search::CompiledQuery& query);

// A compiled query with the default parameters (max_matches 1000), through a
// target prepared from the cached ring information when the molecule has it.
std::expected<std::vector<search::MatchResult>, search::SearchError>
substruct_matches_compiled_op(const Molecule& molecule, const search::CompiledQuery& query);

// The valence caches a molecule holds, borrowed; nothing when its derived
// cache has none.
std::optional<search::ValenceCachesView> cached_valences(const Molecule& molecule);
// The ring information a molecule holds (validity bit set, filled), or null.
const core::RingInfo* cached_ring_info(const Molecule& molecule);

// The search target of a molecule: its topology, coordinates, stereo groups
// and cached ring information and valences.
search::MatchTarget match_target_of_molecule(const Molecule& molecule);

// The search summary a molecule keeps (null when it keeps none yet). A
// molecule whose derived cache holds ring information and valences keeps
// one from its first search on (`SearchSummarySlot`), shared with every
// copy of the value.
const search::SearchSummary* kept_search_summary(const Molecule& molecule);

// A prepared target of `target` (the molecule's own, match_target_of_molecule)
// for a round of searches, borrowing everything: the molecule's kept
// summary, or one built for the round (and kept when the molecule has been
// searched before).
search::PreparedTarget prepared_target_of_molecule(const Molecule& molecule,
                                                   const search::MatchTarget& target);

}  // namespace tarvex::ops

// Substructure search: the entries every caller uses.
//
// Each entry runs the same steps:
//   1. refuse predicates the matcher cannot evaluate (UnsupportedFeature
//      leaves), also inside recursive patterns, even when no search follows;
//   2. give no match when the target or the query has no atoms or the query
//      has more atoms than the target;
//   3. with `recursion_possible`, match every recursive pattern of the query
//      against the target once (`prepare_recursive_queries`), keeping the
//      target atoms that satisfy it in the call's recursion cache;
//   4. search (`run_vf2_interruptible`) with a prepared target: the caller's,
//      or one that borrows the molecule's ring information, adjacency and
//      valence caches as they are (nothing is computed);
//   5. turn the accepted mappings, in the order the search accepted them,
//      into atom maps or match results (the bond of each query bond is the
//      target bond joining the images of its ends, or unmatched).
// The search holds a keyboard-interrupt scope (base/interrupt.hpp): Ctrl-C
// stops it with the matches found so far and the line "Substructure search
// was interrupted, result may not include all matches" on standard error.
// An interrupt is not an error; the first error of a search is, and is
// returned instead of any match.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "search/compiled_query.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"
#include "search/search_errors.hpp"
#include "search/working_records.hpp"

namespace tarvex::search {

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params);

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches_prepared(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared);

std::expected<std::vector<AtomMap>, SubstructError> find_query_atom_maps(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared);

std::expected<std::vector<AtomMap>, SubstructError> find_compiled_atom_maps(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared);

// `prepared` may be null: one is then assembled from the target.
std::expected<std::vector<MatchResult>, SubstructError> substruct_matches_compiled(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget* prepared);

// The number of matches of a compiled query, up to `max_matches`. Whether a
// match exists at all (max_matches 1) is answered by the existence search
// over the prepared target's records (screen_search.hpp) when every atom and
// bond test of the query decides and nothing else takes part; the answer is
// the one the search over the rows gives.
std::expected<std::uint64_t, SubstructError> count_compiled_matches(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared);

// Whether a compiled query matches at all, with `params` (whose max_matches
// is not read): the answer, and the error, of a search with max_matches 1
// over the query's own atom order. The existence search over the prepared
// target's records answers when it may (count_compiled_matches); otherwise
// the search runs in the query's order, so that a predicate that fails does
// so exactly where the search with results would.
std::expected<bool, SubstructError> compiled_match_exists(const MatchTarget& target,
                                                         const CompiledQuery& query,
                                                         const SubstructMatchParams& params,
                                                         const PreparedTarget& prepared);

// The two halves of compiled_match_exists. The screen's answer, or none when
// the search over the rows must give it: the screen reads neither the
// target's coordinates nor its stereo groups, so a caller may fill them in
// only once the screen declines. Then the search over the rows alone.
std::optional<bool> screened_match_exists(const MatchTarget& target, const CompiledQuery& query,
                                          const SubstructMatchParams& params,
                                          const PreparedTarget& prepared);
std::expected<bool, SubstructError> searched_match_exists(const MatchTarget& target,
                                                          const CompiledQuery& query,
                                                          const SubstructMatchParams& params,
                                                          const PreparedTarget& prepared);

// Whether the search of a query in a target that share the rows `rows`
// and the atoms `atoms` tries the identity mapping first at every depth: the
// query atom the search takes next is always the first candidate of its
// anchor's row that could pass, each unmapped candidate ahead of it holding
// another element or fewer neighbours. When every identity pair also passes
// the atom, bond and final checks (a molecule's own graph searched in a copy
// of itself), the first mapping the search accepts is then the identity.
// False when that cannot be told so cheaply. One pass over the rows when
// the search takes the atoms in index order (each atom bonded to one before
// it, as a SMILES string's are, or starting a part that no atom before it
// reaches); a walk with the search's terminal set otherwise.
bool identity_mapping_leads(const model::Adjacency& rows, std::span<const model::Atom> atoms);

// Step 1 on a whole graph, and on one tree.
std::expected<void, SubstructError> check_query_graph_supported(const model::QueryGraph& graph);
std::expected<void, SubstructError> check_atom_predicate_supported(
    const model::AtomPredicate& predicate);
std::expected<void, SubstructError> check_bond_predicate_supported(
    const model::BondPredicate& predicate);

// Step 3 for one predicate tree: every recursive leaf not yet in the cache is
// searched (nested patterns first) with `uniquify` off and a limit of the
// larger of `max_matches` and `max_recursive_matches`; the images of the
// pattern's root atom ("_queryRootAtom", else atom 0) form its set.
// `prepared` may be null.
std::expected<void, SubstructError> prepare_recursive_queries(const MatchTarget& target,
                                                              const model::AtomPredicate& predicate,
                                                              const SubstructMatchParams& params,
                                                              RecursionCache& cache,
                                                              const PreparedTarget* prepared);

// One search under the interrupt handler: appends each accepted mapping
// (target atoms in query-atom order) to `mappings`. `query_rows` are the
// compiled rows when given, else built from the graph.
std::expected<void, SubstructError> run_vf2_interruptible(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const RecursionCache& cache, const PreparedTarget& prepared,
    const model::Adjacency* query_rows, std::vector<AtomMap>& mappings);

// The prepared target the plain entries assemble: the target's ring
// information and caches when present, its adjacency, all borrowed.
PreparedTarget borrowed_prepared_target(const MatchTarget& target);

}  // namespace tarvex::search

/*
 * Runs the search's atom and bond pair checks on a single pair, outside a search. Both entry
 * points go through `run_pair_check`, which builds a throwaway search context around the caller's
 * target and tables, calls the inlined check, and turns its false-plus-error result into an
 * `expected`. A pair that does not match is therefore a value of false, and a check that failed is
 * an error.
 */
#include "search/pair_checks.hpp"

#include "search/compiled_query.hpp"
#include "search/pair_checks_inline.hpp"

namespace tarvex::search {

bool concrete_atoms_match(const model::QueryAtom& query, const MatchTarget& target,
                          std::size_t target_atom) {
  return pair_detail::concrete_match(query, target, target_atom);
}
namespace {

template <class Check>
std::expected<bool, SubstructError> run_pair_check(const model::QueryGraph& query,
                                                   const MatchTarget& target,
                                                   const SubstructMatchParams& params,
                                                   const RecursionCache* cache,
                                                   const PreparedTarget& prepared,
                                                   const Check& check) {
  // Rebuilt on every call, which matters when many pairs are tested. The atom check takes the
  // query atom's degree from these rows.
  const model::Adjacency rows = query_neighbor_rows(query);
  // The empty group map, the zero-sized seen set and the error slot complete the context; the pair
  // checks read none of them.
  const TargetStereoGroupMap no_groups;
  SeenMatchSet seen(0);
  ErrorSlot errors;
  const SearchContext context{query, rows, target, params, cache, prepared, no_groups, seen, errors};
  std::optional<SubstructError> error;
  const bool ok = check(context, error);
  // Looked at before `ok`, which is also false after a failure and would pass for a plain
  // mismatch.
  if (error) return std::unexpected(std::move(*error));
  return ok;
}

}  // namespace

// Both indices must be in range, since the check subscripts the atom rows with them directly.
std::expected<bool, SubstructError> check_atom_pair(const model::QueryGraph& query,
                                                    const MatchTarget& target,
                                                    std::size_t query_atom,
                                                    std::size_t target_atom,
                                                    const SubstructMatchParams& params,
                                                    const RecursionCache* cache,
                                                    const PreparedTarget& prepared) {
  return run_pair_check(query, target, params, cache, prepared,
                        [&](const SearchContext& c, std::optional<SubstructError>& error) {
                          return atom_pair_ok(c, query_atom, target_atom, error);
                        });
}

// Indices must be in range here too. `cache` matters just for two dative bonds, whose end atoms
// may be tested by predicate.
std::expected<bool, SubstructError> check_bond_pair(const model::QueryGraph& query,
                                                    const MatchTarget& target,
                                                    std::size_t query_bond,
                                                    std::size_t target_bond,
                                                    const SubstructMatchParams& params,
                                                    const RecursionCache* cache,
                                                    const PreparedTarget& prepared) {
  return run_pair_check(query, target, params, cache, prepared,
                        [&](const SearchContext& c, std::optional<SubstructError>& error) {
                          return bond_pair_ok(c, query_bond, target_bond, error);
                        });
}

}  // namespace tarvex::search

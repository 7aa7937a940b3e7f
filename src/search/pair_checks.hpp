// Whether a query atom may pair with a target atom, and a query bond with a
// target bond, during the search.
//
// Atom pair, in order:
//   1. with `use_chirality`, a query atom tagged clockwise or anticlockwise
//      rejects a target atom tagged neither way (unless
//      `specified_stereo_query_matches_unspecified`);
//   2. an overriding atom hook alone decides;
//   3. the core test: query-versus-query compatibility when both sides are
//      queries, the field comparison for a query atom made from a concrete
//      atom (element, and charge, isotope and radicals where the query
//      atom sets them), else the predicate;
//   4. `atom_properties` must agree; 5. the atom hook must accept.
// Bond pair, in order: the double-bond stereo pre-check of `use_chirality`;
// an overriding bond hook; the core test, which for a bond whose predicate
// only restates its order compares orders, with the two aromatic options
// accepting aromatic against conjugated or against single and double bonds;
// for two dative bonds the ends must pair begin with begin and end with end;
// then `bond_properties` and the bond hook.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "search/search_context.hpp"
#include "search/search_errors.hpp"

namespace tarvex::search {

std::expected<bool, SubstructError> check_atom_pair(const model::QueryGraph& query,
                                                    const MatchTarget& target,
                                                    std::size_t query_atom,
                                                    std::size_t target_atom,
                                                    const SubstructMatchParams& params,
                                                    const RecursionCache* cache,
                                                    const PreparedTarget& prepared);

std::expected<bool, SubstructError> check_bond_pair(const model::QueryGraph& query,
                                                    const MatchTarget& target,
                                                    std::size_t query_bond,
                                                    std::size_t target_bond,
                                                    const SubstructMatchParams& params,
                                                    const RecursionCache* cache,
                                                    const PreparedTarget& prepared);

// The field comparison of a query atom made from a concrete atom.
bool concrete_atoms_match(const model::QueryAtom& query, const MatchTarget& target,
                          std::size_t target_atom);

// The search's forms, false with the error stored on failure, are in
// pair_checks_inline.hpp.

}  // namespace tarvex::search

// Substructure search, in one include.
//
// - Queries (compiled_query.hpp): a query graph compiled once, with its
//   neighbour rows, counts and matching order, for many searches.
// - Targets (match_target.hpp): the molecule searched, its blocks borrowed,
//   and the prepared target that holds what the predicates read (ring
//   information, adjacency, valence caches), borrowed or computed.
// - Searching (substruct_search.hpp, match_params.hpp): every match or the
//   first, as atom maps or match results, under the caller's parameters and
//   hooks; recursive SMARTS always, generic groups on request.
// - Errors (search_errors.hpp): a target that cannot be prepared, and every
//   failure of one search.
//
// Compiled queries and prepared targets are read only during a search and
// may be shared by concurrent searches. A search holds a keyboard-interrupt
// scope: Ctrl-C stops it with the matches found so far, which is not an
// error; the first error of a search is returned instead of any match.
#pragma once

#include "search/compiled_query.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"
#include "search/search_errors.hpp"
#include "search/substruct_search.hpp"

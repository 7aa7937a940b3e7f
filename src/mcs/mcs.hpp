// Maximum common substructure of a series of molecules.
//
// `find_mcs` (mcs_search.hpp) finds the largest connected set of atoms and
// bonds of one input that embeds in a threshold share of the others, and
// returns it as a query graph with its SMARTS text (mcs_records.hpp). It
// runs these steps:
//   1. check the inputs (at least two, threshold at most 1) and order them
//      by bond count; the first with atoms is the query;
//   2. per target, tabulate which query atoms and bonds may pair with which
//      target atoms and bonds under the comparators (match_tables.hpp);
//   3. fill the seed queue with the query's bonds, or the matches of an
//      initial SMARTS, each tested against the targets (initial_seeds.hpp);
//   4. grow seeds by the bonds that leave them, deepest first, testing each
//      child against the targets with a cached embedding per target
//      (seed.hpp, target_match.hpp) and the whole-embedding rules of ring
//      fusion, chirality and double-bond stereo (final_check.hpp), keeping
//      the best (or every equally good one);
//   5. hand the query role to the next inputs while the best carries over;
//   6. widen the best into a query that matches it in every target and
//      write its SMARTS (result_query.hpp).
// A time-out or a keyboard interrupt ends the search with the best found so
// far, marked not completed. Errors are `McsError` values (mcs_errors.hpp);
// the inputs are only read, and nothing is kept between calls.
#pragma once

#include "mcs/mcs_errors.hpp"
#include "mcs/mcs_records.hpp"
#include "mcs/mcs_search.hpp"

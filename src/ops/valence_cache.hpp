// The valence cache a molecule keeps (unsigned counts) and the signed rows
// valence assignment reads and writes, converted value for value.
#pragma once

#include "ops/molecule.hpp"

namespace tarvex::core {
struct ValenceRows;
struct ValenceRowsView;
}

namespace tarvex::ops {

ValenceCache valence_cache_from_rows(const core::ValenceRows& rows);
// The same conversion into `cache`, whose lists are empty: a cache is filled
// where it is kept instead of being moved there.
void fill_valence_cache(ValenceCache& cache, const core::ValenceRows& rows);
core::ValenceRows valence_rows_from_cache(const ValenceCache& cache);
// The cache's rows read in place as signed rows, without a copy; valid while
// the cache is.
core::ValenceRowsView valence_rows_view(const ValenceCache& cache);

}  // namespace tarvex::ops

// The valence cache a molecule keeps (unsigned counts) and the signed rows
// valence assignment reads and writes, converted value for value.
#pragma once

#include "ops/molecule.hpp"

namespace tarvex::core {
struct ValenceRows;
}

namespace tarvex::ops {

ValenceCache valence_cache_from_rows(const core::ValenceRows& rows);
core::ValenceRows valence_rows_from_cache(const ValenceCache& cache);

}  // namespace tarvex::ops

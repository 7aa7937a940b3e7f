// The property stores that clearing computed facts leaves of the shared
// rank stores.
//
// Ranking gives most atoms one of a few shared, lasting stores: the rank
// alone, the rank and the possible-centre flag, or those two with the code
// "R" or "S" (cip_ranks.cpp keeps them, a table per shape). Clearing the
// computed facts of an atom that holds one always leaves the same entries,
// so each shared store has one lasting cleared twin, made on first use the
// way clearing a copy of it leaves it: an atom cleared through it takes
// that store instead of copying and editing the shared one, and a coded
// store's text is then never counted again by every thread that clears it.
#pragma once

#include "model/property_value.hpp"

namespace tarvex::core {

// What `model::clear_computed_props` leaves of a copy of `store` when
// `store` holds one of the shared rank stores (the same entries, held
// lasting); null for any other store, which the caller clears itself.
const model::PropertyStore* cleared_shared_rank_store(const model::PropertyStore& store);

}  // namespace tarvex::core

// Clearing the computed properties of property stores, sharing the results.
//
// Clearing a store (`model::clear_computed_props`) removes every key its
// computed-property list names and leaves the list, emptied, in its place.
// In a sanitised molecule most atoms hold nothing but their computed CIP
// rank, and the stereo centres a label besides, so the stores of many
// molecules clear to a handful of distinct contents. The few contents
// cleared last on a thread are kept, and a store that clears to one of them
// takes a share of it (stores are copy-on-write) instead of unsharing and
// rewriting its own block.
#pragma once

#include <expected>

#include "model/property_value.hpp"

namespace tarvex::core {

// `model::clear_computed_props(store)`: the same content and the same
// errors.
std::expected<void, model::PropertyStoreError> clear_computed_props_shared(
    model::PropertyStore& store);

}  // namespace tarvex::core

// Second half of the decomposition: relevance of the cycle families, unique
// ring families and relevant-cycle counts of one component.
#pragma once

#include <expected>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace tarvex::ringdecomposer::detail {

// Marks the relevant families of `component` and fills its UrfInfo; appends
// its URFs to `urfs` and returns its number of relevant cycles.
std::expected<double, RingDecomposerError> relate_and_count(DecomposedComponent& component,
                                                            std::vector<UniqueRingFamily>& urfs);

}  // namespace tarvex::ringdecomposer::detail

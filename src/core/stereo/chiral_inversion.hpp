// Mirror images of stored chirality.
#pragma once

#include <cstdint>
#include <span>

#include "model/enums.hpp"

namespace tarvex::core {

// The table giving, at position p, the permutation number of the mirror
// image of a centre of kind `tag` with permutation p; empty for the kinds
// whose mirror image is another tag (TetrahedralCw and TetrahedralCcw) or
// that carry no permutation.
std::span<const std::uint32_t> permutation_inversion_table(model::ChiralTag tag);

}  // namespace tarvex::core

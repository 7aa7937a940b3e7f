// Built without errno for the mathematical functions (see CMakeLists.txt):
// the square root of a sum of squares never sets it, and only then does
// the compiler take the roots four at a time.
#include "forcefield/pair_block.hpp"

#include <cmath>

namespace tarvex::forcefield {

[[gnu::target_clones("avx2", "default")]] void pair_block_square_roots(std::size_t count, const double* sums,
                                                                       double* out) {
  for (std::size_t k = 0; k < count; ++k) out[k] = std::sqrt(sums[k]);
}

}  // namespace tarvex::forcefield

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

[[gnu::target_clones("avx2", "default")]] std::uint32_t pair_block_largest_point(const std::uint32_t* first,
                                                                                const std::uint32_t* second,
                                                                                std::size_t count) {
  std::uint32_t largest = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t pair_largest = first[k] > second[k] ? first[k] : second[k];
    largest = largest > pair_largest ? largest : pair_largest;
  }
  return largest;
}

}  // namespace tarvex::forcefield

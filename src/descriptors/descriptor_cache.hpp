// The memoised descriptor values of one molecule value.
//
// A molecule keeps one `ops::DescriptorQueryCache` behind its lock
// (ops/molecule.hpp): a row of optional scalars and a row of optional
// vectors. The descriptors read and fill it only while holding that lock;
// each slot is empty until its descriptor first runs, and `force`
// recomputes and replaces it. The slots, by descriptor:
//   - TPSA: a total and the per-atom contributions for each
//     `include_sulfur_phosphorus` setting;
//   - chi: the n weights and the v weights of the atoms;
//   - Crippen: the per-atom logP and MR of the molecule's own atoms, and one
//     pair of totals (whichever `include_hydrogens` setting produced it);
//   - Labute: the per-atom areas, the hydrogen term and the total (one set,
//     whichever `include_hydrogens` setting produced it).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ops/molecule.hpp"

namespace tarvex::descriptors {

using DescriptorQueryCache = ops::DescriptorQueryCache;

namespace slot {
// Scalars.
inline constexpr std::size_t kTpsaTotal[2] = {0, 1};
inline constexpr std::size_t kCrippenLogpTotal = 2;
inline constexpr std::size_t kCrippenMrTotal = 3;
inline constexpr std::size_t kLabuteHydrogen = 4;
inline constexpr std::size_t kLabuteAsa = 5;
// Vectors.
inline constexpr std::size_t kTpsaContributions[2] = {0, 1};
inline constexpr std::size_t kChiNWeights = 2;
inline constexpr std::size_t kChiVWeights = 3;
inline constexpr std::size_t kCrippenLogp = 4;
inline constexpr std::size_t kCrippenMr = 5;
inline constexpr std::size_t kLabuteContributions = 6;
}  // namespace slot

inline std::optional<double>& scalar_slot(DescriptorQueryCache& cache, std::size_t index) {
  return cache.scalars[index];
}
inline std::optional<std::vector<double>>& list_slot(DescriptorQueryCache& cache,
                                                     std::size_t index) {
  return cache.lists[index];
}

}  // namespace tarvex::descriptors

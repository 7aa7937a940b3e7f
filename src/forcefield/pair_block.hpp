// Pair terms a block at a time: the distances of up to `kPairBlock` point
// pairs read through the kernel's distance cache exactly as
// `force_field_distance_unchecked` reads them one pair at a time (a cached
// value is used, a missing one computed and stored), with the square roots
// of the missing ones taken four at a time. The term lists then evaluate
// the block's pairs in lanes of four doubles (`PairLanes`), one vector
// instruction dividing four pairs under AVX2 and two on the baseline, with
// the same operations per pair as one pair at a time and no fused
// multiply-add, so that their values stay those of the pair-by-pair loop
// bit for bit. Private to the force-field folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

inline constexpr std::size_t kPairBlock = 128;
inline constexpr std::size_t kPairLanes = 4;

using PairLanes = double __attribute__((vector_size(32)));
// The same lanes at any double (vectors of doubles may alias doubles).
using PairLanesAt = double __attribute__((vector_size(32), aligned(8)));

inline const PairLanesAt& pair_lanes(const double* p) { return *reinterpret_cast<const PairLanesAt*>(p); }
inline PairLanesAt& pair_lanes_store(double* p) { return *reinterpret_cast<PairLanesAt*>(p); }

// The distances of one block, padded with 1 to whole lanes, and when asked
// the differences first minus second of each pair's coordinates, padded
// with 0.
struct PairDistances {
  double dx[kPairBlock];
  double dy[kPairBlock];
  double dz[kPairBlock];
  double d[kPairBlock];
  std::uint32_t slot[kPairBlock];  // cache entry of each missing pair
  std::uint32_t missing[kPairBlock];
  std::size_t missing_count = 0;
};

// The largest index of two index rows of `count` entries (0 for none),
// eight at a time under AVX2.
std::uint32_t pair_block_largest_point(const std::uint32_t* first, const std::uint32_t* second, std::size_t count);

// Square roots of `sums` into `out`, four at a time (exact, as std::sqrt).
void pair_block_square_roots(std::size_t count, const double* sums, double* out);

// The distances of `count` pairs, pair k being points `first(k)` and
// `second(k)`, into `out` (the view and the indices checked by
// `force_field_pairs_unchecked`); with `differences`, also dx, dy and dz.
template <bool differences = false, class First, class Second>
void pair_block_distances(const ForceFieldView& view, std::size_t count, First first, Second second,
                          PairDistances& out) {
  // A field without a cache measures every pair (see kernel.hpp).
  std::vector<double>* cache = view.distance_cache;
  const double* xyz = view.coordinates.data();
  double sums[kPairBlock];
  out.missing_count = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t i = first(k);
    const std::uint32_t j = second(k);
    const std::uint32_t lo = i < j ? i : j;
    const std::uint32_t hi = i < j ? j : i;
    const std::uint32_t slot = cache != nullptr ? lo + hi * (hi + 1) / 2 : 0;
    const double entry = cache != nullptr ? (*cache)[slot] : -1.0;
    out.d[k] = entry;
    double sum = 0.0;
    if constexpr (differences) {
      // (a - b)^2 is (b - a)^2 exactly, so the sum is the cache's own.
      const double* a = xyz + std::size_t{3} * i;
      const double* b = xyz + std::size_t{3} * j;
      out.dx[k] = a[0] - b[0];
      out.dy[k] = a[1] - b[1];
      out.dz[k] = a[2] - b[2];
      if (!(entry < 0.0)) continue;
      sum += out.dx[k] * out.dx[k];
      sum += out.dy[k] * out.dy[k];
      sum += out.dz[k] * out.dz[k];
    } else {
      if (!(entry < 0.0)) continue;
      const double* a = xyz + std::size_t{3} * lo;
      const double* b = xyz + std::size_t{3} * hi;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const double delta = a[axis] - b[axis];
        sum += delta * delta;
      }
    }
    sums[out.missing_count] = sum;
    out.slot[out.missing_count] = slot;
    out.missing[out.missing_count] = static_cast<std::uint32_t>(k);
    ++out.missing_count;
  }
  for (std::size_t k = count; k % kPairLanes != 0; ++k) {
    out.d[k] = 1.0;
    if constexpr (differences) out.dx[k] = out.dy[k] = out.dz[k] = 0.0;
  }
  if (out.missing_count == 0) return;
  double roots[kPairBlock];
  pair_block_square_roots(out.missing_count, sums, roots);
  for (std::size_t m = 0; m < out.missing_count; ++m) {
    if (cache != nullptr) (*cache)[out.slot[m]] = roots[m];
    out.d[out.missing[m]] = roots[m];
  }
}

}  // namespace tarvex::forcefield

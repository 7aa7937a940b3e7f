// The working state of one `set_topological_bounds` call, shared by its
// stages: pair flags, bond lengths, the angle recorded for each pair of
// bonds and the atom they share, the topological distances, and what the
// 1-4 stage collects for the 1-5 stage. Private to bounds/.
#pragma once

#include <cstdint>
#include <expected>
#include <unordered_set>
#include <vector>

#include "conformers/bounds/topological_bounds.hpp"
#include "core/graph/distance_matrix.hpp"

namespace tarvex::conformers::bounds_detail {

struct PairBound {
  double lower = 0.0;
  double upper = 0.0;
  std::uint64_t i = 0;
  std::uint64_t l = 0;
};

struct KeyedPairBound {
  std::uint64_t key = 0;  // min(i, l) * n + max(i, l)
  PairBound bound;
};

struct BoundsWorkspace {
  std::uint64_t n = 0;
  std::uint64_t m = 0;
  // Pair flags at min * n + max.
  std::vector<std::uint8_t> visited12, visited13, visited14, visited15;
  std::vector<double> bond_lengths;
  // Per unordered bond pair, packed as a triangle with the diagonal.
  std::vector<double> bond_angles;            // -1: none recorded
  std::vector<std::int32_t> bond_adjacency;  // the shared atom once the angle is recorded, else -1
  std::vector<std::uint32_t> angle_counts;
  std::vector<double> angle_sums;
  core::DenseMatrix distances;
  std::vector<TorsionPath> paths;
  std::unordered_set<std::uint64_t> cis_triples, trans_triples;
  std::vector<KeyedPairBound> pair_bounds;  // in insertion order

  [[nodiscard]] std::uint64_t pair(std::uint64_t a, std::uint64_t b) const {
    return a < b ? a * n + b : b * n + a;
  }
  [[nodiscard]] static std::uint64_t bond_pair(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t hi = a > b ? a : b;
    const std::uint64_t lo = a > b ? b : a;
    return hi * (hi + 1) / 2 + lo;
  }
  // b1 and b3 unordered around the central bond.
  [[nodiscard]] std::uint64_t triple(std::uint64_t b1, std::uint64_t b2, std::uint64_t b3) const {
    const std::uint64_t lo = b1 < b3 ? b1 : b3;
    const std::uint64_t hi = b1 < b3 ? b3 : b1;
    return (lo * m + b2) * m + hi;
  }
  [[nodiscard]] bool bonded(std::uint64_t a, std::uint64_t b) const { return visited12[pair(a, b)] != 0; }
  [[nodiscard]] double distance(std::uint64_t a, std::uint64_t b) const { return distances.at(a, b); }
  [[nodiscard]] double angle(std::uint64_t b1, std::uint64_t b2) const {
    return bond_angles[bond_pair(b1, b2)];
  }
};

// Bond counts between atoms by a breadth-first walk from each atom: the
// topological distance matrix of unweighted bonds (unreachable pairs at
// `core::kUnreachableDistance`), in O(n (n + m)) rather than O(n^3).
core::DenseMatrix bond_count_distances(const model::TopologyBlock& topology);

// 0.035 rad, doubled for each atom heavier than Al that is sp2 and in a ring.
double angle_tolerance(const BoundsMolecule& molecule, std::uint64_t a, std::uint64_t b,
                       std::uint64_t c);

struct AngleRange {
  double low = 0.0;
  double high = 0.0;
};
AngleRange angle_range(double angle, double tolerance);

// The atom shared by two bonds whose angle was recorded.
std::expected<std::uint64_t, BoundsError> shared_atom(const BoundsWorkspace& work,
                                                      std::uint64_t first, std::uint64_t second);

inline std::uint64_t other_end(const model::Bond& bond, std::uint64_t atom) {
  return bond.begin.value == atom ? bond.end.value : bond.begin.value;
}

// Merges the 1-4 intervals of one pair: their intersection when they all
// overlap, else the span from the first gap on.
std::expected<PairBound, BoundsError> merge_bounds(std::vector<PairBound> entries);

std::expected<void, BoundsError> set_14_bounds(const BoundsMolecule& molecule,
                                               DistanceBoundsMatrix& matrix, BoundsWorkspace& work,
                                               bool use_macrocycle14config,
                                               bool force_trans_amides);
std::expected<void, BoundsError> set_15_bounds(const BoundsMolecule& molecule,
                                               DistanceBoundsMatrix& matrix,
                                               BoundsWorkspace& work);
std::expected<void, BoundsError> set_lower_bound_vdw(const BoundsMolecule& molecule,
                                                     DistanceBoundsMatrix& matrix,
                                                     const core::DenseMatrix& distances);

}  // namespace tarvex::conformers::bounds_detail

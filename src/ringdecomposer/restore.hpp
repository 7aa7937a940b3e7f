// Rebuilding a stored ring decomposition, refusing any inconsistent table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace tarvex::ringdecomposer {

// One cyclic component as it was stored, in component order.
struct StoredRingComponent {
  Graph graph;
  std::vector<std::uint64_t> original_nodes;
  std::vector<std::uint64_t> original_edges;
  std::vector<std::vector<std::optional<std::uint64_t>>> predecessor;
  std::vector<std::vector<std::optional<std::uint64_t>>> distance;
  std::vector<std::vector<bool>> reachable;
  // For each root, one row per vertex: the vertex's predecessors toward the root.
  std::vector<std::vector<std::vector<std::uint64_t>>> directed_paths;
  std::vector<CycleFamily> cycle_families;
  std::vector<std::uint64_t> nof_protos;
  std::vector<std::vector<std::vector<bool>>> relations;
  std::vector<std::vector<std::uint64_t>> urfs;
};

// The rebuilt decomposition, or the fixed message of the first failed check.
// The count is taken as stored, not recomputed.
std::expected<RingDecomposition, std::string> restore_ring_decomposition(
    Graph graph, std::vector<UniqueRingFamily> urfs, double relevant_cycle_count,
    std::vector<StoredRingComponent> components);

}  // namespace tarvex::ringdecomposer

// Relevant cycles of a graph as Vismara's cycle families, grouped into unique
// ring families (URFs), with the number of relevant cycles.
//
// Relevant cycles are the cycles that belong to at least one minimum cycle
// basis (Vismara 1997). A cycle family gathers the relevant cycles made of a
// shortest path from a root r to p, one from r to q, and the closing edge p-q
// (odd families) or the two edges p-x, x-q (even families). Relevant families
// of equal weight that differ only by shorter cycles and share an edge form one
// unique ring family (Kolodzik, Urbaczek and Rarey 2012).
//
// All indices and counts are 64-bit; the relevant-cycle count is a double so
// that exponential numbers of cycles stay representable.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ringdecomposer/error.hpp"
#include "ringdecomposer/graph.hpp"

namespace tarvex::ringdecomposer {

// A biconnected component with at least one cycle, as a graph of its own over
// local indices, with the maps back to the decomposed graph.
struct BiconnectedComponent {
  Graph graph;
  std::vector<std::uint64_t> original_nodes;  // local node -> graph node
  std::vector<std::uint64_t> original_edges;  // local edge -> graph edge
  bool operator==(const BiconnectedComponent&) const = default;
};

// One root's shortest-path DAG: for every vertex, its predecessors toward the root.
struct DirectedPathGraph {
  std::uint64_t node_count = 0;
  std::vector<std::vector<std::uint64_t>> adjacency;
  bool operator==(const DirectedPathGraph&) const = default;
};

// Shortest-path tables of a component, indexed [root][vertex]. `reachable`
// holds when the vertex is reached at its true distance through vertices
// ordered before the root (by degree, then index).
struct ShortestPathInfo {
  std::vector<std::vector<std::optional<std::uint64_t>>> predecessor;
  std::vector<std::vector<std::optional<std::uint64_t>>> distance;
  std::vector<std::vector<bool>> reachable;
  std::vector<DirectedPathGraph> directed_paths;
  bool operator==(const ShortestPathInfo&) const = default;
};

struct CycleFamily {
  std::uint64_t weight = 0;  // length of each cycle of the family
  std::uint64_t r = 0;       // root
  std::uint64_t p = 0;       // end vertices of the two shortest paths
  std::uint64_t q = 0;
  std::optional<std::uint64_t> x;       // middle vertex of even cycles
  std::vector<std::uint8_t> prototype;  // one 0/1 byte per component edge: the first cycle
  bool relevant = false;
  bool operator==(const CycleFamily&) const = default;
};

struct CycleFamilies {
  std::vector<CycleFamily> families;
  bool operator==(const CycleFamilies&) const = default;
};

struct UrfInfo {
  std::vector<std::uint64_t> nof_protos;                  // families per distinct weight, ascending
  std::vector<std::vector<std::vector<bool>>> relations;  // per weight group, square
  std::vector<std::vector<std::uint64_t>> urfs;           // family indices of each URF
  bool operator==(const UrfInfo&) const = default;
};

// The graph nodes and graph edges of every cycle of a URF's families.
struct UniqueRingFamily {
  std::vector<std::uint64_t> nodes;
  std::vector<std::uint64_t> edges;
  bool operator==(const UniqueRingFamily&) const = default;
};

struct DecomposedComponent {
  BiconnectedComponent component;
  ShortestPathInfo shortest_paths;
  CycleFamilies cycle_families;
  UrfInfo urf_info;
  bool operator==(const DecomposedComponent&) const = default;
};

// Immutable once built; callers share it behind a std::shared_ptr<const ...>.
struct RingDecomposition {
  Graph graph;
  std::vector<UniqueRingFamily> urfs;  // component by component
  double relevant_cycle_count = 0.0;
  std::vector<DecomposedComponent> components;  // cyclic components with families
  bool operator==(const RingDecomposition&) const = default;
};

// Decomposes `graph` (taken over and kept in the result).
std::expected<RingDecomposition, RingDecomposerError> find_relevant_cycles(Graph graph);

// One cyclic biconnected component decomposed on its own, with the number of
// relevant cycles it holds.
struct ComponentDecomposition {
  DecomposedComponent component;
  double relevant_cycle_count = 0.0;
};

// The decomposition of one cyclic biconnected component, as
// `find_relevant_cycles` makes it for each component in turn: its unique ring
// families are appended to `urfs`; nothing when it has no cycle family.
std::expected<std::optional<ComponentDecomposition>, RingDecomposerError> decompose_component(
    BiconnectedComponent component, std::vector<UniqueRingFamily>& urfs);

// Number of shortest paths from `root` to `target` in the root's DAG.
std::expected<double, RingDecomposerError> count_shortest_paths(std::uint64_t root,
                                                                std::uint64_t target,
                                                                std::uint64_t node_count,
                                                                const ShortestPathInfo& paths);

// One 0/1 flag per component edge: the edges of every cycle of the family.
std::vector<std::uint8_t> family_edge_set(const CycleFamily& family,
                                          const DecomposedComponent& component);

}  // namespace tarvex::ringdecomposer

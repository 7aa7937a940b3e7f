// The simple undirected graph the ring decomposer works on.
//
// Nodes are 0..node_count-1; edges get ids in insertion order. The graph only
// grows through add_graph_edge, which refuses self-loops, repeated edges and
// nodes out of range, so every Graph is simple and internally consistent.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ringdecomposer/error.hpp"

namespace tarvex::ringdecomposer {

// One entry of a node's adjacency row.
struct GraphNeighbour {
  std::uint64_t node;
  std::uint64_t edge;
  bool operator==(const GraphNeighbour&) const = default;
};

// An edge with its ends stored smaller first.
struct GraphEdge {
  std::uint64_t id;
  std::uint64_t smaller;
  std::uint64_t larger;
  bool operator==(const GraphEdge&) const = default;
};

class Graph {
 public:
  Graph() = default;
  explicit Graph(std::uint64_t node_count);

  // Adds the edge u-v and returns its id (the edge count before the call).
  std::expected<std::uint64_t, RingDecomposerError> add_graph_edge(std::uint64_t u,
                                                                   std::uint64_t v);

  [[nodiscard]] std::uint64_t node_count() const { return node_count_; }
  [[nodiscard]] std::uint64_t edge_count() const { return edges_.size(); }
  // One row per node of (neighbour, edge id), in insertion order.
  [[nodiscard]] const std::vector<std::vector<GraphNeighbour>>& adjacency() const {
    return adjacency_;
  }
  [[nodiscard]] const std::vector<GraphNeighbour>& neighbours(std::uint64_t node) const {
    return adjacency_[node];
  }
  [[nodiscard]] const std::vector<GraphEdge>& edges() const { return edges_; }
  // Every edge id keyed by its ends (smaller first), made on demand: lookups
  // on a built graph go through `edge_between`.
  [[nodiscard]] std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t>
  edge_ids_by_endpoints() const;
  // The id of the edge joining u and v in either order, if there is one.
  [[nodiscard]] std::optional<std::uint64_t> edge_between(std::uint64_t u, std::uint64_t v) const;

  bool operator==(const Graph&) const = default;

 private:
  std::uint64_t node_count_ = 0;
  std::vector<std::vector<GraphNeighbour>> adjacency_;
  std::vector<GraphEdge> edges_;
};

}  // namespace tarvex::ringdecomposer

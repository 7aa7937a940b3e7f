#include "ringdecomposer/graph.hpp"

#include <algorithm>

namespace tarvex::ringdecomposer {

namespace {

std::pair<std::uint64_t, std::uint64_t> ordered(std::uint64_t u, std::uint64_t v) {
  return {std::min(u, v), std::max(u, v)};
}

// The edge joining u and v, looked up in the shorter of the two adjacency
// rows: molecular degrees are tiny, so a scan beats a tree lookup, and the
// graph is simple so at most one entry matches.
std::optional<std::uint64_t> scan_rows(const std::vector<std::vector<GraphNeighbour>>& adjacency,
                                       std::uint64_t u, std::uint64_t v) {
  const auto& row_u = adjacency[u];
  const auto& row_v = adjacency[v];
  const bool from_u = row_u.size() <= row_v.size();
  const auto& row = from_u ? row_u : row_v;
  const std::uint64_t other = from_u ? v : u;
  for (const GraphNeighbour& entry : row) {
    if (entry.node == other) return entry.edge;
  }
  return std::nullopt;
}

}  // namespace

Graph::Graph(std::uint64_t node_count) : node_count_(node_count), adjacency_(node_count) {}

std::expected<std::uint64_t, RingDecomposerError> Graph::add_graph_edge(std::uint64_t u,
                                                                        std::uint64_t v) {
  using E = RingDecomposerError;
  if (u >= node_count_) return std::unexpected(E::NodeOutOfRange{u, node_count_});
  if (v >= node_count_) return std::unexpected(E::NodeOutOfRange{v, node_count_});
  if (u == v) return std::unexpected(E::SelfLoop{u});
  const auto key = ordered(u, v);
  if (scan_rows(adjacency_, u, v)) return std::unexpected(E::DuplicateEdge{u, v});

  const std::uint64_t id = edges_.size();
  edges_.push_back({id, key.first, key.second});
  adjacency_[u].push_back({v, id});
  adjacency_[v].push_back({u, id});
  return id;
}

std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> Graph::edge_ids_by_endpoints() const {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> ids;
  for (const GraphEdge& edge : edges_) ids.emplace(std::pair{edge.smaller, edge.larger}, edge.id);
  return ids;
}

std::optional<std::uint64_t> Graph::edge_between(std::uint64_t u, std::uint64_t v) const {
  if (u >= node_count_ || v >= node_count_) return std::nullopt;
  return scan_rows(adjacency_, u, v);
}

}  // namespace tarvex::ringdecomposer

#include "ringdecomposer/graph.hpp"

#include <algorithm>

namespace tarvex::ringdecomposer {

namespace {

std::pair<std::uint64_t, std::uint64_t> ordered(std::uint64_t u, std::uint64_t v) {
  return {std::min(u, v), std::max(u, v)};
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
  if (edge_ids_by_endpoints_.contains(key)) return std::unexpected(E::DuplicateEdge{u, v});

  const std::uint64_t id = edges_.size();
  edges_.push_back({id, key.first, key.second});
  edge_ids_by_endpoints_.emplace(key, id);
  adjacency_[u].push_back({v, id});
  adjacency_[v].push_back({u, id});
  return id;
}

std::optional<std::uint64_t> Graph::edge_between(std::uint64_t u, std::uint64_t v) const {
  const auto found = edge_ids_by_endpoints_.find(ordered(u, v));
  if (found == edge_ids_by_endpoints_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tarvex::ringdecomposer

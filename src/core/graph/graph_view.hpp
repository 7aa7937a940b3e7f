// The graph that the path, subgraph and component searches read: atom
// count, atomic numbers, bond ends and the neighbour rows, taken from a
// molecule topology or from a query graph.
//
// A topology's own adjacency is borrowed; a query graph has none, so the
// view builds one in bond order (each bond adds an entry to the row of each
// end, as a topology's adjacency does). Query bonds whose ends are not atoms
// of the graph are left out of the rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/adjacency.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

class GraphView {
 public:
  // The topology must outlive the view.
  explicit GraphView(const model::TopologyBlock& topology);
  explicit GraphView(const model::QueryGraph& graph);
  GraphView(const model::TopologyBlock&&) = delete;
  GraphView(const model::QueryGraph&&) = delete;

  [[nodiscard]] std::uint64_t atom_count() const { return atomic_numbers_.size(); }
  [[nodiscard]] std::uint64_t bond_count() const { return bond_ends_.size(); }
  [[nodiscard]] bool is_hydrogen(std::uint64_t atom) const { return atomic_numbers_[atom] == 1; }
  [[nodiscard]] const std::array<std::uint64_t, 2>& bond_ends(std::uint64_t bond) const {
    return bond_ends_[bond];
  }
  // The (neighbour, bond) entries of the atom in stored order; empty for an
  // atom without a row.
  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbors(std::uint64_t atom) const {
    return model::adjacency_neighbors(*adjacency_, atom);
  }

 private:
  std::vector<std::uint8_t> atomic_numbers_;
  std::vector<std::array<std::uint64_t, 2>> bond_ends_;
  std::unique_ptr<model::Adjacency> owned_adjacency_;
  const model::Adjacency* adjacency_ = nullptr;
};

}  // namespace tarvex::core

// Bond-count distances and shortest atom paths for the clean-up stages.
//
// Distances are those of the unweighted topological distance matrix (number
// of bonds on a shortest path, 1e8 between atoms that no path joins), but a
// row is computed by one breadth-first search the first time it is asked
// for: the clean-up stages read a few rows at most, and a molecule of many
// thousand atoms must not pay for (or hold) the whole square matrix.
//
// The shortest path is found by breadth-first search over the adjacency in
// stored order; the end atom is taken the first time it is seen as a
// neighbour, so among equally short paths the one through the earliest
// queued atom wins.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "errors/core_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

// The distance of atoms that no path joins.
inline constexpr double kUnreachable = 1e8;

class GraphDistances {
 public:
  explicit GraphDistances(const model::TopologyBlock& topology);

  // Bond count between two atoms of the molecule.
  double at(std::uint64_t from, std::uint64_t to);

 private:
  const std::vector<std::int32_t>& row(std::uint64_t from);

  const model::TopologyBlock* topology_;
  // Rows by source atom; dropped all together when they would exceed the
  // memory budget.
  std::vector<std::vector<std::int32_t>> rows_;
  std::uint64_t held_entries_ = 0;
  std::vector<std::uint64_t> queue_;
};

// The atoms of a shortest path from `begin` to `end`, both included; empty
// when they are not connected. Out-of-range or equal ends are errors.
std::expected<std::vector<std::uint64_t>, errors::CoreOperationError> shortest_atom_path(
    const model::TopologyBlock& topology, std::uint64_t begin, std::uint64_t end);

}  // namespace tarvex::depict

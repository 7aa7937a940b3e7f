// Bond-count distances for the clean-up stages.
//
// Distances are those of the unweighted topological distance matrix (number
// of bonds on a shortest path, `core::kUnreachableDistance` between atoms
// that no path joins), but a row is computed by one breadth-first search the
// first time it is asked for: the clean-up stages read a few rows at most,
// and a molecule of many thousand atoms must not pay for (or hold) the whole
// square matrix. Shortest atom paths come from `core::shortest_atom_path`.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graph/distance_matrix.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

// The distance of atoms that no path joins.
inline constexpr double kUnreachable = core::kUnreachableDistance;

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

}  // namespace tarvex::depict

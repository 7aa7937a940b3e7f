// The neighbour rows of a query graph.
//
// A query graph keeps no adjacency of its own: every walk derives it from
// the bond rows, bonds taken in increasing index, each bond appended to its
// begin atom's row as (end atom, bond) and to its end atom's row as (begin
// atom, bond). That is the storage order chirality refers to.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/query.hpp"

namespace tarvex::smarts {

struct QueryNeighbor {
  std::uint64_t atom = 0;
  std::uint64_t bond = 0;
  friend bool operator==(const QueryNeighbor&, const QueryNeighbor&) = default;
};

struct QueryAdjacency {
  // atom count + 1 offsets into `entries`.
  std::vector<std::uint32_t> offsets;
  std::vector<QueryNeighbor> entries;

  [[nodiscard]] std::span<const QueryNeighbor> row(std::uint64_t atom) const {
    if (atom + 1 >= offsets.size()) return {};
    return {entries.data() + offsets[atom], entries.data() + offsets[atom + 1]};
  }
  [[nodiscard]] std::size_t degree(std::uint64_t atom) const { return row(atom).size(); }
};

// Bonds whose ends lie outside the atoms are left out.
QueryAdjacency build_query_adjacency(const model::QueryGraph& graph);
QueryAdjacency build_query_adjacency(std::size_t atom_count,
                                     std::span<const model::QueryBond> bonds);

}  // namespace tarvex::smarts

// Two traversals of the molecular graph: one shortest atom path between two
// atoms (breadth first), and the numbering of connected fragments.
//
// Fragment k is the one whose lowest atom index is the k-th smallest, and
// each fragment lists its atoms in ascending order, whatever the traversal.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "errors/core_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct FragmentIds {
  // One fragment index per atom.
  std::vector<std::uint64_t> atom_fragment;
  // Per fragment its ascending atom indices.
  std::vector<std::vector<std::uint64_t>> fragments;
  friend bool operator==(const FragmentIds&, const FragmentIds&) = default;
};

// begin ... end, both included; empty when end cannot be reached. Of several
// shortest paths, the one through the earliest-queued atom wins, and among
// its neighbours the adjacency order decides. Fails with AtomOutOfRange
// (role "begin", then "end") or EqualShortestPathEndpoints.
std::expected<std::vector<std::uint64_t>, errors::CoreOperationError> shortest_atom_path(
    const model::TopologyBlock& topology, std::uint64_t begin, std::uint64_t end);

FragmentIds atom_fragment_ids(const model::TopologyBlock& topology);
FragmentIds query_fragment_ids(const model::QueryGraph& graph);

}  // namespace tarvex::core

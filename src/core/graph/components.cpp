/*
 * Walks adjacency rows in two ways: breadth first for one shortest path, and depth first with an
 * explicit stack to number connected fragments. The labelling is a template over a row reader, so
 * molecule topologies and query graphs share one loop and differ only in how an atom's neighbours
 * are read. All working storage is local to a call.
 */
#include "core/graph/components.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/graph/graph_view.hpp"

namespace tarvex::core {

namespace {

// Marks both an atom without a fragment and an atom without a predecessor. Real indices lie below
// the atom count, so they cannot equal it.
constexpr std::uint64_t kUnassigned = std::numeric_limits<std::uint64_t>::max();

// Iterative depth-first labelling over any neighbour-row reader.
template <class Rows>
FragmentIds label_fragments(std::uint64_t atom_count, Rows rows) {
  FragmentIds ids;
  ids.atom_fragment.assign(static_cast<std::size_t>(atom_count), kUnassigned);
  std::vector<std::uint64_t> stack;
  std::uint64_t next_fragment = 0;
  // Starting from the lowest unlabelled atom fixes the numbering: with a single bond 0-2 among
  // three atoms, fragment 0 is {0, 2} and fragment 1 is {1}.
  for (std::uint64_t start = 0; start < atom_count; ++start) {
    if (ids.atom_fragment[start] != kUnassigned) continue;
    const std::uint64_t fragment = next_fragment++;
    ids.atom_fragment[start] = fragment;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint64_t atom = stack.back();
      stack.pop_back();
      for (const model::AdjacencyEntry& entry : rows(atom)) {
        const std::uint64_t neighbor = entry.neighbor.value;
        if (neighbor >= atom_count || ids.atom_fragment[neighbor] != kUnassigned) continue;
        // The label is set on pushing, not on popping, so an atom reachable by several bonds
        // enters the stack once.
        ids.atom_fragment[neighbor] = fragment;
        stack.push_back(neighbor);
      }
    }
  }
  ids.fragments.resize(static_cast<std::size_t>(next_fragment));
  // A second pass in index order gives sorted lists without a sort, since the stack visits atoms
  // in no useful order.
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    ids.fragments[ids.atom_fragment[atom]].push_back(atom);
  }
  return ids;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, errors::CoreOperationError> shortest_atom_path(
    const model::TopologyBlock& topology, std::uint64_t begin, std::uint64_t end) {
  using errors::CoreOperationError;
  const std::uint64_t n = topology.atoms.size();
  if (begin >= n) {
    return std::unexpected(CoreOperationError::AtomOutOfRange{"begin", model::AtomId(begin), n});
  }
  if (end >= n) {
    return std::unexpected(CoreOperationError::AtomOutOfRange{"end", model::AtomId(end), n});
  }
  if (begin == end) {
    return std::unexpected(CoreOperationError::EqualShortestPathEndpoints{model::AtomId(begin)});
  }

  std::vector<std::uint64_t> predecessor(static_cast<std::size_t>(n), kUnassigned);
  std::vector<std::uint8_t> visited(static_cast<std::size_t>(n), 0);
  std::vector<std::uint64_t> queue;
  queue.reserve(static_cast<std::size_t>(n));
  queue.push_back(begin);
  visited[begin] = 1;
  bool found = false;
  // The queue is read by index and keeps its entries, because the loop body appends to it. Atoms
  // leave in order of distance from the start, so the first sight of the target is along a
  // shortest path.
  for (std::size_t head = 0; head < queue.size() && !found; ++head) {
    const std::uint64_t atom = queue[head];
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      // The target is taken when first seen, before the visited test.
      if (neighbor == end) {
        predecessor[end] = atom;
        found = true;
        // Leaves only the neighbour loop; the flag in the outer condition ends the search.
        break;
      }
      if (neighbor >= n || visited[neighbor] != 0) continue;
      visited[neighbor] = 1;
      predecessor[neighbor] = atom;
      queue.push_back(neighbor);
    }
  }
  if (!found) return std::vector<std::uint64_t>{};
  std::vector<std::uint64_t> path{end};
  // Predecessors lead from the target back to the start, which has none itself, so the walk must
  // stop there. For 0-1-2 it collects 2, 1, 0 before the reversal.
  for (std::uint64_t atom = end; atom != begin;) {
    atom = predecessor[atom];
    path.push_back(atom);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

FragmentIds atom_fragment_ids(const model::TopologyBlock& topology) {
  return label_fragments(topology.atoms.size(), [&](std::uint64_t atom) {
    return model::adjacency_neighbors(topology.adjacency, atom);
  });
}

FragmentIds query_fragment_ids(const model::QueryGraph& graph) {
  // The view outlives the labelling call, which the lambda needs because it captures the view by
  // reference.
  const GraphView view(graph);
  return label_fragments(view.atom_count(), [&](std::uint64_t atom) { return view.neighbors(atom); });
}

}  // namespace tarvex::core

// Enumeration of the cycles of one cycle family: every combination of a
// shortest path from the root to p and one from the root to q, closed through
// p-q or p-x-q.
//
// The enumerators borrow the component they walk; it must outlive them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace tarvex::ringdecomposer {

// Depth-first walk over the root's shortest-path DAG from a start vertex back
// to the root; `path` holds the component edges of the current path.
struct ShortestPathEnumerator {
  struct Frame {
    std::optional<std::vector<std::uint8_t>> saved_prefix;  // path before a branch
    std::uint64_t vertex = 0;
    std::size_t next_predecessor = 0;
  };

  const DecomposedComponent* component = nullptr;
  std::uint64_t root = 0;
  std::vector<Frame> stack;
  std::vector<std::uint8_t> path;  // one 0/1 byte per component edge
};

// Starts at `start` and advances to the first path at once.
ShortestPathEnumerator shortest_path_enumerator(const DecomposedComponent& component,
                                                std::uint64_t root, std::uint64_t start);

// Advances to the next path; false once every path has been reported.
bool next_shortest_path(ShortestPathEnumerator& enumerator);

struct FamilyCycleIter {
  const DecomposedComponent* component = nullptr;
  std::uint64_t family = 0;
  ShortestPathEnumerator left;   // paths from p
  ShortestPathEnumerator right;  // paths from q
  std::vector<std::uint8_t> edges;
  bool active = false;
};

FamilyCycleIter family_cycle_iter(const DecomposedComponent& component, std::uint64_t family);

// The next cycle as decomposed-graph edge ids in ascending component edge
// order, or nothing when the family is exhausted.
std::optional<std::vector<std::uint64_t>> next_family_cycle(FamilyCycleIter& iter);

}  // namespace tarvex::ringdecomposer

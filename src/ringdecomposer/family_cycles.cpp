/*
 * Lists the cycles of one family one at a time, as graph edge indices. Two path enumerators walk
 * the root's DAG from p and from q, and each pair of their paths plus the closing edges gives one
 * cycle. family_cycle_iter places both on their first path; each next_family_cycle call returns
 * the current pair and then moves on. Both structures keep a pointer to the component, which has
 * to outlive them.
 */
#include "ringdecomposer/family_cycles.hpp"

#include <utility>

#include "ringdecomposer/invariant.hpp"

namespace tarvex::ringdecomposer {

namespace {

using detail::expect_invariant;

}  // namespace

ShortestPathEnumerator shortest_path_enumerator(const DecomposedComponent& component,
                                                std::uint64_t root, std::uint64_t start) {
  ShortestPathEnumerator enumerator;
  enumerator.component = &component;
  enumerator.root = root;
  enumerator.stack.push_back({std::nullopt, start, 0});
  enumerator.path.assign(component.component.graph.edge_count(), 0);
  expect_invariant(next_shortest_path(enumerator), "a source cycle family has a root path");
  return enumerator;
}

// A depth-first walk that resumes from the saved stack. When a frame reaches the root, `path`
// holds a full path, and the frames still stacked are branches with untried predecessors.
bool next_shortest_path(ShortestPathEnumerator& enumerator) {
  const Graph& graph = enumerator.component->component.graph;
  const auto& rows = enumerator.component->shortest_paths.directed_paths[enumerator.root].adjacency;
  while (!enumerator.stack.empty()) {
    auto& frame = enumerator.stack.back();
    if (frame.vertex == enumerator.root) {
      enumerator.stack.pop_back();
      return true;
    }
    const auto& predecessors = rows[frame.vertex];
    expect_invariant(frame.next_predecessor < predecessors.size(),
                     "a source cycle family has a root path");
    const std::uint64_t u = predecessors[frame.next_predecessor];
    const auto edge = graph.edge_between(frame.vertex, u);
    expect_invariant(edge.has_value(), "a shortest-path DAG arc is a component edge");

    if (predecessors.size() == 1) {
      enumerator.path[*edge] = 1;
      // A single predecessor leaves no choice, so the frame moves along in place and saves no
      // prefix.
      frame.vertex = u;
      continue;
    }
    // A branch: every predecessor continues the same prefix.
    if (frame.next_predecessor == 0) {
      frame.saved_prefix = enumerator.path;
    } else {
      expect_invariant(frame.saved_prefix.has_value(), "source split saved its prefix");
      // Drops the edges that the previous alternative laid beyond this branch.
      enumerator.path = *frame.saved_prefix;
    }
    enumerator.path[*edge] = 1;
    // A branch on its last predecessor is popped before the push, so it is not resumed. `frame`
    // must not be used from here on.
    if (++frame.next_predecessor == predecessors.size()) enumerator.stack.pop_back();
    enumerator.stack.push_back({std::nullopt, u, 0});
  }
  return false;
}

FamilyCycleIter family_cycle_iter(const DecomposedComponent& component, std::uint64_t family) {
  const CycleFamily& f = component.cycle_families.families[family];
  FamilyCycleIter iter;
  iter.component = &component;
  iter.family = family;
  iter.left = shortest_path_enumerator(component, f.r, f.p);
  iter.right = shortest_path_enumerator(component, f.r, f.q);
  iter.edges.assign(component.component.graph.edge_count(), 0);
  iter.active = true;
  return iter;
}

std::optional<std::vector<std::uint64_t>> next_family_cycle(FamilyCycleIter& iter) {
  if (!iter.active) return std::nullopt;
  const DecomposedComponent& component = *iter.component;
  const Graph& graph = component.component.graph;
  const CycleFamily& family = component.cycle_families.families[iter.family];

  // Overwrites every entry, which also clears the closing edges of the previous cycle.
  for (std::size_t e = 0; e < iter.edges.size(); ++e) {
    iter.edges[e] = iter.left.path[e] | iter.right.path[e];
  }
  const auto close = [&](std::uint64_t a, std::uint64_t b) {
    const auto edge = graph.edge_between(a, b);
    expect_invariant(edge.has_value(), "a cycle-family closing edge exists");
    iter.edges[*edge] = 1;
  };
  if (family.x) {
    close(family.p, *family.x);
    close(family.q, *family.x);
  } else {
    close(family.p, family.q);
  }
  std::vector<std::uint64_t> cycle;
  for (std::size_t e = 0; e < iter.edges.size(); ++e) {
    if (iter.edges[e]) cycle.push_back(component.component.original_edges[e]);
  }

  // The right side turns fastest: 2 left and 3 right paths give 6 cycles, with the right
  // enumerator started afresh for the second left path. When both are used up, the next call
  // returns nothing.
  if (!next_shortest_path(iter.right)) {
    if (next_shortest_path(iter.left)) {
      iter.right = shortest_path_enumerator(component, family.r, family.q);
    } else {
      iter.active = false;
    }
  }
  return cycle;
}

}  // namespace tarvex::ringdecomposer

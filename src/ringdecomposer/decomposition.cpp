/*
 * Splits a graph into cyclic biconnected components and finds the cycle families, unique ring
 * families and relevant-cycle count of each. find_relevant_cycles drives the work: it refuses an
 * empty graph, returns early for a forest and hands each component to decompose_component. There
 * shortest_paths must run first, because cycle_families reads its distance and reachability tables
 * and fills the path DAGs it left empty. Inside a component all indices are local; original_nodes
 * and original_edges lead back to the graph.
 */
#include "ringdecomposer/decomposition.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ringdecomposer/invariant.hpp"
#include "ringdecomposer/relevance.hpp"

namespace tarvex::ringdecomposer {

namespace {

using detail::expect_invariant;
using Id = std::uint64_t;

// A vertex is marked when pushed, not when popped, so it enters the stack once however many edges
// lead to it. An isolated vertex counts as a component.
Id count_connected_components(const Graph& graph) {
  const Id n = graph.node_count();
  std::vector<bool> seen(n, false);
  std::vector<Id> stack;
  Id components = 0;
  for (Id start = 0; start < n; ++start) {
    if (seen[start]) continue;
    ++components;
    seen[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const Id v = stack.back();
      stack.pop_back();
      for (const GraphNeighbour& entry : graph.neighbours(v)) {
        if (seen[entry.node]) continue;
        seen[entry.node] = true;
        stack.push_back(entry.node);
      }
    }
  }
  return components;
}

// Tarjan's biconnected components: the component id (from 1) of every edge.
// An explicit stack replaces recursion so long chains cannot exhaust it; the
// visiting order, and so the id order, is that of the recursive search.
std::vector<Id> biconnected_component_ids(const Graph& graph) {
  const Id n = graph.node_count();
  std::vector<Id> discovery(n, 0);
  std::vector<Id> low(n, 0);
  std::vector<Id> component_of_edge(graph.edge_count(), 0);
  std::vector<Id> edge_stack;
  Id counter = 0;
  Id next_id = 0;

  struct Frame {
    Id vertex;
    std::optional<Id> parent;
    Id via_edge;  // edge from the parent; meaningless for a search root
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  const auto enter = [&](Id v, std::optional<Id> parent, Id via_edge) {
    ++counter;
    discovery[v] = low[v] = counter;
    frames.push_back({v, parent, via_edge, 0});
  };

  for (Id start = 0; start < n; ++start) {
    if (discovery[start] != 0) continue;
    enter(start, std::nullopt, 0);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Id v = frame.vertex;
      const auto& row = graph.neighbours(v);
      if (frame.next < row.size()) {
        const GraphNeighbour entry = row[frame.next++];
        const Id w = entry.node;
        if (discovery[w] == 0) {
          edge_stack.push_back(entry.edge);
          enter(w, v, entry.edge);  // invalidates `frame`
        } else if (frame.parent != w && discovery[w] < discovery[v]) {
          // An edge back to an ancestor, pushed from its later-visited end only. Skipping the
          // parent by vertex is right as long as two vertices share at most one edge.
          edge_stack.push_back(entry.edge);
          low[v] = std::min(low[v], discovery[w]);
        }
        continue;
      }
      const Frame done = frame;
      frames.pop_back();
      if (!done.parent) continue;
      const Id parent = *done.parent;
      low[parent] = std::min(low[parent], low[done.vertex]);
      // Nothing below the child reaches above the parent, so the edges stacked from `via_edge` on
      // form one component. In a triangle 0-1-2 with a tail 2-3, visited in index order, vertex 3
      // has low 4 against discovery 3 of vertex 2, so the tail gets id 1; the triangle closes at
      // vertex 0 and gets id 2.
      if (low[done.vertex] >= discovery[parent]) {
        const Id id = ++next_id;
        while (!edge_stack.empty()) {
          const Id edge = edge_stack.back();
          edge_stack.pop_back();
          component_of_edge[edge] = id;
          if (edge == done.via_edge) break;
        }
      }
    }
  }
  return component_of_edge;
}

// The cyclic biconnected components (two or more edges), in component id order.
std::vector<BiconnectedComponent> cyclic_components(const Graph& graph) {
  const std::vector<Id> component_of_edge = biconnected_component_ids(graph);
  Id max_id = 0;
  for (Id id : component_of_edge) max_id = std::max(max_id, id);
  std::vector<std::vector<Id>> edges_by_id(max_id + 1);
  for (Id edge = 0; edge < component_of_edge.size(); ++edge) {
    edges_by_id[component_of_edge[edge]].push_back(edge);
  }

  std::vector<BiconnectedComponent> components;
  constexpr Id kUnmapped = ~Id{0};
  std::vector<Id> local_of(graph.node_count(), kUnmapped);
  for (Id id = 1; id <= max_id; ++id) {
    const std::vector<Id>& edges = edges_by_id[id];
    if (edges.size() < 2) continue;  // a bridge
    BiconnectedComponent component;
    component.original_edges = edges;
    for (Id edge : edges) {
      for (Id node : {graph.edges()[edge].smaller, graph.edges()[edge].larger}) {
        if (local_of[node] != kUnmapped) continue;
        local_of[node] = component.original_nodes.size();
        component.original_nodes.push_back(node);
      }
    }
    component.graph = Graph(component.original_nodes.size());
    // Added in the order of `original_edges`, which is read as the map from local edge index to
    // graph edge.
    for (Id edge : edges) {
      const GraphEdge& ends = graph.edges()[edge];
      const auto added =
          component.graph.add_graph_edge(local_of[ends.smaller], local_of[ends.larger]);
      expect_invariant(added.has_value(), "component edge is new");
    }
    // Only the touched entries are reset. A cut vertex belongs to several components and needs a
    // fresh local index in each.
    for (Id node : component.original_nodes) local_of[node] = kUnmapped;
    components.push_back(std::move(component));
  }
  return components;
}

// Vertex order π: by degree in the component, ties by index.
struct PiOrder {
  const Graph& graph;
  // A strict total order, since the index settles equal degrees: vertex 5 with two neighbours
  // comes before vertex 1 with three.
  bool less(Id a, Id b) const {
    const auto da = graph.neighbours(a).size();
    const auto db = graph.neighbours(b).size();
    return da != db ? da < db : a < b;
  }
};

// Breadth-first search from `root`: `step(u, v)` is called for every edge
// out of each dequeued vertex u, and v joins the queue when it returns true.
// `queue` is storage reused from search to search.
template <class Step>
void breadth_first(const Graph& graph, Id root, std::vector<Id>& queue, const Step& step) {
  queue.assign(1, root);
  // Indexed rather than iterated, because `queue` grows inside the loop. `step` has to refuse
  // vertices it has already accepted, or the search would not end.
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Id u = queue[head];
    for (const GraphNeighbour& entry : graph.neighbours(u)) {
      if (step(u, entry.node)) queue.push_back(entry.node);
    }
  }
}

// Runs two searches per root. The tables hold n * n entries each, so memory grows with the square
// of the component size.
ShortestPathInfo shortest_paths(const Graph& graph) {
  const Id n = graph.node_count();
  const PiOrder pi{graph};
  ShortestPathInfo info;
  info.predecessor.assign(n, std::vector<std::optional<Id>>(n));
  info.distance.assign(n, std::vector<std::optional<Id>>(n));
  info.reachable.assign(n, std::vector<bool>(n, false));
  info.directed_paths.assign(n, DirectedPathGraph{n, std::vector<std::vector<Id>>(n)});

  // A breadth-first queue visits each vertex at most once per root, so a
  // vector of n slots read from the front serves every search.
  std::vector<Id> queue;
  queue.reserve(n);
  // Pass 1: breadth-first search from each root through vertices ordered before it.
  for (Id r = 0; r < n; ++r) {
    auto& pred = info.predecessor[r];
    auto& dist = info.distance[r];
    dist[r] = 0;
    pred[r] = r;
    breadth_first(graph, r, queue, [&](Id u, Id v) {
      // Only vertices ordered before r are entered, so a cycle later built from `reachable` has r
      // as its highest vertex and is not found again from another root.
      if (dist[v] || !pi.less(v, r)) return false;
      pred[v] = u;
      dist[v] = *dist[u] + 1;
      info.reachable[r][v] = true;
      return true;
    });
  }
  // Pass 2: true distances; a vertex found shorter than before was not
  // reachable through lower-ordered vertices at its true distance.
  std::vector<std::optional<Id>> true_distance(n);
  for (Id r = 0; r < n; ++r) {
    auto& pred = info.predecessor[r];
    auto& dist = info.distance[r];
    std::fill(true_distance.begin(), true_distance.end(), std::nullopt);
    true_distance[r] = 0;
    breadth_first(graph, r, queue, [&](Id u, Id v) {
      if (true_distance[v]) return false;
      true_distance[v] = *true_distance[u] + 1;
      // On equal distance the entry from pass 1 stands, and with it a chain through lower-ordered
      // vertices. If pass 1 took three steps to v and a higher-ordered vertex gives two, the
      // distance becomes 2 and `reachable` is cleared.
      if (!dist[v] || *true_distance[v] < *dist[v]) {
        info.reachable[r][v] = false;
        pred[v] = u;
        dist[v] = true_distance[v];
      }
      return true;
    });
  }
  return info;
}

// Marks the edges of the predecessor chain from `from` back to `root`.
void mark_predecessor_chain(const Graph& graph, const ShortestPathInfo& info, Id root, Id from,
                            std::vector<std::uint8_t>& marks) {
  Id v = from;
  while (v != root) {
    const auto u = info.predecessor[root][v];
    expect_invariant(u.has_value(), "reachable path has predecessor");
    const auto edge = graph.edge_between(*u, v);
    expect_invariant(edge.has_value(), "path edge exists");
    marks[*edge] = 1;
    v = *u;
  }
}

// True when the predecessor chains from a and from b back to the root share
// only the root. `scratch` is all zero on entry and on return.
bool paths_meet_only_at_root(const ShortestPathInfo& info, Id root, Id a, Id b,
                             std::vector<std::uint8_t>& scratch) {
  const auto& pred = info.predecessor[root];
  const auto step = [&](Id v) {
    const auto u = pred[v];
    expect_invariant(u.has_value(), "reachable path has predecessor");
    return *u;
  };
  for (Id v = a; v != root; v = step(v)) scratch[v] = 1;
  bool disjoint = true;
  // Stops at the first shared vertex. The chain from a is then walked again to clear its own
  // marks, which avoids wiping all of `scratch`.
  for (Id v = b; v != root && disjoint; v = step(v)) disjoint = scratch[v] == 0;
  for (Id v = a; v != root; v = step(v)) scratch[v] = 0;
  return disjoint;
}

// Expects p and q to be reachable from r by chains that meet only at r; otherwise the weight would
// not equal the number of marked edges. Two chains of length 2 give weight 5 with the edge p-q, or
// 6 through x.
CycleFamily make_family(const Graph& graph, const ShortestPathInfo& info, Id r, Id p, Id q,
                        std::optional<Id> x) {
  const auto& dist = info.distance[r];
  CycleFamily family;
  family.r = r;
  family.p = p;
  family.q = q;
  family.x = x;
  family.weight = *dist[p] + *dist[q] + (x ? 2 : 1);
  family.prototype.assign(graph.edge_count(), 0);
  mark_predecessor_chain(graph, info, r, p, family.prototype);
  mark_predecessor_chain(graph, info, r, q, family.prototype);
  const auto close = [&](Id a, Id b) {
    const auto edge = graph.edge_between(a, b);
    expect_invariant(edge.has_value(), "cycle edge exists");
    family.prototype[*edge] = 1;
  };
  if (x) {
    close(p, *x);
    close(q, *x);
  } else {
    close(p, q);
  }
  return family;
}

void append_unique(std::vector<Id>& row, Id value) {
  if (std::find(row.begin(), row.end(), value) == row.end()) row.push_back(value);
}

// Vismara's cycle families of one component, sorted stably by weight; also
// fills the per-root shortest-path DAGs.
CycleFamilies cycle_families(const Graph& graph, ShortestPathInfo& info) {
  const Id n = graph.node_count();
  const PiOrder pi{graph};
  CycleFamilies result;
  std::vector<std::uint8_t> scratch(n);
  std::vector<Id> s;
  for (Id r = 0; r < n; ++r) {
    const auto& dist = info.distance[r];
    const auto& reachable = info.reachable[r];
    auto& dag = info.directed_paths[r].adjacency;
    for (Id y = 0; y < n; ++y) {
      if (!reachable[y]) continue;
      expect_invariant(dist[y].has_value(), "reachable y");
      s.clear();
      for (const GraphNeighbour& entry : graph.neighbours(y)) {
        const Id z = entry.node;
        if (!reachable[z]) continue;
        expect_invariant(dist[z].has_value(), "reachable z");
        if (*dist[z] + 1 == *dist[y]) {
          s.push_back(z);
        } else if (*dist[z] == *dist[y] && pi.less(z, y) &&
                   paths_meet_only_at_root(info, r, y, z, scratch)) {
          // An odd cycle closed by the edge y-z. Both ends see this edge, and the order test lets
          // only one of them add it. In a triangle both lie at distance 1, giving weight 3.
          result.families.push_back(make_family(graph, info, r, y, z, std::nullopt));
        }
        // The root is never flagged reachable from itself, so it does not turn up as a z, and the
        // arc from a vertex at distance 1 is added here. Each reachable neighbour y offers it
        // again, hence the check for repeats.
        if (*dist[z] == 1) append_unique(dag[z], r);
      }
      // Even cycles: y joins two of its predecessors. In the four-cycle 0-1-2-3 with root 3, y = 1
      // has predecessors 0 and 2 at distance 1, giving weight 1 + 1 + 2 = 4.
      for (std::size_t i = 0; i < s.size(); ++i) {
        for (std::size_t j = i + 1; j < s.size(); ++j) {
          if (paths_meet_only_at_root(info, r, s[i], s[j], scratch)) {
            result.families.push_back(make_family(graph, info, r, s[i], s[j], y));
          }
        }
      }
      for (Id z : s) {
        if (z != y) append_unique(dag[y], z);
      }
    }
  }
  // Families of equal weight keep their order of discovery. UrfInfo refers to families by index,
  // so the sort has to come before it is filled.
  std::stable_sort(result.families.begin(), result.families.end(),
                   [](const CycleFamily& a, const CycleFamily& b) { return a.weight < b.weight; });
  return result;
}

}  // namespace

std::expected<std::optional<ComponentDecomposition>, RingDecomposerError> decompose_component(
    BiconnectedComponent component, std::vector<UniqueRingFamily>& urfs) {
  DecomposedComponent decomposed;
  decomposed.shortest_paths = shortest_paths(component.graph);
  decomposed.cycle_families = cycle_families(component.graph, decomposed.shortest_paths);
  // Moved only now, because both calls above read the component's graph.
  decomposed.component = std::move(component);
  if (decomposed.cycle_families.families.empty()) return std::nullopt;
  auto count = detail::relate_and_count(decomposed, urfs);
  if (!count) return std::unexpected(count.error());
  return ComponentDecomposition{std::move(decomposed), *count};
}

std::expected<RingDecomposition, RingDecomposerError> find_relevant_cycles(Graph graph) {
  if (graph.node_count() == 0) return std::unexpected(RingDecomposerError::EmptyGraph{});

  RingDecomposition result;
  const Id connected = count_connected_components(graph);
  // A graph is a forest exactly when nodes = edges + components: 5 nodes and 3 edges in 2 parts
  // give 5 = 3 + 2, and an extra edge inside a part breaks the equality.
  if (graph.node_count() == graph.edge_count() + connected) {
    result.graph = std::move(graph);
    return result;  // a forest has no cycles
  }

  double total = 0.0;
  for (BiconnectedComponent& component : cyclic_components(graph)) {
    // Appends to `result.urfs` directly; on an error the partial result is dropped.
    auto decomposed = decompose_component(std::move(component), result.urfs);
    if (!decomposed) return std::unexpected(decomposed.error());
    if (!*decomposed) continue;
    total += (*decomposed)->relevant_cycle_count;
    // Checked after every addition, as two finite counts can add up to infinity.
    if (!std::isfinite(total)) {
      return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
    }
    result.components.push_back(std::move((*decomposed)->component));
  }
  result.relevant_cycle_count = total;
  result.graph = std::move(graph);
  return result;
}

}  // namespace tarvex::ringdecomposer

/*
 * Turns stored tables back into a RingDecomposition, or returns the message of the first check
 * that fails. Graph-wide values are checked first, then each component passes through mapping,
 * shortest-path, family and URF checks before its tables are moved into the result. The order
 * matters, because later checks index with sizes and ids that earlier ones have bounded. The full
 * graph is moved last, since the mapping check of every component reads it.
 */
#include "ringdecomposer/restore.hpp"

#include <cmath>
#include <utility>

namespace tarvex::ringdecomposer {

namespace {

using Id = std::uint64_t;
using Failure = std::unexpected<std::string>;

// The returned type converts both to the optional failure of the check functions and to the error
// side of the final std::expected, so one helper serves both.
Failure fail(const char* message) { return Failure(std::string(message)); }

bool adjacent(const Graph& graph, Id a, Id b) { return graph.edge_between(a, b).has_value(); }

std::optional<Failure> check_mapping(const Graph& graph, const StoredRingComponent& c) {
  const Id s = c.graph.node_count();
  const Id e = c.graph.edge_count();
  // A component in which every edge lies on a cycle has at least as many edges as nodes: a
  // triangle has 3 and 3, while a tree on 3 nodes has only 2 edges and is refused. The size
  // comparisons also bound the indexing below.
  if (s < 1 || s > e || c.original_nodes.size() != s || c.original_edges.size() != e) {
    return fail("invalid RDL cyclic component dimensions");
  }
  std::vector<bool> node_seen(graph.node_count(), false);
  for (Id node : c.original_nodes) {
    if (node >= graph.node_count()) return fail("RDL component node out of range");
    if (node_seen[node]) return fail("duplicate RDL component node");
    node_seen[node] = true;
  }
  std::vector<bool> edge_seen(graph.edge_count(), false);
  for (Id k = 0; k < e; ++k) {
    const Id edge = c.original_edges[k];
    if (edge >= graph.edge_count()) return fail("RDL component edge out of range");
    if (edge_seen[edge]) return fail("duplicate RDL component edge");
    edge_seen[edge] = true;
    // Edge ids follow insertion order, so position k in the component's edge list is the edge that
    // original_edges[k] describes.
    const GraphEdge& local = c.graph.edges()[k];
    const GraphEdge& global = graph.edges()[edge];
    const Id a = c.original_nodes[local.smaller];
    const Id b = c.original_nodes[local.larger];
    // Component numbering may reverse the order of the ends, so both are accepted: with
    // original_nodes {7, 2}, local edge 0-1 maps to 7 and 2, while the full graph stores 2 and 7.
    const bool same =
        (a == global.smaller && b == global.larger) || (a == global.larger && b == global.smaller);
    if (!same) return fail("RDL component edge mapping mismatch");
  }
  return std::nullopt;
}

template <typename Table>
bool square(const Table& table, Id s) {
  if (table.size() != s) return false;
  for (const auto& row : table) {
    if (row.size() != s) return false;
  }
  return true;
}

std::optional<Failure> check_shortest_paths(const StoredRingComponent& c) {
  const Id s = c.graph.node_count();
  if (!square(c.predecessor, s) || !square(c.distance, s) || !square(c.reachable, s) ||
      c.directed_paths.size() != s) {
    return fail("invalid RDL shortest-path dimensions");
  }
  for (Id root = 0; root < s; ++root) {
    const auto& pred = c.predecessor[root];
    const auto& dist = c.distance[root];
    // An unset optional compares unequal to a value, so a missing root entry is refused as well.
    if (pred[root] != root || dist[root] != Id{0}) return fail("invalid RDL shortest-path row");
    for (Id v = 0; v < s; ++v) {
      // Unset entries are allowed. A shortest path visits a vertex at most once, so with s
      // vertices no distance exceeds s - 1.
      if ((pred[v] && *pred[v] >= s) || (dist[v] && *dist[v] >= s)) {
        return fail("invalid RDL shortest-path row");
      }
    }
    if (c.directed_paths[root].size() != s) return fail("invalid RDL shortest-path row");
    for (Id m = 0; m < s; ++m) {
      // Each step must lower the distance by exactly one, so a vertex at 3 may only name
      // neighbours at 2. This rules out loops in the DAG and forces the root's own row, at
      // distance 0, to be empty.
      for (Id u : c.directed_paths[root][m]) {
        const bool valid =
            u < s && adjacent(c.graph, m, u) && dist[m] && dist[u] && *dist[m] == *dist[u] + 1;
        if (!valid) return fail("invalid RDL shortest-path DAG edge");
      }
    }
  }
  return std::nullopt;
}

// Every vertex met walking the root's DAG back from `start`, other than the
// root, must lead on toward the root.
bool path_complete(const std::vector<std::vector<Id>>& rows, Id root, Id start) {
  std::vector<bool> visited(rows.size(), false);
  std::vector<Id> stack{start};
  visited[start] = true;
  // This relies on check_shortest_paths having bounded the ids and made distances fall at each
  // step: if no vertex met is a dead end, every walk must finish at the root.
  while (!stack.empty()) {
    const Id v = stack.back();
    stack.pop_back();
    if (v == root) continue;
    if (rows[v].empty()) return false;
    for (Id u : rows[v]) {
      if (!visited[u]) {
        visited[u] = true;
        stack.push_back(u);
      }
    }
  }
  return true;
}

std::optional<Failure> check_families(const StoredRingComponent& c) {
  const Id s = c.graph.node_count();
  const Id e = c.graph.edge_count();
  for (const CycleFamily& family : c.cycle_families) {
    Id set = 0;
    // Any nonzero byte counts as one edge, so a family of weight 6 needs exactly six nonzero
    // bytes.
    for (std::uint8_t bit : family.prototype) set += bit != 0;
    const bool valid = family.r < s && family.p < s && family.q < s &&
                       (!family.x || *family.x < s) && family.prototype.size() == e &&
                       set == family.weight;
    if (!valid) return fail("invalid RDL cycle-family prototype");
    const bool closed =
        family.x ? adjacent(c.graph, *family.x, family.p) && adjacent(c.graph, *family.x, family.q)
                 : adjacent(c.graph, family.p, family.q);
    if (!closed) return fail("missing RDL cycle-family closing edge");
    // r, p and q have been range-checked above, which both this lookup and the walks need.
    const auto& rows = c.directed_paths[family.r];
    if (!path_complete(rows, family.r, family.p) || !path_complete(rows, family.r, family.q)) {
      return fail("incomplete RDL cycle-family path");
    }
  }
  return std::nullopt;
}

std::optional<Failure> check_urf_info(const StoredRingComponent& c) {
  const Id family_count = c.cycle_families.size();
  Id total = 0;
  for (Id size : c.nof_protos) {
    // Compares against the room left instead of adding first, since the sum could wrap: with a
    // total of 5, a size of 2^64 - 5 would bring it back to 0.
    if (size > ~Id{0} - total) return fail("invalid RDL family-relation dimensions");
    total += size;
  }
  if (total != family_count || c.relations.size() != c.nof_protos.size()) {
    return fail("invalid RDL family-relation dimensions");
  }
  for (std::size_t g = 0; g < c.nof_protos.size(); ++g) {
    // Group g needs one row and one column for each of its families.
    if (!square(c.relations[g], c.nof_protos[g])) {
      return fail("invalid RDL family-relation dimensions");
    }
  }
  std::vector<bool> named(family_count, false);
  for (const auto& urf : c.urfs) {
    if (urf.empty()) return fail("empty RDL unique ring family");
    for (Id index : urf) {
      if (index >= family_count) return fail("RDL family index out of range");
      // Together with the loop further down, this makes the URFs a partition of the relevant
      // families: none is irrelevant, named twice or left out.
      if (!c.cycle_families[index].relevant || named[index]) {
        return fail("invalid RDL relevant family membership");
      }
      named[index] = true;
    }
  }
  for (Id index = 0; index < family_count; ++index) {
    if (c.cycle_families[index].relevant && !named[index]) {
      return fail("incomplete RDL relevant family membership");
    }
  }
  return std::nullopt;
}

DecomposedComponent rebuild(StoredRingComponent&& c) {
  // Read before the graph is moved from, because each directed-path table below still needs the
  // node count.
  const Id s = c.graph.node_count();
  DecomposedComponent result;
  result.component = {std::move(c.graph), std::move(c.original_nodes), std::move(c.original_edges)};
  result.shortest_paths.predecessor = std::move(c.predecessor);
  result.shortest_paths.distance = std::move(c.distance);
  result.shortest_paths.reachable = std::move(c.reachable);
  for (auto& rows : c.directed_paths) {
    result.shortest_paths.directed_paths.push_back({s, std::move(rows)});
  }
  result.cycle_families.families = std::move(c.cycle_families);
  result.urf_info = {std::move(c.nof_protos), std::move(c.relations), std::move(c.urfs)};
  return result;
}

}  // namespace

std::expected<RingDecomposition, std::string> restore_ring_decomposition(
    Graph graph, std::vector<UniqueRingFamily> urfs, double relevant_cycle_count,
    std::vector<StoredRingComponent> components) {
  const double count = relevant_cycle_count;
  // The count is a double that must hold a whole number: 2.5, -1, NaN and infinity are all
  // refused.
  if (!std::isfinite(count) || std::trunc(count) != count || count < 0.0 ||
      graph.node_count() == 0) {
    return fail("invalid RDL graph or relevant-cycle count");
  }
  for (const UniqueRingFamily& urf : urfs) {
    for (Id node : urf.nodes) {
      if (node >= graph.node_count()) return fail("RDL family index out of range");
    }
    for (Id edge : urf.edges) {
      if (edge >= graph.edge_count()) return fail("RDL family index out of range");
    }
  }
  // With neither URFs nor components the graph simply has no rings, and there is nothing to match.
  // Otherwise the URFs of the components must add up to the global list, so 2 and 1 require three
  // entries.
  if (!urfs.empty() || !components.empty()) {
    Id component_urfs = 0;
    for (const StoredRingComponent& c : components) component_urfs += c.urfs.size();
    if (components.empty() || component_urfs != urfs.size()) {
      return fail("RDL component/global family count mismatch");
    }
  }

  RingDecomposition result;
  for (StoredRingComponent& c : components) {
    if (auto check = check_mapping(graph, c)) return *check;
    if (auto check = check_shortest_paths(c)) return *check;
    if (auto check = check_families(c)) return *check;
    if (auto check = check_urf_info(c)) return *check;
    // The component is moved from only after passing all four checks; if a later one fails, the
    // partly built result is discarded.
    result.components.push_back(rebuild(std::move(c)));
  }
  result.graph = std::move(graph);
  result.urfs = std::move(urfs);
  result.relevant_cycle_count = count;
  return result;
}

}  // namespace tarvex::ringdecomposer

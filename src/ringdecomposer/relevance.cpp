/*
 * Decides which cycle families of a component are relevant, gathers them into unique ring families
 * and counts the relevant cycles. The families must arrive with equal weights side by side and
 * shorter ones first: they are cut into weight groups, and elimination over GF(2) against the
 * shorter groups marks relevance and relates families of one group. Relations without a common
 * edge are then dropped, the rest is closed transitively, and each resulting class becomes one
 * URF. The relation matrices carry the state between these steps, with the diagonal standing for
 * relevance. Counting comes last and multiplies path counts taken from the root's shortest-path
 * DAG.
 */
#include "ringdecomposer/relevance.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ringdecomposer/invariant.hpp"

namespace tarvex::ringdecomposer {

namespace {

using detail::expect_invariant;
using Id = std::uint64_t;
using Row = std::vector<std::uint8_t>;

// Largest doubles below 2^512 and 2^1023: a path count at or above the first
// could square past the second, and a product or total at or above the second
// could double into infinity.
constexpr double kPathCountLimit = 0x1.fffffffffffffp+511;
constexpr double kCycleCountLimit = 0x1.fffffffffffffp+1022;

// Walks the root's shortest-path DAG back from p and from q, marking the DAG
// edges and the vertices met, then the family's closing edges and middle vertex.
void mark_family(const CycleFamily& family, const DecomposedComponent& component, Row* edges,
                 Row* nodes) {
  // Either output may be null, and its marks are then skipped. Marks are set and never cleared, so
  // several families can be gathered into the same rows.
  const Graph& graph = component.component.graph;
  const auto& rows = component.shortest_paths.directed_paths[family.r].adjacency;
  std::vector<bool> visited(graph.node_count(), false);
  std::vector<Id> stack;
  for (Id start : {family.p, family.q}) {
    // Both walks share `visited`, so the part of the DAG common to p and q is expanded once; if q
    // was already met on the way back from p, its walk is skipped.
    if (visited[start]) continue;
    visited[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const Id v = stack.back();
      stack.pop_back();
      if (nodes) (*nodes)[v] = 1;
      if (v == family.r) continue;
      for (Id u : rows[v]) {
        const auto edge = graph.edge_between(u, v);
        expect_invariant(edge.has_value(), "directed path edge exists in graph");
        if (edges) (*edges)[*edge] = 1;
        if (!visited[u]) {
          visited[u] = true;
          stack.push_back(u);
        }
      }
    }
  }
  const auto close = [&](Id a, Id b) {
    const auto edge = graph.edge_between(a, b);
    expect_invariant(edge.has_value(), "cycle edge exists");
    if (edges) (*edges)[*edge] = 1;
  };
  // With x the cycle closes over the two edges p-x and q-x. The walks begin at p and q, so x has
  // to be marked separately.
  if (family.x) {
    close(family.p, *family.x);
    close(family.q, *family.x);
    if (nodes) (*nodes)[*family.x] = 1;
  } else {
    close(family.p, family.q);
  }
}

bool is_zero(const Row& row) {
  return std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; });
}

// Gaussian elimination over GF(2) by basis rows [from, to), whose pivots sit
// on the diagonal.
void reduce(Row& row, const std::vector<Row>& basis, std::size_t from, std::size_t to) {
  // Basis row i has only zeros before column i, so clearing column i cannot bring back a column
  // cleared earlier, and the XOR may start at i. With basis row 0 = 101, the row 110 becomes 011.
  for (std::size_t i = from; i < to; ++i) {
    if (!row[i]) continue;
    const Row& pivot_row = basis[i];
    for (std::size_t c = i; c < row.size(); ++c) row[c] ^= pivot_row[c];
  }
}

// A run of families of equal weight, at indices start to start + size - 1 of the family list.
struct Group {
  std::size_t start;
  std::size_t size;
};

// Only neighbours are compared, so equal weights must stand together: weights 3, 3, 5 give {0, 2}
// and {2, 1}. An empty list gives no groups.
std::vector<Group> weight_groups(const std::vector<CycleFamily>& families) {
  std::vector<Group> groups;
  for (std::size_t i = 0; i < families.size(); ++i) {
    if (i == 0 || families[i].weight != families[i - 1].weight) groups.push_back({i, 0});
    ++groups.back().size;
  }
  return groups;
}

// Decides relevance (the prototype is independent of all shorter cycles) and
// relates families of one weight whose prototypes differ by shorter cycles.
void mark_relevance(std::vector<CycleFamily>& families, const std::vector<Group>& groups,
                    std::vector<std::vector<std::vector<bool>>>& relations) {
  // The column exchanges below reorder edges, so elimination runs on copies and the stored
  // prototypes keep the component's edge order.
  std::vector<Row> working;
  working.reserve(families.size());
  for (const CycleFamily& family : families) working.push_back(family.prototype);
  std::vector<Row> basis;

  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group group = groups[g];
    auto& relation = relations[g];
    // Basis rows before k come from shorter cycles, rows from k on from this group. Relevance is
    // judged by the first part alone, growth of the basis by both.
    const std::size_t k = basis.size();
    std::vector<std::pair<std::size_t, Row>> kept;  // (index in group, reduced prototype)

    // Rows still to be reduced or compared must share one column order, or their bits would stand
    // for different edges. Columns before the new pivot are not touched, so earlier pivots stay on
    // the diagonal.
    const auto exchange_columns = [&](std::size_t a, std::size_t b) {
      for (Row& row : basis) std::swap(row[a], row[b]);
      for (auto& entry : kept) std::swap(entry.second[a], entry.second[b]);
      for (Row& row : working) std::swap(row[a], row[b]);
    };

    for (std::size_t j = 0; j < group.size; ++j) {
      Row reduced = working[group.start + j];
      reduce(reduced, basis, 0, k);
      // A zero remainder is a sum of shorter cycles: the family is not relevant and its diagonal
      // entry stays false.
      if (is_zero(reduced)) continue;
      families[group.start + j].relevant = true;
      relation[j][j] = true;
      kept.emplace_back(j, reduced);

      Row d = std::move(reduced);
      reduce(d, basis, k, basis.size());
      if (!is_zero(d)) {
        const std::size_t m = basis.size();
        // d is nonzero and clear in the columns before m, so m is a valid column. If d[m] is 0, a
        // later set column is exchanged into its place: d = 0001 with m = 1 swaps columns 1 and 3.
        const bool pivot_set = d[m] != 0;
        basis.push_back(std::move(d));
        if (!pivot_set) {
          const Row& row = basis.back();
          std::size_t c = m + 1;
          while (c < row.size() && !row[c]) ++c;
          expect_invariant(c < row.size(), "a nonzero reduced cycle has a pivot");
          exchange_columns(m, c);
        }
        // A family that extends the basis cannot equal an earlier kept row: that row lies in the
        // span of the basis and would have reduced d to zero. The comparison below is therefore
        // not needed.
        continue;
      }
      const Row& mine = kept.back().second;
      // Equal remainders mean that the prototypes differ by a sum of shorter cycles. Dependence
      // alone is not enough: of the remainders 110, 011 and 101 the third is the sum of the first
      // two, yet it matches neither and is related only to itself.
      for (std::size_t e = 0; e + 1 < kept.size(); ++e) {
        if (kept[e].second != mine) continue;
        relation[kept[e].first][j] = true;
        relation[j][kept[e].first] = true;
      }
    }
  }
}

std::vector<Id> edge_list(const CycleFamily& family, const DecomposedComponent& component) {
  const Row marks = family_edge_set(family, component);
  std::vector<Id> list;
  // Scanning by index yields ascending ids, which the merge in share_an_edge relies on.
  for (Id e = 0; e < marks.size(); ++e) {
    if (marks[e]) list.push_back(e);
  }
  return list;
}

// Merges two ascending lists: for {1, 4, 7} and {2, 4} it steps past 1, then past 2, and stops at
// the common 4.
bool share_an_edge(const std::vector<Id>& a, const std::vector<Id>& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) return true;
    a[i] < b[j] ? ++i : ++j;
  }
  return false;
}

// Families related through shorter cycles belong together only when their
// cycles share an edge.
void keep_edge_sharing_relations(const DecomposedComponent& component, const Group& group,
                                 std::vector<std::vector<bool>>& relation) {
  const auto& families = component.cycle_families.families;
  // Lists are built on first use. The outer vector is never resized, so two references from
  // edges_of stay valid side by side.
  std::vector<std::optional<std::vector<Id>>> edges(group.size);
  const auto edges_of = [&](std::size_t i) -> const std::vector<Id>& {
    if (!edges[i]) edges[i] = edge_list(families[group.start + i], component);
    return *edges[i];
  };
  for (std::size_t i = 0; i < group.size; ++i) {
    for (std::size_t j = i + 1; j < group.size; ++j) {
      // Only direct relations are tested, and before the closure: two families without a common
      // edge can still end up in one URF through a third.
      if (!relation[i][j]) continue;
      if (share_an_edge(edges_of(i), edges_of(j))) continue;
      relation[i][j] = relation[j][i] = false;
    }
  }
}

// Transitive closure over the relevant families of one weight group.
void close_relation(std::vector<std::vector<bool>>& relation) {
  const std::size_t size = relation.size();
  std::vector<bool> visited(size, false);
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < size; ++start) {
    if (visited[start] || !relation[start][start]) continue;
    std::vector<std::size_t> members;
    visited[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      members.push_back(i);
      for (std::size_t j = 0; j < size; ++j) {
        if (relation[i][j] && !visited[j]) {
          visited[j] = true;
          stack.push_back(j);
        }
      }
    }
    // With 0-1 and 1-2 related, 0-2 becomes true as well, so afterwards the row of any member
    // lists its whole class.
    for (std::size_t a : members) {
      for (std::size_t b : members) relation[a][b] = true;
    }
  }
}

UniqueRingFamily urf_nodes_and_edges(const DecomposedComponent& component,
                                     const std::vector<Id>& urf) {
  const BiconnectedComponent& bcc = component.component;
  Row edges(bcc.graph.edge_count(), 0);
  Row nodes(bcc.graph.node_count(), 0);
  // Marks are united over the URF's families, so a shared node or edge is listed once. The results
  // follow component index order, translated to original ids.
  for (Id family : urf) {
    mark_family(component.cycle_families.families[family], component, &edges, &nodes);
  }
  UniqueRingFamily result;
  for (Id v = 0; v < nodes.size(); ++v) {
    if (nodes[v]) result.nodes.push_back(bcc.original_nodes[v]);
  }
  for (Id e = 0; e < edges.size(); ++e) {
    if (edges[e]) result.edges.push_back(bcc.original_edges[e]);
  }
  return result;
}

}  // namespace

std::vector<std::uint8_t> family_edge_set(const CycleFamily& family,
                                          const DecomposedComponent& component) {
  Row edges(component.component.graph.edge_count(), 0);
  mark_family(family, component, &edges, nullptr);
  return edges;
}

std::expected<double, RingDecomposerError> count_shortest_paths(std::uint64_t root,
                                                                std::uint64_t target,
                                                                std::uint64_t node_count,
                                                                const ShortestPathInfo& paths) {
  const auto invalid = std::unexpected(RingDecomposerError::InvalidShortestPathDag{root, target});
  if (root >= node_count || target >= node_count || root >= paths.directed_paths.size()) {
    return invalid;
  }
  const auto& rows = paths.directed_paths[root].adjacency;
  if (rows.size() < node_count) return invalid;

  // Mark the part of the DAG above the target and count each vertex's
  // successors within it.
  std::vector<bool> marked(node_count, false);
  // How many rows of marked vertices name v, which is the number of contributions v must receive
  // before its own count is final.
  std::vector<Id> in_degree(node_count, 0);
  std::vector<Id> stack{target};
  marked[target] = true;
  while (!stack.empty()) {
    const Id v = stack.back();
    stack.pop_back();
    if (v == root) continue;
    for (Id u : rows[v]) {
      if (u >= node_count) return invalid;
      ++in_degree[u];
      if (!marked[u]) {
        marked[u] = true;
        stack.push_back(u);
      }
    }
  }
  for (Id v = 0; v < node_count; ++v) {
    if (marked[v] && in_degree[v] == 0 && v != target) return invalid;
  }
  // The target opens the topological order, so no row met on the walk may lead back to it.
  if (in_degree[target] != 0) return invalid;

  // Push path counts toward the root in topological order.
  std::vector<double> count(node_count, 0.0);
  count[target] = 1.0;
  stack.assign(1, target);
  while (!stack.empty()) {
    const Id v = stack.back();
    stack.pop_back();
    if (v == root) continue;
    for (Id u : rows[v]) {
      if (!marked[u] || in_degree[u] == 0) return invalid;
      --in_degree[u];
      count[u] += count[v];
      // A vertex passes its count on only once it is complete. If t has predecessors a and b, and
      // both have predecessor r, then a and b get 1 each and r waits for both, ending at 2.
      if (in_degree[u] == 0) stack.push_back(u);
    }
  }
  // This is 1 when the target is the root itself and 0 when no walk from the target reaches the
  // root.
  return count[root];
}

namespace detail {

std::expected<double, RingDecomposerError> relate_and_count(DecomposedComponent& component,
                                                            std::vector<UniqueRingFamily>& urfs) {
  auto& families = component.cycle_families.families;
  const std::vector<Group> groups = weight_groups(families);
  // Filled locally and moved into the component only after counting succeeds, so an error leaves
  // urf_info and `urfs` as they were; the `relevant` flags are written earlier and stay set.
  UrfInfo info;
  for (const Group& group : groups) {
    info.nof_protos.push_back(group.size);
    info.relations.emplace_back(group.size, std::vector<bool>(group.size, false));
  }

  if (families.size() <= 2) {
    // At most two families: each is independent of everything shorter.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t j = 0; j < groups[g].size; ++j) {
        families[groups[g].start + j].relevant = true;
        info.relations[g][j][j] = true;
      }
    }
  } else {
    mark_relevance(families, groups, info.relations);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      keep_edge_sharing_relations(component, groups[g], info.relations[g]);
    }
  }

  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto& relation = info.relations[g];
    // Closing must come before the rows are read: the loop below takes row i of the first untaken
    // member as the complete class.
    close_relation(relation);
    std::vector<bool> taken(groups[g].size, false);
    for (std::size_t i = 0; i < groups[g].size; ++i) {
      if (!relation[i][i] || taken[i]) continue;
      std::vector<Id> urf;
      for (std::size_t j = 0; j < groups[g].size; ++j) {
        if (!relation[i][j]) continue;
        // Stored as an index into the component's whole family list: in a group starting at 3, the
        // classes {0, 2} and {1} become {3, 5} and {4}.
        urf.push_back(groups[g].start + j);
        taken[j] = true;
      }
      info.urfs.push_back(std::move(urf));
    }
  }

  // Each family holds paths(r, p) x paths(r, q) relevant cycles.
  const Id n = component.component.graph.node_count();
  double component_sum = 0.0;
  for (const std::vector<Id>& urf : info.urfs) {
    double urf_total = 0.0;
    for (Id index : urf) {
      const CycleFamily& family = families[index];
      const auto a = count_shortest_paths(family.r, family.q, n, component.shortest_paths);
      if (!a) return std::unexpected(a.error());
      const auto b = count_shortest_paths(family.r, family.p, n, component.shortest_paths);
      if (!b) return std::unexpected(b.error());
      if (*a >= kPathCountLimit || *b >= kPathCountLimit) {
        return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
      }
      const double product = *a * *b;
      // Both addends are below the limit here, so the addition that follows stays finite. The sum
      // over URFs has no such bound and is tested after adding.
      if (product >= kCycleCountLimit || urf_total >= kCycleCountLimit) {
        return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
      }
      urf_total += product;
    }
    component_sum += urf_total;
    if (!std::isfinite(component_sum)) {
      return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{});
    }
  }

  component.urf_info = std::move(info);
  // `info` has been moved from by now, so the URFs are read from the component.
  for (const std::vector<Id>& urf : component.urf_info.urfs) {
    urfs.push_back(urf_nodes_and_edges(component, urf));
  }
  return component_sum;
}

}  // namespace detail

}  // namespace tarvex::ringdecomposer

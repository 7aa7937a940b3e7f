// The symmetrized SSSR without keeping the relevant-cycle decomposition.
//
// The result is the one `find_symmetrized_sssr` gives (the same rings in the
// same order, the same ring families and relevant-cycle count); only the
// decomposition itself is not built. The ring graph is held in flat arrays,
// its biconnected components are found in the order the decomposer finds
// them, and a component that is a simple cycle (as many edges as vertices),
// by far the most common ring system, is its own unique ring family with one
// relevant cycle, so it needs no shortest-path tables. Any other component is
// handed to the decomposer on its own.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "model/invariant.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/family_cycles.hpp"

namespace tarvex::core {

namespace {

using errors::RingInfoError;
using Id = std::uint64_t;

bool is_ring_edge(model::BondOrder order, bool include_dative) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Zero:
    case BondOrder::Hydrogen:
      return false;
    case BondOrder::DativeOne:
    case BondOrder::Dative:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
      return include_dative;
    default:
      return true;
  }
}

struct Neighbour {
  Id node;
  Id edge;
};

// The ring graph: the ring edges in bond order, each row of neighbours in the
// order the edges were added (as the decomposer's graph keeps them).
struct FlatGraph {
  Id node_count = 0;
  std::vector<Id> edge_bond;
  std::vector<Id> smaller;
  std::vector<Id> larger;
  std::vector<std::uint32_t> offsets;
  std::vector<Neighbour> entries;

  [[nodiscard]] std::span<const Neighbour> row(Id v) const {
    return {entries.data() + offsets[v], entries.data() + offsets[v + 1]};
  }
};

// Fails (nothing) on an edge the decomposer's graph would refuse: an end out
// of range, a loop or a repeated edge.
std::optional<FlatGraph> flat_ring_graph(const RingGraphView& view, bool include_dative) {
  FlatGraph graph;
  graph.node_count = std::max<Id>(view.atom_count, 1);
  const Id n = graph.node_count;
  std::vector<std::uint32_t> degree(n + 1, 0);
  for (const model::Bond& bond : view.bonds) {
    if (!is_ring_edge(bond.order, include_dative)) continue;
    const Id u = bond.begin.value;
    const Id v = bond.end.value;
    if (u >= n || v >= n || u == v) return std::nullopt;
    graph.edge_bond.push_back(bond.id.value);
    graph.smaller.push_back(std::min(u, v));
    graph.larger.push_back(std::max(u, v));
    ++degree[u];
    ++degree[v];
  }
  graph.offsets.assign(n + 1, 0);
  for (Id v = 0; v < n; ++v) graph.offsets[v + 1] = graph.offsets[v] + degree[v];
  graph.entries.resize(graph.offsets[n]);
  std::vector<std::uint32_t> fill(graph.offsets.begin(), graph.offsets.end() - 1);
  std::size_t e = 0;
  for (const model::Bond& bond : view.bonds) {
    if (!is_ring_edge(bond.order, include_dative)) continue;
    const Id u = bond.begin.value;
    const Id v = bond.end.value;
    graph.entries[fill[u]++] = {v, e};
    graph.entries[fill[v]++] = {u, e};
    ++e;
  }
  // A repeated edge shows as a repeated neighbour within one row.
  std::vector<Id> seen_by(n, ~Id{0});
  for (Id v = 0; v < n; ++v) {
    for (const Neighbour& entry : graph.row(v)) {
      if (seen_by[entry.node] == v) return std::nullopt;
      seen_by[entry.node] = v;
    }
  }
  return graph;
}

Id connected_component_count(const FlatGraph& graph, std::vector<Id>& stack) {
  std::vector<bool> seen(graph.node_count, false);
  Id components = 0;
  for (Id start = 0; start < graph.node_count; ++start) {
    if (seen[start]) continue;
    ++components;
    seen[start] = true;
    stack.assign(1, start);
    while (!stack.empty()) {
      const Id v = stack.back();
      stack.pop_back();
      for (const Neighbour& entry : graph.row(v)) {
        if (seen[entry.node]) continue;
        seen[entry.node] = true;
        stack.push_back(entry.node);
      }
    }
  }
  return components;
}

// Tarjan's biconnected components with an explicit stack, visiting vertices
// and neighbours in the decomposer's order so that the component ids (from 1)
// come out the same.
std::vector<Id> biconnected_component_ids(const FlatGraph& graph) {
  const Id n = graph.node_count;
  std::vector<Id> discovery(n, 0);
  std::vector<Id> low(n, 0);
  std::vector<Id> component_of_edge(graph.edge_bond.size(), 0);
  std::vector<Id> edge_stack;
  Id counter = 0;
  Id next_id = 0;
  struct Frame {
    Id vertex;
    Id parent;  // n for a search root
    Id via_edge;
    std::uint32_t next;
  };
  std::vector<Frame> frames;
  const auto enter = [&](Id v, Id parent, Id via_edge) {
    ++counter;
    discovery[v] = low[v] = counter;
    frames.push_back({v, parent, via_edge, 0});
  };
  for (Id start = 0; start < n; ++start) {
    if (discovery[start] != 0) continue;
    enter(start, n, 0);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const Id v = frame.vertex;
      const auto row = graph.row(v);
      if (frame.next < row.size()) {
        const Neighbour entry = row[frame.next++];
        const Id w = entry.node;
        if (discovery[w] == 0) {
          edge_stack.push_back(entry.edge);
          enter(w, v, entry.edge);
        } else if (frame.parent != w && discovery[w] < discovery[v]) {
          edge_stack.push_back(entry.edge);
          low[v] = std::min(low[v], discovery[w]);
        }
        continue;
      }
      const Frame done = frame;
      frames.pop_back();
      if (done.parent == n) continue;
      low[done.parent] = std::min(low[done.parent], low[done.vertex]);
      if (low[done.vertex] >= discovery[done.parent]) {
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

// The atoms of a cycle given as ring-graph edges, in walk order from the
// smallest atom toward the smaller of its two ring neighbours (as
// `cycle_atoms_from_edges` gives them).
std::vector<Id> cycle_walk(const FlatGraph& graph, std::span<const Id> edges,
                           std::vector<std::uint8_t>& used) {
  std::vector<Id> walk;
  if (edges.empty()) return walk;
  const std::size_t k = edges.size();
  walk.reserve(std::max<std::size_t>(k, 2));
  walk.push_back(graph.smaller[edges[0]]);
  walk.push_back(graph.larger[edges[0]]);
  used.assign(k, 0);
  used[0] = 1;
  bool progressed = true;
  while (walk.size() < k && progressed) {
    progressed = false;
    for (std::size_t i = 1; i < k && walk.size() < k; ++i) {
      if (used[i]) continue;
      const Id a = graph.smaller[edges[i]];
      const Id b = graph.larger[edges[i]];
      const Id last = walk.back();
      if (a != last && b != last) continue;
      walk.push_back(a == last ? b : a);
      used[i] = 1;
      progressed = true;
    }
  }
  std::ranges::rotate(walk, std::ranges::min_element(walk));
  if (walk.size() > 2 && walk.back() < walk[1]) std::reverse(walk.begin() + 1, walk.end());
  return walk;
}

std::expected<std::vector<Id>, RingInfoError> walk_bonds(const RingGraphView& view,
                                                         const std::vector<Id>& atoms) {
  std::vector<Id> bonds;
  bonds.reserve(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const Id a = atoms[k];
    const Id b = atoms[(k + 1) % atoms.size()];
    std::span<const model::AdjacencyEntry> row;
    if (view.adjacency != nullptr) row = model::adjacency_neighbors(*view.adjacency, a);
    const auto found =
        std::ranges::find_if(row, [&](const model::AdjacencyEntry& e) { return e.neighbor.value == b; });
    if (found == row.end()) {
      return std::unexpected(RingInfoError::ExpectedBondNotFound{model::AtomId(a), model::AtomId(b)});
    }
    bonds.push_back(found->bond.value);
  }
  return bonds;
}

// What the search produced, before it goes into the record.
struct Found {
  RingRows atom_families;
  RingRows bond_families;
  double count = 0.0;
  std::vector<std::vector<Id>> cycles;  // ring-graph edge lists, in ring order
  FlatGraph graph;                      // the ring graph searched, for the walks
};

std::expected<void, RingInfoError> add_family(const FlatGraph& graph, const RingGraphView& view,
                                              const ringdecomposer::UniqueRingFamily& urf,
                                              Found& found) {
  for (const Id atom : urf.nodes) {
    if (atom >= view.atom_count) {
      return std::unexpected(RingInfoError::RingAtomOutOfRange{atom, view.atom_count});
    }
  }
  std::vector<Id> bonds;
  bonds.reserve(urf.edges.size());
  for (const Id edge : urf.edges) {
    if (edge >= graph.edge_bond.size()) {
      return std::unexpected(RingInfoError::RingFamilyEdgeMappingMissing{edge});
    }
    const Id bond = graph.edge_bond[edge];
    if (bond >= view.bonds.size()) {
      return std::unexpected(RingInfoError::RingBondOutOfRange{bond, view.bonds.size()});
    }
    bonds.push_back(bond);
  }
  found.atom_families.push_back(urf.nodes);
  found.bond_families.push_back(std::move(bonds));
  return {};
}

// A component that is not a simple cycle, decomposed by the decomposer.
std::expected<void, RingInfoError> add_general_component(const FlatGraph& graph,
                                                         const RingGraphView& view,
                                                         const std::vector<Id>& edges,
                                                         std::vector<Id>& local_of, Found& found) {
  constexpr Id kUnmapped = ~Id{0};
  ringdecomposer::BiconnectedComponent component;
  component.original_edges = edges;
  for (const Id edge : edges) {
    for (const Id node : {graph.smaller[edge], graph.larger[edge]}) {
      if (local_of[node] != kUnmapped) continue;
      local_of[node] = component.original_nodes.size();
      component.original_nodes.push_back(node);
    }
  }
  component.graph = ringdecomposer::Graph(component.original_nodes.size());
  for (const Id edge : edges) {
    const auto added =
        component.graph.add_graph_edge(local_of[graph.smaller[edge]], local_of[graph.larger[edge]]);
    if (!added) return std::unexpected(RingInfoError::RingDecomposer{std::move(added.error())});
  }
  for (const Id node : component.original_nodes) local_of[node] = kUnmapped;

  std::vector<ringdecomposer::UniqueRingFamily> urfs;
  auto decomposed = ringdecomposer::decompose_component(std::move(component), urfs);
  if (!decomposed) return std::unexpected(RingInfoError::RingDecomposer{std::move(decomposed.error())});
  if (!*decomposed) return {};
  found.count += (*decomposed)->relevant_cycle_count;
  if (!std::isfinite(found.count)) {
    return std::unexpected(RingInfoError::RingDecomposer{
        ringdecomposer::RingDecomposerError(ringdecomposer::RingDecomposerError::RelevantCycleCountOverflow{})});
  }
  for (const auto& urf : urfs) {
    if (auto added = add_family(graph, view, urf, found); !added) return added;
  }
  const ringdecomposer::DecomposedComponent& decomposed_component = (*decomposed)->component;
  for (const auto& urf : decomposed_component.urf_info.urfs) {
    for (const Id family : urf) {
      auto cycles = ringdecomposer::family_cycle_iter(decomposed_component, family);
      while (auto cycle = ringdecomposer::next_family_cycle(cycles)) {
        found.cycles.push_back(std::move(*cycle));
      }
    }
  }
  return {};
}

std::expected<Found, RingInfoError> search(const RingGraphView& view, bool include_dative) {
  Found found;
  auto built = flat_ring_graph(view, include_dative);
  if (!built) {
    // The decomposer's graph refuses the edge list; let it say why.
    ringdecomposer::Graph reference(std::max<Id>(view.atom_count, 1));
    for (const model::Bond& bond : view.bonds) {
      if (!is_ring_edge(bond.order, include_dative)) continue;
      auto edge = reference.add_graph_edge(bond.begin.value, bond.end.value);
      if (!edge) return std::unexpected(RingInfoError::RingDecomposer{std::move(edge.error())});
    }
    model::broken_invariant("a ring graph refused only by the flat builder");
  }
  const FlatGraph* graph = &*built;
  std::vector<Id> stack;
  if (graph->node_count == graph->edge_bond.size() + connected_component_count(*graph, stack)) {
    return found;  // a forest
  }
  found.graph = std::move(*built);
  graph = &found.graph;

  const std::vector<Id> component_of_edge = biconnected_component_ids(*graph);
  Id max_id = 0;
  for (const Id id : component_of_edge) max_id = std::max(max_id, id);
  std::vector<std::uint32_t> edge_offsets(max_id + 2, 0);
  for (const Id id : component_of_edge) ++edge_offsets[id + 1];
  for (Id id = 0; id <= max_id; ++id) edge_offsets[id + 1] += edge_offsets[id];
  std::vector<Id> edges_by_id(component_of_edge.size());
  {
    std::vector<std::uint32_t> fill(edge_offsets.begin(), edge_offsets.end() - 1);
    for (Id edge = 0; edge < component_of_edge.size(); ++edge) {
      edges_by_id[fill[component_of_edge[edge]]++] = edge;
    }
  }

  constexpr Id kUnmapped = ~Id{0};
  std::vector<Id> local_of(graph->node_count, kUnmapped);
  std::vector<Id> edges;
  std::vector<Id> nodes;
  for (Id id = 1; id <= max_id; ++id) {
    edges.assign(edges_by_id.begin() + edge_offsets[id], edges_by_id.begin() + edge_offsets[id + 1]);
    if (edges.size() < 2) continue;  // a bridge
    nodes.clear();
    for (const Id edge : edges) {
      for (const Id node : {graph->smaller[edge], graph->larger[edge]}) {
        if (local_of[node] != kUnmapped) continue;
        local_of[node] = nodes.size();
        nodes.push_back(node);
      }
    }
    for (const Id node : nodes) local_of[node] = kUnmapped;
    if (nodes.size() != edges.size()) {
      if (auto added = add_general_component(*graph, view, edges, local_of, found); !added) {
        return std::unexpected(std::move(added.error()));
      }
      continue;
    }
    // A simple cycle: one family made of every vertex and edge, holding one
    // relevant cycle.
    ringdecomposer::UniqueRingFamily urf{nodes, edges};
    if (auto added = add_family(*graph, view, urf, found); !added) {
      return std::unexpected(std::move(added.error()));
    }
    found.count += 1.0;
    found.cycles.push_back(edges);
  }
  return found;
}

}  // namespace

std::expected<void, RingInfoError> fill_symmetrized_sssr_rings(const RingGraphView& view,
                                                               RingInfo& info,
                                                               bool include_dative) {
  reset_ring_info(info, true);
  info.atom_ring_families.clear();
  info.bond_ring_families.clear();
  info.relevant_cycle_count.reset();
  info.decomposition.reset();
  info.initialized = true;
  info.find_type = RingFindType::SymmSssr;
  resize_ring_membership_rows(info, view.atom_count, view.bonds.size());

  auto found = search(view, include_dative);
  if (!found) return std::unexpected(std::move(found.error()));
  const double count = found->count;
  if (!std::isfinite(count) || count < 0.0 || count != std::trunc(count) || count > 4294967295.0) {
    return std::unexpected(RingInfoError::RelevantCycleCountOutOfRange{});
  }
  info.relevant_cycle_count = static_cast<std::uint64_t>(count);
  info.atom_ring_families = std::move(found->atom_families);
  info.bond_ring_families = std::move(found->bond_families);

  std::vector<std::uint8_t> used;
  std::size_t values = 0;
  for (const auto& cycle : found->cycles) values += cycle.size();
  info.atom_rings.reserve(found->cycles.size(), values);
  info.bond_rings.reserve(found->cycles.size(), values);
  for (const auto& cycle : found->cycles) {
    std::vector<Id> atoms = cycle_walk(found->graph, cycle, used);
    auto bonds = walk_bonds(view, atoms);
    if (!bonds) {
      rebuild_ring_memberships(info);
      return std::unexpected(std::move(bonds.error()));
    }
    append_ring_rows(info, atoms, *bonds);
  }
  rebuild_ring_memberships(info);
  return {};
}

std::optional<std::vector<std::uint64_t>> ring_graph_component_ids(const RingGraphView& view,
                                                                   bool include_dative) {
  const auto graph = flat_ring_graph(view, include_dative);
  if (!graph) return std::nullopt;
  std::vector<std::uint64_t> ids(view.bonds.size(), 0);
  const std::vector<Id> component_of_edge = biconnected_component_ids(*graph);
  for (std::size_t edge = 0; edge < component_of_edge.size(); ++edge) {
    const Id bond = graph->edge_bond[edge];
    if (bond < ids.size()) ids[bond] = component_of_edge[edge];
  }
  return ids;
}

std::expected<RingInfo, RingInfoError> symmetrized_sssr_rings(const RingGraphView& view,
                                                              bool include_dative) {
  RingInfo info;
  if (auto found = fill_symmetrized_sssr_rings(view, info, include_dative); !found) {
    return std::unexpected(std::move(found.error()));
  }
  return info;
}

}  // namespace tarvex::core

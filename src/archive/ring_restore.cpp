#include "archive/ring_restore.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <string>

#include "ringdecomposer/restore.hpp"

namespace tarvex::archive {
namespace {

using errors::PickleError;

PickleError row_limit_error() { return PickleError::InvalidArchive{"archive 2 row limit exceeded"}; }

template <class List>
bool within(const List& list) {
  return list.size() <= kArchiveRowLimit;
}

// A list of lists: the list and every row within the limit.
template <class Rows>
bool rows_within(const Rows& rows) {
  return within(rows) && std::ranges::all_of(rows, [](const auto& row) { return within(row); });
}

// The decomposer graph of a stored graph, edges added in stored order.
// A component graph with more nodes than its node map can never restore (the
// decomposer refuses its dimensions), so for one such graph only the edges
// are checked, with the decomposer's texts, and an empty stand-in is kept:
// the node count alone would otherwise let a few input bytes reserve a row
// per claimed node.
std::expected<ringdecomposer::Graph, PickleError> graph_from_record(
    const RdlGraphRecord& record, std::uint64_t build_limit = kArchiveRowLimit) {
  if (record.node_count > kArchiveRowLimit || !within(record.edges)) {
    return std::unexpected(row_limit_error());
  }
  if (record.node_count > build_limit) {
    using E = ringdecomposer::RingDecomposerError;
    const std::uint64_t n = record.node_count;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (const auto& [a, b] : record.edges) {
      std::optional<E> fault;
      if (a >= n) {
        fault = E(E::NodeOutOfRange{a, n});
      } else if (b >= n) {
        fault = E(E::NodeOutOfRange{b, n});
      } else if (a == b) {
        fault = E(E::SelfLoop{a});
      } else if (!seen.emplace(std::min(a, b), std::max(a, b)).second) {
        fault = E(E::DuplicateEdge{a, b});
      }
      if (fault) return std::unexpected(PickleError::InvalidMolecule{fault->message()});
    }
    return ringdecomposer::Graph();
  }
  ringdecomposer::Graph graph(record.node_count);
  for (const auto& [a, b] : record.edges) {
    if (auto added = graph.add_graph_edge(a, b); !added) {
      return std::unexpected(PickleError::InvalidMolecule{added.error().message()});
    }
  }
  return graph;
}

std::expected<ringdecomposer::StoredRingComponent, PickleError> component_from_record(
    RdlComponentRecord record) {
  const bool lengths = within(record.node_map) && within(record.edge_map) &&
                       within(record.reachable) && within(record.directed_paths) &&
                       within(record.families) && within(record.nof_protos) &&
                       within(record.relations);
  if (!lengths) return std::unexpected(row_limit_error());
  if (!rows_within(record.reachable)) return std::unexpected(row_limit_error());
  for (const auto& matrix : record.relations) {
    if (!rows_within(matrix)) return std::unexpected(row_limit_error());
  }
  for (const auto& family : record.families) {
    if (!within(family.prototype)) return std::unexpected(row_limit_error());
  }
  auto graph = graph_from_record(record.graph, record.node_map.size());
  if (!graph) return std::unexpected(std::move(graph.error()));
  if (!rows_within(record.predecessor) || !rows_within(record.distance)) {
    return std::unexpected(row_limit_error());
  }
  for (const auto& rows : record.directed_paths) {
    if (!rows_within(rows)) return std::unexpected(row_limit_error());
  }
  if (!rows_within(record.urfs)) return std::unexpected(row_limit_error());

  ringdecomposer::StoredRingComponent component;
  component.graph = std::move(*graph);
  component.original_nodes = std::move(record.node_map);
  component.original_edges = std::move(record.edge_map);
  component.predecessor = std::move(record.predecessor);
  component.distance = std::move(record.distance);
  component.reachable = std::move(record.reachable);
  component.directed_paths = std::move(record.directed_paths);
  component.cycle_families = std::move(record.families);
  component.nof_protos = std::move(record.nof_protos);
  component.relations = std::move(record.relations);
  component.urfs = std::move(record.urfs);
  return component;
}

std::expected<ringdecomposer::RingDecomposition, PickleError> decomposition_from_record(
    RdlRecord record, std::uint64_t atom_count) {
  const std::uint64_t node_limit = std::max<std::uint64_t>(atom_count, 1);
  if (record.graph.node_count > node_limit) {
    return std::unexpected(PickleError::InvalidMolecule{"RDL graph extent exceeds topology"});
  }
  if (!within(record.components)) return std::unexpected(row_limit_error());
  if (!rows_within(record.urf_nodes) || !rows_within(record.urf_edges)) {
    return std::unexpected(row_limit_error());
  }
  if (record.urf_nodes.size() != record.urf_edges.size()) {
    return std::unexpected(PickleError::InvalidMolecule{"RDL family table length mismatch"});
  }
  std::vector<ringdecomposer::UniqueRingFamily> families;
  families.reserve(record.urf_nodes.size());
  for (std::size_t i = 0; i < record.urf_nodes.size(); ++i) {
    families.push_back({std::move(record.urf_nodes[i]), std::move(record.urf_edges[i])});
  }
  auto graph = graph_from_record(record.graph);
  if (!graph) return std::unexpected(std::move(graph.error()));
  std::vector<ringdecomposer::StoredRingComponent> components;
  components.reserve(record.components.size());
  for (RdlComponentRecord& component : record.components) {
    auto converted = component_from_record(std::move(component));
    if (!converted) return std::unexpected(std::move(converted.error()));
    components.push_back(std::move(*converted));
  }
  auto restored = ringdecomposer::restore_ring_decomposition(
      std::move(*graph), std::move(families), record.relevant_cycle_count, std::move(components));
  if (!restored) return std::unexpected(PickleError::InvalidMolecule{std::move(restored.error())});
  return std::move(*restored);
}

RdlGraphRecord graph_record(const ringdecomposer::Graph& graph) {
  RdlGraphRecord record;
  record.node_count = graph.node_count();
  record.edges.reserve(graph.edges().size());
  for (const auto& edge : graph.edges()) record.edges.push_back({edge.smaller, edge.larger});
  return record;
}

RdlRecord rdl_record(const ringdecomposer::RingDecomposition& rdl) {
  RdlRecord record;
  record.graph = graph_record(rdl.graph);
  for (const auto& urf : rdl.urfs) {
    record.urf_nodes.push_back(urf.nodes);
    record.urf_edges.push_back(urf.edges);
  }
  record.relevant_cycle_count = rdl.relevant_cycle_count;
  for (const auto& c : rdl.components) {
    RdlComponentRecord& out = record.components.emplace_back();
    out.graph = graph_record(c.component.graph);
    out.node_map = c.component.original_nodes;
    out.edge_map = c.component.original_edges;
    out.predecessor = c.shortest_paths.predecessor;
    out.distance = c.shortest_paths.distance;
    out.reachable = c.shortest_paths.reachable;
    for (const auto& dag : c.shortest_paths.directed_paths) out.directed_paths.push_back(dag.adjacency);
    out.families = c.cycle_families.families;
    out.nof_protos = c.urf_info.nof_protos;
    out.relations = c.urf_info.relations;
    out.urfs = c.urf_info.urfs;
  }
  return record;
}

}  // namespace

std::expected<core::RingInfo, PickleError> ring_info_from_record(RingRecord record,
                                                                 std::uint64_t atom_count,
                                                                 std::uint64_t bond_count) {
  core::StoredRingInfo& tables = record.tables;
  if (atom_count < tables.atom_count || bond_count < tables.bond_count) {
    return std::unexpected(PickleError::InvalidArchive{"ring cache extents exceed topology"});
  }
  const bool sizes = within(tables.atom_rings) && within(tables.bond_rings) &&
                     within(tables.atom_ring_families) && within(tables.bond_ring_families) &&
                     rows_within(tables.fused_rings) && within(tables.num_fused_bonds);
  if (!sizes) return std::unexpected(row_limit_error());
  auto info = core::restore_ring_info(std::move(tables));
  if (!info) return std::unexpected(PickleError::InvalidMolecule{std::string(info.error())});
  std::optional<ringdecomposer::RingDecomposition> decomposition;
  if (record.decomposition) {
    auto restored = decomposition_from_record(std::move(*record.decomposition), atom_count);
    if (!restored) return std::unexpected(std::move(restored.error()));
    decomposition = std::move(*restored);
  }
  if (record.atom_members && !rows_within(*record.atom_members)) {
    return std::unexpected(row_limit_error());
  }
  if (record.bond_members && !rows_within(*record.bond_members)) {
    return std::unexpected(row_limit_error());
  }
  if (auto installed =
          core::apply_persisted_ring_state(*info, std::move(decomposition),
                                           std::move(record.atom_members),
                                           std::move(record.bond_members));
      !installed) {
    return std::unexpected(PickleError::InvalidMolecule{std::string(installed.error())});
  }
  return std::move(*info);
}

std::expected<void, PickleError> check_ring_info_for_archive(const core::RingInfo& info,
                                                             std::uint64_t atom_count,
                                                             std::uint64_t bond_count) {
  RingRecord record;
  core::StoredRingInfo& tables = record.tables;
  tables.initialized = info.initialized;
  tables.find_type = info.find_type;
  tables.atom_count = info.atom_members.size();
  tables.bond_count = info.bond_members.size();
  tables.atom_rings = info.atom_rings;
  tables.bond_rings = info.bond_rings;
  tables.atom_ring_families = info.atom_ring_families;
  tables.bond_ring_families = info.bond_ring_families;
  tables.relevant_cycle_count = info.relevant_cycle_count;
  tables.fused_rings = info.fused_rings;
  tables.num_fused_bonds = info.num_fused_bonds;
  if (info.decomposition) record.decomposition = rdl_record(*info.decomposition);
  record.atom_members = info.atom_members;
  record.bond_members = info.bond_members;
  auto restored = ring_info_from_record(std::move(record), atom_count, bond_count);
  if (!restored) return std::unexpected(std::move(restored.error()));
  return {};
}

}  // namespace tarvex::archive

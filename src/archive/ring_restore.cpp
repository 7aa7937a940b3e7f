#include "archive/ring_restore.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>
#include <utility>
#include <string>

#include "ringdecomposer/restore.hpp"

namespace tarvex::archive {
namespace {

using errors::PickleError;

PickleError row_limit_error() {
  return PickleError::InvalidArchive{"archive 2 row limit exceeded"};
}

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
  const auto invalid = [](std::string_view text) {
    return std::unexpected(PickleError::InvalidMolecule{std::string(text)});
  };
  const std::uint64_t atom_extent = info.atom_members.size();
  const std::uint64_t bond_extent = info.bond_members.size();
  if (atom_count < atom_extent || bond_count < bond_extent) {
    return std::unexpected(PickleError::InvalidArchive{"ring cache extents exceed topology"});
  }
  const bool sizes = within(info.atom_rings) && within(info.bond_rings) &&
                     within(info.atom_ring_families) && within(info.bond_ring_families) &&
                     rows_within(info.fused_rings) && within(info.num_fused_bonds);
  if (!sizes) return std::unexpected(row_limit_error());

  // The ring model's own restore, on the tables as they stand.
  if (!info.initialized) {
    const bool empty = info.find_type == core::RingFindType::NotSearched &&
                       info.atom_rings.empty() && info.bond_rings.empty() &&
                       info.atom_ring_families.empty() && info.bond_ring_families.empty() &&
                       !info.relevant_cycle_count && info.fused_rings.empty() &&
                       info.num_fused_bonds.empty();
    if (!empty) return invalid("uninitialized ring state contains materialized data");
  } else {
    if (info.atom_rings.size() != info.bond_rings.size()) {
      return invalid("ring atom/bond table length mismatch");
    }
    if (info.atom_ring_families.size() != info.bond_ring_families.size()) {
      return invalid("ring-family atom/bond table length mismatch");
    }
    for (std::size_t ring = 0; ring < info.atom_rings.size(); ++ring) {
      if (info.atom_rings[ring].size() != info.bond_rings[ring].size()) {
        return invalid("ring atom/bond size mismatch");
      }
      for (const std::uint64_t atom : info.atom_rings[ring]) {
        if (atom >= atom_extent) return invalid("ring atom index out of range");
      }
      for (const std::uint64_t bond : info.bond_rings[ring]) {
        if (bond >= bond_extent) return invalid("ring bond index out of range");
      }
    }
    for (std::size_t family = 0; family < info.atom_ring_families.size(); ++family) {
      for (const std::uint64_t atom : info.atom_ring_families[family]) {
        if (atom >= atom_extent) return invalid("ring-family atom index out of range");
      }
      for (const std::uint64_t bond : info.bond_ring_families[family]) {
        if (bond >= bond_extent) return invalid("ring-family bond index out of range");
      }
    }
    const std::size_t rings = info.atom_rings.size();
    if (!info.fused_rings.empty()) {
      const bool square = info.fused_rings.size() == rings &&
                          std::ranges::all_of(info.fused_rings,
                                              [&](const auto& row) { return row.size() == rings; });
      if (!square) return invalid("fused-ring matrix dimensions do not match ring count");
      for (std::size_t i = 0; i < rings; ++i) {
        if (info.fused_rings[i][i]) return invalid("fused-ring matrix diagonal must be false");
        for (std::size_t j = i + 1; j < rings; ++j) {
          if (info.fused_rings[i][j] != info.fused_rings[j][i]) {
            return invalid("fused-ring matrix must be symmetric");
          }
        }
      }
    }
    if (!info.num_fused_bonds.empty()) {
      if (info.num_fused_bonds.size() != rings) {
        return invalid("fused-bond count length does not match ring count");
      }
      for (std::size_t i = 0; i < rings; ++i) {
        if (info.num_fused_bonds[i] > info.bond_rings[i].size()) {
          return invalid("fused-bond count exceeds ring size");
        }
      }
    }
  }

  // The cached decomposition against the topology and the ring tables. Its
  // inner tables are the ring decomposer's own, built by it or restored
  // through its validating restore; the reader checks them again in full.
  if (const auto& rdl = info.decomposition) {
    if (rdl->graph.node_count() > std::max<std::uint64_t>(atom_count, 1)) {
      return invalid("RDL graph extent exceeds topology");
    }
    if (!within(rdl->components) || !within(rdl->urfs) ||
        !std::ranges::all_of(rdl->urfs, [](const auto& urf) {
          return within(urf.nodes) && within(urf.edges);
        })) {
      return std::unexpected(row_limit_error());
    }
  }
  if (!rows_within(info.atom_members) || !rows_within(info.bond_members)) {
    return std::unexpected(row_limit_error());
  }

  // The stored memberships must be the ones the ring tables give.
  const auto memberships_match = [&](const core::RingRows& members, const core::RingRows& rings,
                                     std::uint64_t extent) {
    if (!info.initialized) return members.empty();
    // The rows as the ring model builds them: each ring, in ring order, once
    // per occurrence. Rows in another order are compared as multisets.
    // A drug's rows fit on the stack; larger molecules take the heap.
    std::array<std::uint32_t, 256> local;
    std::vector<std::uint32_t> heap;
    if (extent > local.size()) {
      heap.assign(extent, 0);
    } else {
      std::fill_n(local.data(), extent, 0u);
    }
    const std::span<std::uint32_t> filled =
        extent > local.size() ? std::span<std::uint32_t>(heap)
                              : std::span<std::uint32_t>(local.data(), extent);
    bool in_order = true;
    for (std::size_t ring = 0; ring < rings.size() && in_order; ++ring) {
      for (const std::uint64_t index : rings[ring]) {
        const auto& row = members[index];
        if (filled[index] >= row.size() || row[filled[index]] != ring) {
          in_order = false;
          break;
        }
        ++filled[index];
      }
    }
    if (in_order) {
      for (std::uint64_t index = 0; index < extent; ++index) {
        if (members[index].size() != filled[index]) return false;
      }
      return true;
    }
    std::vector<std::uint64_t> counts(extent, 0);
    for (const auto& ring : rings) {
      for (const std::uint64_t index : ring) ++counts[index];
    }
    for (std::uint64_t index = 0; index < extent; ++index) {
      if (members[index].size() != counts[index]) return false;
      for (const std::uint64_t ring : members[index]) {
        if (ring >= rings.size()) return false;
        const auto listed = std::ranges::count(members[index], ring);
        const auto held = std::ranges::count(rings[ring], index);
        if (listed != held) return false;
      }
    }
    return true;
  };
  if (!memberships_match(info.atom_members, info.atom_rings, atom_extent) ||
      !memberships_match(info.bond_members, info.bond_rings, bond_extent)) {
    return invalid("persisted ring memberships do not match ring rows");
  }
  if (const auto& rdl = info.decomposition) {
    const double count = rdl->relevant_cycle_count;
    std::optional<std::uint64_t> storable;
    if (std::isfinite(count) && count >= 0.0 && count == std::trunc(count) &&
        count <= 4294967295.0) {
      storable = static_cast<std::uint64_t>(count);
    }
    bool matches = info.initialized &&
                   rdl->graph.node_count() >= std::max<std::uint64_t>(atom_extent, 1) &&
                   storable == info.relevant_cycle_count &&
                   rdl->urfs.size() == info.atom_ring_families.size();
    for (std::size_t family = 0; matches && family < rdl->urfs.size(); ++family) {
      matches = std::ranges::equal(rdl->urfs[family].nodes, info.atom_ring_families[family]);
    }
    if (!matches) return invalid("persisted RDL state does not match ring-family results");
  }
  return {};
}

}  // namespace tarvex::archive

#include "archive/ring_restore.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>
#include <utility>
#include <string>

#include "core/rings/ring_table_checks.hpp"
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

// The same for a ring table, whose rows are all within the limit when its
// values together are.
bool rows_within(const core::RingRows& rows) {
  if (!within(rows)) return false;
  if (rows.value_count() <= kArchiveRowLimit) return true;
  return std::ranges::all_of(rows, [](const auto& row) { return within(row); });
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

// The membership rows the rings imply: for each of `extent` indices, the
// rings holding it, in ring order, once per occurrence.
template <class Rows>
core::IndexRows implied_members(const Rows& rings, std::uint64_t extent) {
  core::IndexRows members(extent);
  for (std::uint64_t ring = 0; ring < rings.size(); ++ring) {
    for (const std::uint64_t index : rings[ring]) members[index].push_back(ring);
  }
  return members;
}

// Whether `members` holds, row by row, the rings the ring table implies for
// each of `extent` indices, in any order within a row (the ring model's
// multiset comparison). Indices in the rings are below `extent`.
template <class Members, class Rings>
bool members_match_rings(const Members& members, const Rings& rings, std::uint64_t extent) {
  if (members.size() != extent) return false;
  // The rows the ring model builds list each ring in ring order, and so do
  // the rows it stores; a row in that order is matched entry by entry.
  std::array<std::uint32_t, 256> local;
  std::vector<std::uint32_t> heap;
  std::uint32_t* filled = local.data();
  if (extent > local.size()) {
    heap.assign(extent, 0);
    filled = heap.data();
  } else {
    std::fill_n(local.data(), extent, 0u);
  }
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
  const core::IndexRows implied = implied_members(rings, extent);
  for (std::uint64_t index = 0; index < extent; ++index) {
    const auto& a = members[index];
    const auto& b = implied[index];
    if (a.size() != b.size()) return false;
    if (std::ranges::equal(a, b)) continue;
    std::vector<std::uint64_t> left(a.begin(), a.end());
    std::vector<std::uint64_t> right = b;
    std::ranges::sort(left);
    std::ranges::sort(right);
    if (left != right) return false;
  }
  return true;
}

std::optional<std::uint64_t> storable_cycle_count(double count) {
  if (!std::isfinite(count) || count < 0.0 || count != std::trunc(count) ||
      count > 4294967295.0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(count);
}

// Whether a decomposition agrees with the ring tables it is cached with: an
// initialised record, a graph covering the `atom_extent` atoms, the same
// relevant cycle count and the same unique ring families.
template <class Tables>
bool decomposition_matches(const ringdecomposer::RingDecomposition& rdl, const Tables& tables,
                           std::uint64_t atom_extent) {
  bool matches = tables.initialized &&
                 rdl.graph.node_count() >= std::max<std::uint64_t>(atom_extent, 1) &&
                 storable_cycle_count(rdl.relevant_cycle_count) == tables.relevant_cycle_count &&
                 rdl.urfs.size() == tables.atom_ring_families.size();
  for (std::size_t family = 0; matches && family < rdl.urfs.size(); ++family) {
    matches = std::ranges::equal(rdl.urfs[family].nodes, tables.atom_ring_families[family]);
  }
  return matches;
}

}  // namespace

// The ring model's restore of the tables and its installing of persisted
// memberships and decomposition (`core::restore_ring_info` and
// `core::apply_persisted_ring_state`), with the same checks in the same order
// and the same texts, but taking the persisted rows as they are once they are
// shown to be the rows the rings imply, instead of building those first.
std::expected<core::RingInfo, PickleError> ring_info_from_record(RingRecord&& record,
                                                                 std::uint64_t atom_count,
                                                                 std::uint64_t bond_count) {
  RingTablesRecord& tables = record.tables;
  if (atom_count < tables.atom_count || bond_count < tables.bond_count) {
    return std::unexpected(PickleError::InvalidArchive{"ring cache extents exceed topology"});
  }
  const bool sizes = within(tables.atom_rings) && within(tables.bond_rings) &&
                     within(tables.atom_ring_families) && within(tables.bond_ring_families) &&
                     rows_within(tables.fused_rings) && within(tables.num_fused_bonds);
  if (!sizes) return std::unexpected(row_limit_error());
  if (auto refused = core::check_ring_tables(tables, tables.atom_count, tables.bond_count)) {
    return std::unexpected(PickleError::InvalidMolecule{std::string(*refused)});
  }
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

  // An uninitialised record implies no membership rows at all.
  const std::uint64_t atom_extent = tables.initialized ? tables.atom_count : 0;
  const std::uint64_t bond_extent = tables.initialized ? tables.bond_count : 0;
  const auto mismatch = [] {
    return std::unexpected(
        PickleError::InvalidMolecule{"persisted ring memberships do not match ring rows"});
  };
  // Rows the reader found to be the implied ones match by construction.
  if (record.atom_members && !record.atom_members_implied &&
      !members_match_rings(*record.atom_members, tables.atom_rings, atom_extent)) {
    return mismatch();
  }
  if (record.bond_members && !record.bond_members_implied &&
      !members_match_rings(*record.bond_members, tables.bond_rings, bond_extent)) {
    return mismatch();
  }
  if (decomposition) {
    if (!decomposition_matches(*decomposition, tables, atom_extent)) {
      return std::unexpected(
          PickleError::InvalidMolecule{"persisted RDL state does not match ring-family results"});
    }
  }

  core::RingInfo info;
  if (!tables.initialized) {
    // As the ring model restores it: nothing but what the persisted state
    // installs (empty rows, a decomposition).
    if (record.atom_members) info.atom_members = std::move(*record.atom_members);
    if (record.bond_members) info.bond_members = std::move(*record.bond_members);
  } else {
    info.initialized = true;
    info.find_type = tables.find_type;
    info.atom_rings = std::move(tables.atom_rings);
    info.bond_rings = std::move(tables.bond_rings);
    info.atom_ring_families = std::move(tables.atom_ring_families);
    info.bond_ring_families = std::move(tables.bond_ring_families);
    info.atom_members = record.atom_members
                            ? std::move(*record.atom_members)
                            : core::memberships_of(info.atom_rings, atom_extent, &record.pool);
    info.bond_members = record.bond_members
                            ? std::move(*record.bond_members)
                            : core::memberships_of(info.bond_rings, bond_extent, &record.pool);
    info.relevant_cycle_count = tables.relevant_cycle_count;
    info.fused_rings = std::move(tables.fused_rings);
    info.num_fused_bonds = std::move(tables.num_fused_bonds);
  }
  if (decomposition) {
    info.decomposition =
        std::make_shared<const ringdecomposer::RingDecomposition>(std::move(*decomposition));
  }
  return info;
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
  if (auto refused = core::check_ring_tables(info, atom_extent, bond_extent)) return invalid(*refused);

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
    return members_match_rings(members, rings, extent);
  };
  if (!memberships_match(info.atom_members, info.atom_rings, atom_extent) ||
      !memberships_match(info.bond_members, info.bond_rings, bond_extent)) {
    return invalid("persisted ring memberships do not match ring rows");
  }
  if (info.decomposition && !decomposition_matches(*info.decomposition, info, atom_extent)) {
    return invalid("persisted RDL state does not match ring-family results");
  }
  return {};
}

}  // namespace tarvex::archive

// Ring finding: filling a RingInfo from a molecule graph.
//
// - The fast search is one depth-first walk; each back edge gives one ring.
//   Only ring membership is reliable; the rings need not be smallest.
// - The SSSR (smallest set of smallest rings) keeps, per ring system, the
//   first independent unique ring families of the relevant-cycle
//   decomposition until it has a cycle basis (bonds - atoms + 1 rings).
// - The symmetrized SSSR installs every relevant cycle, so symmetry-equivalent
//   rings are all present (cubane: six faces rather than five).
//
// The last two share one step that computes, or reuses, the ring
// decomposition and records its ring families in the RingInfo.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "errors/ring_errors.hpp"
#include "model/adjacency.hpp"
#include "model/bond.hpp"
#include "model/topology.hpp"
#include "ringdecomposer/graph.hpp"

namespace tarvex::core {

// The graph every finder reads: the bond rows (order, ends, id), the atom
// count and the neighbour rows of the Adjacency. Borrowed; the rows must
// outlive the view.
struct RingGraphView {
  std::uint64_t atom_count = 0;
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency = nullptr;
};

RingGraphView ring_graph_view(const model::TopologyBlock& topology);

// A new record holding the rings of the depth-first search (find type Fast).
std::expected<RingInfo, errors::RingInfoError> find_rings_fast(const RingGraphView& view);

// Fills `info` with the SSSR (find type Sssr), sorted by ring size and then by
// atom lists; `rings` receives the ring atom lists in that order. Returns the
// ring count. Always recomputes the decomposition.
std::expected<std::uint32_t, errors::RingInfoError> find_sssr(const RingGraphView& view, RingInfo& info,
                                                              std::vector<std::vector<std::uint64_t>>& rings);

// A fresh record filled by `find_sssr`.
std::expected<RingInfo, errors::RingInfoError> new_sssr_ring_info(const RingGraphView& view);

// Fills `info` with every relevant cycle (find type SymmSssr). With
// `drop_cached` false a decomposition already held by `info` is reused, with
// its families and count; `include_dative` makes dative bonds ring edges.
std::expected<void, errors::RingInfoError> find_symmetrized_sssr(const RingGraphView& view, RingInfo& info,
                                                                 bool drop_cached, bool include_dative);

// A fresh record filled by `find_symmetrized_sssr` with the cache dropped.
std::expected<RingInfo, errors::RingInfoError> new_symm_sssr_ring_info(const RingGraphView& view,
                                                                       bool include_dative);

// The rings, ring families and relevant-cycle count of
// `find_symmetrized_sssr` with the cache dropped, without keeping the
// decomposition: what every caller that only reads the rings wants. It runs
// on rows kept with the calling thread; ring systems that are simple cycles
// need no shortest-path tables at all.
std::expected<void, errors::RingInfoError> fill_symmetrized_sssr_rings(const RingGraphView& view,
                                                                       RingInfo& info,
                                                                       bool include_dative);

// A fresh record filled by `fill_symmetrized_sssr_rings`.
std::expected<RingInfo, errors::RingInfoError> symmetrized_sssr_rings(const RingGraphView& view,
                                                                      bool include_dative);

// Per bond, the biconnected component of the graph the symmetrized SSSR
// searches that the bond lies in, numbered from 1 in the order that search
// takes the components up (its rings and families come component by
// component in this order); 0 for a bond that is no edge of that graph.
// Nothing where the search refuses the graph (an edge end out of range, a
// loop, a repeated edge).
std::optional<std::vector<std::uint64_t>> ring_graph_component_ids(const RingGraphView& view,
                                                                   bool include_dative);

// Computes the ring decomposition of the graph unless `info` already holds
// one, and records it with its unique ring families and relevant-cycle count.
// An uninitialised record becomes initialised (find type NotSearched) without
// membership rows. Bonds of order Zero are never ring edges; hydrogen and
// dative bonds only when asked for.
std::expected<void, errors::RingInfoError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                                     bool include_dative,
                                                                     bool include_hydrogen);

// The atoms of a cycle given as decomposition-graph edges, in walk order,
// starting at the smallest atom followed by the smaller of its two ring
// neighbours. The edges must be edges of `graph` forming one cycle.
std::vector<std::uint64_t> cycle_atoms_from_edges(const ringdecomposer::Graph& graph,
                                                  std::span<const std::uint64_t> edges);

// Appends each ring (atoms in walk order) with the bonds joining consecutive
// atoms and the closing bond, looked up through the neighbour rows.
std::expected<void, errors::RingInfoError> install_rings(const RingGraphView& view, RingInfo& info,
                                                         const std::vector<std::vector<std::uint64_t>>& rings);

}  // namespace tarvex::core

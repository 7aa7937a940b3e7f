/*
 * Turns borrowed rows, valences and rings into the context that the ranking overload in
 * canon_ranking.hpp works on. rank_topology_atoms computes rings and valences itself, bundles them
 * as a PreparedRankState and hands over to the first function, which builds the context and starts
 * the ranking. Either stops at the first failing step.
 */
#include "core/canon/ranking.hpp"

#include <utility>

#include "core/rings/ring_finding.hpp"

namespace tarvex::core {

using errors::CanonicalRankError;

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> stereo_groups, const CanonRankOptions& options,
    const PreparedRankState& state) {
  if (state.atoms.empty()) return std::vector<std::uint64_t>{};
  static const ValenceRows no_valences;
  static const model::Adjacency no_adjacency;
  const ValenceRows& valences = state.valences != nullptr ? *state.valences : no_valences;
  const model::Adjacency& adjacency = state.adjacency != nullptr ? *state.adjacency : no_adjacency;
  auto context = build_canon_atoms_from_rows(state.atoms, state.bonds, adjacency, valences,
                                             state.ring_info, std::nullopt);
  if (!context) return std::unexpected(std::move(context.error()));
  return rank_atoms_with_options(stereo_groups, options, *context);
}

std::expected<std::vector<std::uint64_t>, CanonRankError> rank_topology_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options) {
  if (topology.atoms.empty()) return std::vector<std::uint64_t>{};
  auto rings = find_rings_fast(ring_graph_view(topology));
  if (!rings) return std::unexpected(CanonicalRankError::RingFinding{std::move(rings.error())});
  auto valences =
      assign_valences(topology.atoms, topology.bonds, topology.adjacency, /*strict=*/false);
  if (!valences) return std::unexpected(CanonicalRankError::Valence{std::move(valences.error())});
  // The state only points at the local rings and valences, which live until the ranking has
  // returned.
  const PreparedRankState state{&*rings, &*valences, topology.atoms, topology.bonds,
                                &topology.adjacency};
  return rank_atoms_with_options(topology.stereo_groups, options, state);
}

}  // namespace tarvex::core

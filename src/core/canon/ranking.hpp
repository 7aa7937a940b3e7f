// Canonical atom ranks for the perception steps: kekulization orders its
// search by them (`rank_fragment_atoms`), the clean-up step of sanitization
// ranks whole molecules (`rank_topology_atoms`). The ranking itself lives in
// canon_ranking.hpp; this header adds the entries that prepare valences and
// rings on their own.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/canon/canon_ranking.hpp"

namespace tarvex::core {

// The state a whole-molecule ranking reads; borrowed, it must outlive the
// call. Without ring information (or with ring information never searched)
// a fast ring search is made; `valences` and `adjacency` must be set.
struct PreparedRankState {
  const RingInfo* ring_info = nullptr;
  const ValenceRows* valences = nullptr;
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency = nullptr;
};

// Ranks of every atom of a prepared molecule.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> stereo_groups, const CanonRankOptions& options,
    const PreparedRankState& state);

// Ranks of every atom of a topology for the clean-up step: fast ring search
// and lenient valences first, then `rank_atoms_with_options`. No atoms give
// an empty list without any ring search.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_topology_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options);

}  // namespace tarvex::core

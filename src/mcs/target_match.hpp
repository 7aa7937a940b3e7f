// Embedding seeds in targets, with a cached embedding per target.
//
// Each seed keeps one embedding per target; a child inherits its parent's,
// so most tests only extend a known embedding greedily by the few bonds the
// child added, and fall back to a backtracking search
// (`match_seed_topology`) when that fails. Compatibility comes from the
// precomputed tables alone; whole-embedding rules (ring fusion, chirality,
// double-bond stereo) are the accept callback's.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "mcs/seed.hpp"

namespace tarvex::mcs {

// Called on each complete embedding; true accepts it.
using EmbeddingAcceptor =
    std::function<std::expected<bool, McsError>(std::span<const EmbeddingPair>)>;

// The first accepted embedding of the seed's rows and edges in the target,
// rows mapped in order, candidates in ascending target-atom order.
std::expected<std::optional<std::vector<EmbeddingPair>>, McsError> match_seed_topology(
    const SeedTopology& seed, const McsInputView& target, const TargetMatchTables& tables,
    const EmbeddingAcceptor& accept);

// Whether at least `threshold_count` targets embed the seed; `options`
// (null: accept every embedding) are handed to the final mapping check. The
// seed's cache is updated.
std::expected<bool, McsError> check_seed_against_targets(McsSeed& seed, const McsInputView& query,
                                                         std::span<const McsInputView> targets,
                                                         std::span<const TargetMatchTables> tables,
                                                         std::uint64_t threshold_count,
                                                         const McsParameters* options);

}  // namespace tarvex::mcs

// The whole-embedding rules of the MCS search.
//
// The tables accept an embedding pair by pair; `final_mapping_check` then
// applies what depends on the whole embedding: that fused ring systems are
// matched as fused systems (on both sides, or on one without the strict
// rule), that tetrahedral centres keep their handedness (the parity of the
// neighbour permutations between query and target), and that stereo double
// bonds keep their configuration; last, an optional hook of the caller.
#pragma once

#include <expected>
#include <functional>
#include <span>

#include "mcs/seed.hpp"

namespace tarvex::mcs {

using FinalHook = std::function<std::expected<bool, McsError>(std::span<const EmbeddingPair>)>;

std::expected<bool, McsError> final_mapping_check(const SeedTopology& seed,
                                                  const McsInputView& query,
                                                  const McsInputView& target,
                                                  const McsParameters& options,
                                                  std::span<const EmbeddingPair> embedding,
                                                  const FinalHook* hook);

}  // namespace tarvex::mcs

// The SSSR without the relevant-cycle decomposition.
//
// `find_sssr` keeps the decomposition it computes with the rings, and the
// decomposition holds all-pairs shortest-path tables: fine for drug-sized
// ring systems, quadratic in time and memory on graphene flakes, nanotubes
// and long ladders. On graphs of more than `kSssrDecompositionAtoms` atoms it
// takes the rings from the flat search of the symmetrized SSSR instead
// (depth-limited shortest paths, short cycle rows), which gives the same
// rings, ring families and relevant-cycle count and keeps no decomposition.
#pragma once

#include <cstdint>
#include <expected>

#include "core/rings/ring_finding.hpp"

namespace tarvex::core {

inline constexpr std::uint64_t kSssrDecompositionAtoms = 256;

// Fills `info` with the SSSR (find type Sssr) as `find_sssr` does, through
// the flat search; the record keeps no decomposition.
std::expected<void, errors::RingInfoError> fill_sssr_rings(const RingGraphView& view, RingInfo& info);

}  // namespace tarvex::core

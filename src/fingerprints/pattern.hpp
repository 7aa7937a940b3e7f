// The pattern fingerprint for substructure screening: thirteen small generic
// patterns (bonds, paths, rings, branch points, fused ring junctions, atoms)
// are matched against the molecule. Every mapping sets the next bit of the
// pattern's count chain, and a bit hashing the elements and bond types it
// covers; with the tautomeric option a further bit ignores the difference
// between single, double and aromatic bonds. Matches through query features
// the hash cannot represent set only their count bit.
#pragma once

#include <cstdint>
#include <expected>

#include "core/rings/ring_info.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/path_graph.hpp"
#include "fingerprints/values.hpp"

namespace tarvex::fingerprints {

struct PatternFingerprintParams {
  std::uint64_t n_bits = 2048;
  bool tautomeric = false;
};

// `ring_info`: used when initialised and filled by a ring search; else the
// fast ring search runs.
std::expected<Fingerprint, PatternError> pattern_fingerprint(const PathGraph& graph,
                                                             const core::RingInfo* ring_info,
                                                             const PatternFingerprintParams& params = {});

}  // namespace tarvex::fingerprints

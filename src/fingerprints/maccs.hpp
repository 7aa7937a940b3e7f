// The 166 MACCS structural keys: which elements occur, which small patterns
// match and how often, how many aromatic rings and fragments there are. The
// raw vector holds key k at bit k (bit 0 unused); the fingerprint is the
// 166-bit projection with key k at bit k - 1.
#pragma once

#include <cstdint>
#include <expected>

#include "core/rings/ring_info.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/values.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::fingerprints {

struct MaccsFingerprintParams {
  std::uint32_t n_bits = 166;
};

// Ring information and valences are the molecule's when present, else found
// for the call.
std::expected<Fingerprint, MaccsError> compute_maccs_raw_keys(const model::TopologyBlock& topology,
                                                              const core::RingInfo* ring_info,
                                                              const ops::ValenceCache* valences);
std::expected<Fingerprint, MaccsError> compute_maccs_fingerprint(const model::TopologyBlock& topology,
                                                                 const core::RingInfo* ring_info,
                                                                 const ops::ValenceCache* valences,
                                                                 std::uint32_t n_bits = 166);

// The molecule's derived ring information and valences passed on.
std::expected<Fingerprint, MaccsError> maccs_fingerprint(const ops::Molecule& molecule,
                                                         const MaccsFingerprintParams& params = {});
std::expected<Fingerprint, MaccsError> maccs_raw_keys(const ops::Molecule& molecule);

}  // namespace tarvex::fingerprints

// The layered fingerprint for substructure screening: every path or branched
// bond set of min_path to max_path bonds sets up to one bit per enabled
// layer, each layer hashing another view of the path's bonds:
//
//   0x01 pure topology      0x02 bond orders     0x04 atom types
//   0x08 ring presence      0x10 ring sizes      0x20 aromaticity
//
// Query features a layer cannot represent switch it off for the paths that
// contain them (complex bonds: bond orders; complex atoms: layers 0x04 to
// 0x20), so a query's bits are a subset of any matching molecule's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "fingerprints/path_graph.hpp"
#include "fingerprints/values.hpp"

namespace tarvex::fingerprints {

struct LayeredFingerprintParams {
  std::uint32_t layers = 0xffffffffu;
  std::uint32_t min_path = 1;
  std::uint32_t max_path = 7;
  std::uint32_t fp_size = 2048;
  std::optional<std::vector<std::uint32_t>> atom_counts;
  std::optional<Fingerprint> set_only_bits;
  bool branched_paths = true;
  std::optional<std::vector<std::uint32_t>> from_atoms;
};

struct LayeredFingerprintResult {
  Fingerprint fingerprint;
  std::optional<std::vector<std::uint32_t>> atom_counts;
};

// `ring_info`: the molecule's own when initialised, else SSSR rings are found.
std::expected<LayeredFingerprintResult, PathFingerprintError> layered_fingerprint(
    const PathGraph& graph, const core::RingInfo* ring_info,
    const LayeredFingerprintParams& params = {});

}  // namespace tarvex::fingerprints

// The topological path fingerprint: every linear path or branched bond set
// of min_path to max_path bonds is hashed from its bonds' orders, the
// invariants and in-path degrees of their atoms, how the bonds touch and the
// number of atoms, and sets num_bits_per_feature bits; the result may be
// folded towards a target density.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "fingerprints/path_graph.hpp"
#include "fingerprints/values.hpp"

namespace tarvex::fingerprints {

struct TopologicalFingerprintParams {
  std::optional<std::vector<std::uint32_t>> atom_invariants;
  std::optional<std::vector<std::uint32_t>> from_atoms;
  std::optional<std::vector<std::uint32_t>> ignore_atoms;
  double target_density = 0.0;
  std::uint32_t min_path = 1;
  std::uint32_t max_path = 7;
  std::uint32_t fp_size = 2048;
  std::uint32_t num_bits_per_feature = 2;
  std::uint32_t min_size = 128;
  bool use_hs = true;
  bool branched_paths = true;
  bool use_bond_order = true;
};

struct TopologicalFingerprintResult {
  Fingerprint fingerprint;
  // Per atom, the bits that paths through it set (each once, in order of
  // first setting); ids of the unfolded fingerprint.
  std::optional<std::vector<std::vector<std::uint32_t>>> atom_bits;
  // Per bit, the bond paths that set it.
  std::optional<std::map<std::uint32_t, std::vector<std::vector<std::int32_t>>>> bit_info;
};

std::expected<TopologicalFingerprintResult, TopologicalFingerprintError> topological_path_fingerprint(
    const PathGraph& graph, const TopologicalFingerprintParams& params = {}, bool atom_bits = false,
    bool bit_info = false);

// n / 2 bits, bit b of the input setting bit b mod (n / 2); n <= 2 is refused.
std::expected<Fingerprint, FingerprintValueError> fold_fingerprint_in_half(const Fingerprint& fp);

}  // namespace tarvex::fingerprints

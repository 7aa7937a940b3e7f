// Atom codes: the small per-atom number the atom-pair and torsion
// fingerprints are built from (Carhart et al. 1985, Nilakantan et al. 1987).
//
//   bits 0-2   branch count: (neighbours - branch_subtract) mod 7
//   bits 3-4   pi electrons: 1 when aromatic, 0 when SP3, else
//              (explicit valence - physical bonds) mod 3
//   bits 5-8   atom type: index in the table of fifteen elements, 15 otherwise
//   bits 9-10  chirality on request: 1 for a CIP label "R", 2 for "S"
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

struct AtomPairsParameters {
  static constexpr std::string_view version = "1.1.0";
  static constexpr std::uint32_t num_type_bits = 4;
  static constexpr std::uint32_t num_pi_bits = 2;
  static constexpr std::uint32_t num_branch_bits = 3;
  static constexpr std::uint32_t num_chiral_bits = 2;
  static constexpr std::uint32_t code_size = 9;
  static constexpr std::uint32_t num_path_bits = 5;
  static constexpr std::uint32_t max_path_length = 31;
  static constexpr std::uint32_t num_atom_pair_fingerprint_bits = 23;
  // Entry 15 stands for every element not listed.
  static constexpr std::array<std::uint8_t, 16> atom_types{5,  6,  7,  8,  9,  14, 15, 16,
                                                           17, 33, 34, 35, 51, 52, 53, 0};
};

struct AtomCodeOptions {
  std::uint32_t branch_subtract = 0;
  bool include_chirality = false;
  bool use_legacy_stereo_perception = true;
};

// The molecule an atom code reads: borrowed, or a CIP-labelled copy.
struct AtomCodeState {
  const model::TopologyBlock* topology = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  std::shared_ptr<const model::TopologyBlock> owned_topology;
  std::shared_ptr<const model::MoleculeProperties> owned_properties;
};

// The code of one atom; the explicit valence is absent or negative when not
// computed.
std::expected<std::uint32_t, AtomCodeError> atom_pair_atom_code(AtomCodeState& state,
                                                                std::uint64_t atom,
                                                                std::optional<std::int8_t> explicit_valence,
                                                                const AtomCodeOptions& options);

// The codes of every atom, less 2 each with the torsion correction (modulo
// 2^32).
std::expected<std::vector<std::uint32_t>, AtomPairError> compute_atom_pair_codes(
    const MoleculeView& view, bool include_chirality, bool topological_torsion_correction);
// The same into `codes`, whose row is reused.
std::expected<void, AtomPairError> compute_atom_pair_codes(const MoleculeView& view, bool include_chirality,
                                                           bool topological_torsion_correction,
                                                           std::vector<std::uint32_t>& codes);

}  // namespace tarvex::fingerprints

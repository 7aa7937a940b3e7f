// Atom-pair fingerprints (Carhart, Smith and Venkataraghavan 1985): every
// pair of atoms with the number of bonds between them (or their distance in
// a conformer), coded from the two atom codes and the distance.
//
// Exact ids pack the distance (5 bits) and the smaller and larger code (9
// bits each, 11 with chirality) into 23 (27) bits; folded ids hash the three
// values. The ids are counted and converted by the generic routine.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "fingerprints/generator.hpp"
#include "fingerprints/morgan.hpp"

namespace tarvex::fingerprints {

struct AtomPairAtomInvariantsGenerator {
  bool include_chirality = false;
  bool topological_torsion_correction = false;
  friend bool operator==(const AtomPairAtomInvariantsGenerator&,
                         const AtomPairAtomInvariantsGenerator&) = default;
};

// The settings of an atom-pair fingerprint (the JSON and info text form).
struct AtomPairParams {
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
  std::uint32_t min_distance = 1;
  std::uint32_t max_distance = 30;
  std::uint32_t fp_size = 2048;
  std::uint32_t bits_per_feature = 1;
  bool include_chirality = false;
  bool use_2d = true;
  bool count_simulation = true;
  friend bool operator==(const AtomPairParams&, const AtomPairParams&) = default;
};

struct AtomPairFingerprintParams {
  AtomPairParams settings;
  FingerprintCallParams call;
  std::optional<AtomPairAtomInvariantsGenerator> atom_invariants_generator;
  bool use_legacy_stereo_perception = true;
};

// The counted ids of one molecule: fold size 0 gives exact ids in 2^23
// (2^27 with chirality), any other size hashed ids modulo it.
std::expected<EnvironmentCountMap, AtomPairError> atom_pair_id_counts(
    const MoleculeView& view, const AtomPairFingerprintParams& params,
    std::uint32_t bits_per_feature, bool include_chirality, std::uint64_t fold_size,
    FingerprintAdditionalOutput* output);

std::expected<Fingerprint, FingerprintCallError> compute_atom_pair_fingerprint(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint32, FingerprintCallError> compute_atom_pair_counts(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseBitFingerprint, FingerprintCallError> compute_atom_pair_sparse_fingerprint(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint, FingerprintCallError> compute_atom_pair_sparse_counts(
    const ops::Molecule& molecule, const AtomPairFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);

}  // namespace tarvex::fingerprints

// Topological-torsion fingerprints (Nilakantan et al. 1987): every linear
// path of `torsion_atom_count` atoms, coded from the atom codes of its atoms
// (plus 1 at both ends), read in the direction that makes the code smallest.
//
// Exact ids pack the codes (9 bits each, 11 with chirality) into one 64-bit
// number; folded ids hash them. `torsion_id_counts` is the one routine every
// form is built from: the generator forms, the parameter forms, the legacy
// hashed forms and the bulk methods.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/atom_pair.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/morgan.hpp"

namespace tarvex::fingerprints {

struct TopologicalTorsionSettings {
  std::uint32_t torsion_atom_count = 4;
  bool only_shortest_paths = false;
  bool include_chirality = false;
  bool count_simulation = true;
  std::uint32_t fp_size = 2048;
  std::uint32_t bits_per_feature = 1;
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
  friend bool operator==(const TopologicalTorsionSettings&, const TopologicalTorsionSettings&) = default;
};

struct TopologicalTorsionCallParams {
  FingerprintCallParams call;
  std::optional<AtomPairAtomInvariantsGenerator> atom_invariants_generator;
  bool use_legacy_stereo_perception = true;
};

struct TopologicalTorsionFingerprintParams {
  TopologicalTorsionSettings settings;
  TopologicalTorsionCallParams call;
};

enum class TorsionCodeMode : std::uint8_t { Standard, LegacyExact, LegacyExactCustom };

// The atom-code options a shared generator holds: absent when it holds no
// atom-invariant generator.
struct TorsionInvariantOptions {
  bool from_call = true;  // take the options from the call's selections
  std::optional<AtomPairAtomInvariantsGenerator> generator;
};

// The longest torsion. The number of linear paths of a molecule grows
// with their length (in fused ring systems by a factor at each step), and
// exact codes hold at most 7 atoms; 32 atoms reach well past any torsion in
// use while keeping the path search of a drug-sized molecule short.
inline constexpr std::uint32_t kMaxTorsionAtomCount = 32;

// "torsionAtomCount must be <=32", then the common work limits
// (`check_fingerprint_work_limits`) with `bits_per_feature`; pre-condition
// violations as the torsion error `Fingerprint`.
std::expected<void, TopologicalTorsionError> check_torsion_work_limits(
    const TopologicalTorsionSettings& settings, std::uint32_t bits_per_feature);

// Fold size 0: exact packed codes; otherwise hashed codes modulo it.
std::expected<EnvironmentCountMap, TopologicalTorsionError> torsion_id_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    std::uint32_t bits_per_feature, bool chirality_preparation,
    const TopologicalTorsionCallParams& call, std::uint64_t fold_size,
    FingerprintAdditionalOutput* output, TorsionCodeMode mode,
    const TorsionInvariantOptions& invariants);

std::expected<std::uint64_t, FingerprintValueError> pack_torsion_codes(
    std::span<const std::uint32_t> codes, bool include_chirality);
std::expected<std::uint32_t, FingerprintValueError> hash_torsion_codes(
    std::span<const std::uint32_t> codes);

// The generator forms over a prepared molecule.
std::expected<Fingerprint, TopologicalTorsionError> tt_generator_fingerprint(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output);
std::expected<SparseCountFingerprint32, TopologicalTorsionError> tt_generator_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output);
std::expected<SparseBitFingerprint, TopologicalTorsionError> tt_generator_sparse_fingerprint(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output);
std::expected<SparseCountFingerprint, TopologicalTorsionError> tt_generator_sparse_counts(
    const MoleculeView& view, const TopologicalTorsionSettings& settings,
    const TorsionInvariantOptions& invariants, const TopologicalTorsionCallParams& call,
    FingerprintAdditionalOutput* output);

// The parameter forms.
std::expected<Fingerprint, FingerprintCallError> compute_topological_torsion_fingerprint(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint32, FingerprintCallError> compute_tt_counts(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseBitFingerprint, FingerprintCallError> compute_tt_sparse_fingerprint(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint, FingerprintCallError> compute_tt_sparse_counts(
    const ops::Molecule& molecule, const TopologicalTorsionFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);

// The legacy hashed forms: a bit vector of entries of `bits_per_entry`
// bits, hashed counts, and exact counts.
struct LegacyTopologicalTorsionParams {
  std::uint32_t torsion_atom_count = 4;
  bool include_chirality = false;
  std::uint32_t fp_size = 2048;
  std::uint32_t bits_per_entry = 4;
  std::optional<std::vector<std::uint32_t>> from_atoms;
  std::optional<std::vector<std::uint32_t>> ignore_atoms;
  std::optional<std::vector<std::uint32_t>> custom_atom_invariants;
};
std::expected<Fingerprint, FingerprintCallError> legacy_tt_fingerprint(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params = {});
std::expected<SparseCountFingerprint, FingerprintCallError> legacy_tt_counts(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params = {});
std::expected<SparseCountFingerprint, FingerprintCallError> legacy_tt_sparse_counts(
    const ops::Molecule& molecule, const LegacyTopologicalTorsionParams& params = {});

}  // namespace tarvex::fingerprints

// Morgan (circular, extended-connectivity) fingerprints.
//
// Each atom starts with an invariant (connectivity, pharmacophore features,
// atom-pair codes or the caller's). Iteration P hashes an atom's invariant
// with the sorted (bond invariant, neighbour invariant) pairs of its
// neighbours; each iteration's environment is the set of bonds within P + 1
// bonds of the atom, and an environment whose bond set was already produced
// is dropped and its atom retired. With chirality, an atom with a chiral tag
// whose neighbours all differ takes a term from its CIP label.
//
//   compute_morgan_fingerprint        bit fingerprint of fp_size bits
//   compute_morgan_sparse_fingerprint sparse bits over 2^32 - 1 ids
//   compute_morgan_counts             counts folded to fp_size
//   compute_morgan_sparse_counts      unfolded counts
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "fingerprints/generator.hpp"
#include "model/query.hpp"

namespace tarvex::fingerprints {

enum class MorganAtomInvariantKind : std::uint8_t { Connectivity, Features, AtomPair };

// The atom-invariant generator of a Morgan fingerprint.
struct MorganAtomInvariants {
  MorganAtomInvariantKind kind = MorganAtomInvariantKind::Connectivity;
  bool include_ring_membership = true;
  // Features: the patterns, or absent for the six built-in ones.
  std::optional<std::vector<model::QueryGraph>> patterns;
  // Atom pair: the atom-code options.
  bool include_chirality = false;
  bool topological_torsion_correction = false;
};

struct MorganBondInvariants {
  bool use_bond_types = true;
  bool use_chirality = false;
  friend bool operator==(const MorganBondInvariants&, const MorganBondInvariants&) = default;
};

// The settings a Morgan generator runs with.
struct MorganArguments {
  FingerprintArguments common;
  std::uint32_t radius = 3;
  bool only_nonzero_invariants = false;
  bool include_redundant_environments = false;
  std::optional<MorganAtomInvariants> atom_invariants = MorganAtomInvariants{};
  std::optional<MorganBondInvariants> bond_invariants = MorganBondInvariants{};
};

// The largest radius with redundant environments kept. Without them an atom
// stops once its environment stops growing, so any radius costs what the
// molecule's size allows; with them every iteration gives every centre one
// more id, and the radius alone sets the work. 1024 bond shells reach past
// the largest bond distance of any molecule of usual size.
inline constexpr std::uint32_t kMaxRedundantMorganRadius = 1024;

// The work limits of the common settings (`check_fingerprint_work_limits`),
// then "radius must be <=1024 with redundant environments"; pre-condition
// violations as the Morgan error `Fingerprint`.
std::expected<void, MorganError> check_morgan_work_limits(const MorganArguments& args);

// Per-call selections of the environment-based generators.
struct FingerprintCallParams {
  std::optional<std::vector<std::uint32_t>> from_atoms;
  std::optional<std::vector<std::uint32_t>> ignore_atoms;
  std::optional<std::vector<std::uint32_t>> custom_atom_invariants;
  std::optional<std::vector<std::uint32_t>> custom_bond_invariants;
  std::int32_t conformer_id = -1;
};

// The construction record of a Morgan generator.
struct MorganParams {
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
  std::uint32_t radius = 3;
  std::uint32_t fp_size = 2048;
  std::uint32_t bits_per_feature = 1;
  bool include_chirality = false;
  bool use_bond_types = true;
  bool include_ring_membership = true;
  bool only_nonzero_invariants = false;
  bool include_redundant_environments = false;
  bool count_simulation = false;
  friend bool operator==(const MorganParams&, const MorganParams&) = default;
};

// The parameter record of the one-call entry points: the generator's
// construction record and the per-call selections.
struct MorganFingerprintParams : MorganParams {
  FingerprintCallParams call;
  // Connectivity (with include_ring_membership) or features.
  MorganAtomInvariants invariants;
};

struct MorganEnvironment {
  std::uint32_t code = 0;
  std::uint32_t atom = 0;
  std::uint32_t radius = 0;
};

// The six built-in feature patterns: donor, acceptor, aromatic, halogen,
// basic, acidic.
std::expected<const std::vector<model::QueryGraph>*, MorganError> morgan_feature_patterns();

std::expected<std::vector<std::uint32_t>, MorganError> morgan_connectivity_invariants(
    const MoleculeView& view, bool include_ring_membership);
// One bit per pattern the atom takes part in; absent patterns: the built-in
// ones. At most 32 patterns.
std::expected<std::vector<std::uint32_t>, MorganError> morgan_feature_invariants(
    const MoleculeView& view, const std::vector<model::QueryGraph>* patterns);
std::expected<std::vector<std::uint32_t>, MorganError> morgan_atom_invariants(
    const MoleculeView& view, const MorganAtomInvariants& choice);
std::vector<std::uint32_t> morgan_bond_invariants(bool use_bond_types, bool use_chirality,
                                                  std::span<const model::Bond> bonds);

std::expected<std::vector<MorganEnvironment>, MorganError> generate_morgan_environments(
    const model::TopologyBlock& topology, const MorganArguments& args,
    const FingerprintCallParams& call, std::span<const std::uint32_t> atom_invariants,
    std::span<const std::uint32_t> bond_invariants);

// Whether a Morgan call needs ring information.
bool morgan_needs_rings(const MorganArguments& args, const FingerprintCallParams& call,
                        const model::MoleculeProperties& properties);

// The four forms over a prepared molecule (the routine the shared generators
// and the parameter entry points run).
std::expected<Fingerprint, MorganError> morgan_bit_fingerprint(const MoleculeView& view,
                                                               const MorganArguments& args,
                                                               const FingerprintCallParams& call,
                                                               FingerprintAdditionalOutput* output);
std::expected<SparseBitFingerprint, MorganError> morgan_sparse_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output);
std::expected<SparseCountFingerprint32, MorganError> morgan_count_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output);
std::expected<SparseCountFingerprint, MorganError> morgan_sparse_count_fingerprint(
    const MoleculeView& view, const MorganArguments& args, const FingerprintCallParams& call,
    FingerprintAdditionalOutput* output);

// The settings a parameter record stands for.
MorganArguments morgan_arguments_of(const MorganFingerprintParams& params);

std::expected<Fingerprint, FingerprintCallError> compute_morgan_fingerprint(
    const ops::Molecule& molecule, const MorganFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseBitFingerprint, FingerprintCallError> compute_morgan_sparse_fingerprint(
    const ops::Molecule& molecule, const MorganFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint32, FingerprintCallError> compute_morgan_counts(
    const ops::Molecule& molecule, const MorganFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint, FingerprintCallError> compute_morgan_sparse_counts(
    const ops::Molecule& molecule, const MorganFingerprintParams& params = {},
    FingerprintAdditionalOutput* output = nullptr);

}  // namespace tarvex::fingerprints

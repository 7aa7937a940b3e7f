// Shared fingerprint generators: one Morgan or topological-torsion settings
// record behind a mutex, held jointly by a generator object, its settings
// views and any running bulk call.
//
// Every operation takes the lock, does its work on the settings in place and
// releases it; an operation that ends by an exception while holding the lock
// poisons the record, and every later operation on it reports StatePoisoned.
// Setters never validate; the routine's checks apply when the generator is
// next used. A Morgan call prepares the molecule under the lock, a torsion
// call before taking it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fingerprints/atom_pair.hpp"
#include "fingerprints/morgan.hpp"
#include "fingerprints/topological_torsion.hpp"

namespace tarvex::fingerprints {

// The construction record of a torsion generator.
struct TopologicalTorsionParams {
  std::vector<std::uint32_t> count_bounds{1, 2, 4, 8};
  std::uint32_t torsion_atom_count = 4;
  std::uint32_t fp_size = 2048;
  std::uint32_t bits_per_feature = 1;
  bool only_shortest_paths = false;
  bool include_chirality = false;
  bool count_simulation = true;
  friend bool operator==(const TopologicalTorsionParams&, const TopologicalTorsionParams&) = default;
};

struct MorganSettings {
  MorganArguments arguments;
  // The construction record's flags, kept for the parameter snapshot.
  bool params_use_bond_types = true;
  bool params_include_ring_membership = true;
};

struct TopologicalTorsionGeneratorSettings {
  TopologicalTorsionSettings settings;
  // The atom-code generator; absent: no atom invariants are computed.
  std::optional<AtomPairAtomInvariantsGenerator> atom_invariants =
      AtomPairAtomInvariantsGenerator{false, true};
};

// One shared record: the settings behind a mutex and a poisoned flag.
template <class Settings>
struct SharedGeneratorRecord {
  std::mutex mutex;
  bool poisoned = false;
  Settings settings;
};

using MorganGenerator = std::shared_ptr<SharedGeneratorRecord<MorganSettings>>;
using TopologicalTorsionGenerator =
    std::shared_ptr<SharedGeneratorRecord<TopologicalTorsionGeneratorSettings>>;

// Runs `work(settings)` under the record's lock; an exception leaving it
// poisons the record. Returns nothing when the record was already poisoned.
// A failed allocation passes through without poisoning: the work either
// only reads the settings or assigns a whole value whose storage is made
// before the old one is given up, so the settings are as they were.
template <class Settings, class Work>
auto with_generator_lock(SharedGeneratorRecord<Settings>& record, Work&& work)
    -> std::optional<decltype(work(record.settings))> {
  std::lock_guard lock(record.mutex);
  if (record.poisoned) return std::nullopt;
  try {
    return work(record.settings);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::length_error&) {
    throw;
  } catch (...) {
    record.poisoned = true;
    throw;
  }
}

// A Morgan generator refuses unusable settings as the Morgan fingerprint error
// that holds the pre-condition violation; a torsion generator with the bare
// text ("bad count bounds provided", "numBitsPerFeature must be >0"). Both
// refuse settings past the work limits as pre-condition violations.
std::expected<MorganGenerator, MorganError> new_morgan_generator(
    const std::optional<MorganParams>& params = std::nullopt,
    std::optional<MorganAtomInvariants> atom_invariants = std::nullopt,
    std::optional<MorganBondInvariants> bond_invariants = std::nullopt);
MorganGenerator morgan_generator_from_settings(MorganSettings settings);

std::expected<TopologicalTorsionGenerator, TopologicalTorsionError> new_torsion_generator(
    const std::optional<TopologicalTorsionParams>& params = std::nullopt,
    std::optional<AtomPairAtomInvariantsGenerator> atom_invariants = std::nullopt);
TopologicalTorsionGenerator torsion_generator_from_settings(TopologicalTorsionGeneratorSettings settings);

// Setters: one field each, under the lock.
std::expected<void, MorganError> morgan_generator_set_radius(const MorganGenerator& g, std::uint32_t v);
std::expected<void, MorganError> morgan_generator_set_fp_size(const MorganGenerator& g, std::uint32_t v);
std::expected<void, MorganError> morgan_generator_set_count_bounds(const MorganGenerator& g,
                                                                   std::vector<std::uint32_t> v);
std::expected<void, MorganError> morgan_generator_set_count_simulation(const MorganGenerator& g, bool v);
std::expected<void, MorganError> morgan_generator_set_include_chirality(const MorganGenerator& g, bool v);
std::expected<void, MorganError> morgan_generator_set_only_nonzero_invariants(const MorganGenerator& g,
                                                                              bool v);
std::expected<void, MorganError> morgan_generator_set_include_redundant_environments(
    const MorganGenerator& g, bool v);
std::expected<void, MorganError> morgan_generator_set_bits_per_feature(const MorganGenerator& g,
                                                                       std::uint32_t v);
std::expected<void, TopologicalTorsionError> tt_generator_set_fp_size(const TopologicalTorsionGenerator& g,
                                                                      std::uint32_t v);
std::expected<void, TopologicalTorsionError> tt_generator_set_count_bounds(
    const TopologicalTorsionGenerator& g, std::vector<std::uint32_t> v);
std::expected<void, TopologicalTorsionError> tt_generator_set_bits_per_feature(
    const TopologicalTorsionGenerator& g, std::uint32_t v);
std::expected<void, TopologicalTorsionError> tt_generator_set_count_simulation(
    const TopologicalTorsionGenerator& g, bool v);
std::expected<void, TopologicalTorsionError> tt_generator_set_include_chirality(
    const TopologicalTorsionGenerator& g, bool v);
std::expected<void, TopologicalTorsionError> tt_generator_set_torsion_atom_count(
    const TopologicalTorsionGenerator& g, std::uint32_t v);
std::expected<void, TopologicalTorsionError> tt_generator_set_only_shortest_paths(
    const TopologicalTorsionGenerator& g, bool v);

// Copies of the settings and the parameter snapshots, under the lock.
std::expected<MorganSettings, MorganError> morgan_generator_settings(const MorganGenerator& g);
std::expected<MorganParams, MorganError> morgan_settings_params(const MorganGenerator& g);
std::expected<TopologicalTorsionGeneratorSettings, TopologicalTorsionError> tt_generator_settings(
    const TopologicalTorsionGenerator& g);
std::expected<TopologicalTorsionParams, TopologicalTorsionError> tt_settings_params(
    const TopologicalTorsionGenerator& g);

// Molecule preparation of the generator calls.
std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule_for_morgan(
    const ops::Molecule& molecule, const MorganSettings& settings, const FingerprintCallParams& call);
std::expected<PreparedMolecule, FingerprintPreparationFailure> prepare_molecule_for_torsion(
    const ops::Molecule& molecule);

// Single-molecule fingerprints through a generator.
std::expected<Fingerprint, FingerprintCallError> fingerprint_morgan_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator,
    const FingerprintCallParams& call = {}, FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseBitFingerprint, FingerprintCallError> fingerprint_morgan_sparse_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator,
    const FingerprintCallParams& call = {}, FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint32, FingerprintCallError> fingerprint_morgan_count_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator,
    const FingerprintCallParams& call = {}, FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint, FingerprintCallError> fingerprint_morgan_sparse_count_with_generator(
    const ops::Molecule& molecule, const MorganGenerator& generator,
    const FingerprintCallParams& call = {}, FingerprintAdditionalOutput* output = nullptr);

std::expected<Fingerprint, FingerprintCallError> fingerprint_topological_torsion_with_generator(
    const ops::Molecule& molecule, const TopologicalTorsionGenerator& generator,
    const TopologicalTorsionCallParams& call = {}, FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseBitFingerprint, FingerprintCallError>
fingerprint_topological_torsion_sparse_with_generator(const ops::Molecule& molecule,
                                                      const TopologicalTorsionGenerator& generator,
                                                      const TopologicalTorsionCallParams& call = {},
                                                      FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint32, FingerprintCallError>
fingerprint_topological_torsion_count_with_generator(const ops::Molecule& molecule,
                                                     const TopologicalTorsionGenerator& generator,
                                                     const TopologicalTorsionCallParams& call = {},
                                                     FingerprintAdditionalOutput* output = nullptr);
std::expected<SparseCountFingerprint, FingerprintCallError>
fingerprint_topological_torsion_sparse_count_with_generator(const ops::Molecule& molecule,
                                                            const TopologicalTorsionGenerator& generator,
                                                            const TopologicalTorsionCallParams& call = {},
                                                            FingerprintAdditionalOutput* output = nullptr);

// The torsion invariant options a generator's settings stand for.
TorsionInvariantOptions torsion_invariant_options(const TopologicalTorsionGeneratorSettings& settings);

}  // namespace tarvex::fingerprints

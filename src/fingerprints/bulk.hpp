// Bulk fingerprinting through a shared generator: the generator's settings
// are held under its lock for the whole call, and each molecule is prepared
// and fingerprinted on the calling thread (one thread) or on up to
// `num_threads` threads, the calling one among them (never more than there
// are positions), each taking the next chunk of positions from one counter
// and writing its results in place.
// Results come back in input order; an absent molecule gives an absent
// result. The call's error is the first molecule that cannot be prepared,
// else the first that fails to fingerprint; a Ctrl-C during the call (which
// holds an `InterruptScope`) fails it with the kind's worker error
// `Interrupted` (`WorkerInterrupted` for torsions).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "fingerprints/shared_generators.hpp"

namespace tarvex::fingerprints {

enum class BulkMethod : std::uint8_t { Fingerprints, SparseFingerprints, Counts, SparseCounts };

// The result of one position of a bulk call.
template <class T>
using BulkResults = std::vector<std::optional<T>>;

// Morgan methods.
std::expected<BulkResults<Fingerprint>, FingerprintCallError> morgan_fingerprints(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads);
std::expected<BulkResults<SparseBitFingerprint>, FingerprintCallError> morgan_sparse_fingerprints(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads);
std::expected<BulkResults<SparseCountFingerprint32>, FingerprintCallError> morgan_counts(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads);
std::expected<BulkResults<SparseCountFingerprint>, FingerprintCallError> morgan_sparse_counts(
    const MorganGenerator& generator, std::span<const ops::Molecule* const> molecules, std::int32_t num_threads);

// Topological-torsion methods.
std::expected<BulkResults<Fingerprint>, FingerprintCallError> torsion_fingerprints(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads);
std::expected<BulkResults<SparseBitFingerprint>, FingerprintCallError> torsion_sparse_fingerprints(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads);
std::expected<BulkResults<SparseCountFingerprint32>, FingerprintCallError> torsion_counts(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads);
std::expected<BulkResults<SparseCountFingerprint>, FingerprintCallError> torsion_sparse_counts(
    const TopologicalTorsionGenerator& generator, std::span<const ops::Molecule* const> molecules,
    std::int32_t num_threads);

}  // namespace tarvex::fingerprints

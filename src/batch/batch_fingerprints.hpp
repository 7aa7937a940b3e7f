// Fingerprints over a batch: one slot per record, in input order, holding
// the record's fingerprint, or nothing for a record that was already a
// failure record (not reported again). Each runs in the frame of
// batch_run.hpp; the batch's error mode is not consulted: any record that
// fails now fails the whole call with every new failure in input order
// ({index, the member's label, the engine error's text, the error}). The
// batch is only read.
//
// | member                                  | label                                   |
// |-----------------------------------------|-----------------------------------------|
// | batch_fingerprint_topological_torsion   | batch.fingerprint_topological_torsion   |
// | batch_fingerprint_morgan (both forms)   | batch.fingerprint_morgan                |
// | batch_fingerprint_layered               | batch.fingerprint_layered               |
// | batch_fingerprint_layered_with_output   | batch.fingerprint_layered_with_output   |
// | batch_fingerprint_pattern               | batch.fingerprint_pattern               |
// | batch_fingerprint_atom_pair             | batch.fingerprint_atom_pair             |
// | batch_fingerprint_atom_pair_count       | batch.fingerprint_atom_pair_count       |
// | batch_fingerprint_atom_pair_sparse_bits | batch.atom_pair_sparse_bit_fingerprint  |
// | batch_fingerprint_atom_pair_sparse_count| batch.fingerprint_atom_pair_sparse_count|
// | batch_fingerprint_morgan_with_output    | batch.fingerprint_morgan_with_output    |
// | batch_fingerprint_atom_pair_with_output | batch.fingerprint_atom_pair_with_output |
//
// Each record gives exactly what the molecule's own fingerprint call gives:
// topological torsion, Morgan and atom pair prepare their own copy of the
// molecule (prepared valences required; ring information reused when the
// molecule carries it, else found for the record and dropped); layered and
// pattern fingerprints use the molecule's cached ring information when it
// is there. Both Morgan forms build a fresh generator per record, from the
// generator form's settings and invariant generators or from the options
// form's settings and atom invariants (a zero fingerprint size fails each
// record before anything is built).
//
// The atom-pair members check their settings once, before anything else
// (even the worker count, even for an empty batch): a zero fingerprint size,
// count simulation without count bounds, a minimum distance above the
// maximum or zero bits per feature fail the call with one record {0, the
// label, "invalid configuration: " and the settings error's text}.
//
// The with-output members return a `BatchFingerprintOutput` per record: the
// bit fingerprint, and, when `collect_additional_output` is on, a snapshot
// of the metadata the generator collected (atom counts, bits per atom, the
// bit-info map and the atoms of each bit; never bit paths).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "batch/batch_results.hpp"
#include "batch/batch_run.hpp"
#include "fingerprints/fingerprints.hpp"

namespace tarvex::batch {

template <class T>
using BatchFingerprints = std::expected<std::vector<std::optional<T>>, BatchFailure>;

// The metadata of one record's fingerprint, copied out of the engine's sink.
using BatchFingerprintAdditionalOutput = fingerprints::FingerprintAdditionalOutput;

// One batch fingerprint plus its optional metadata snapshot; `kind` ("Morgan"
// or "AtomPair") names the fingerprint kind.
struct BatchFingerprintOutput {
  fingerprints::Fingerprint fingerprint;
  std::optional<BatchFingerprintAdditionalOutput> additional_output;
  std::string_view kind;
};

// The Morgan generator form: the generator's settings and invariant
// generators (absent: the generator's defaults), and the per-call selections.
struct BatchMorganGeneratorArguments {
  fingerprints::MorganParams params;
  std::optional<fingerprints::MorganAtomInvariants> atom_invariants;
  std::optional<fingerprints::MorganBondInvariants> bond_invariants;
  fingerprints::FingerprintCallParams call;
};

BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_topological_torsion(
    const MoleculeBatch& batch, const fingerprints::TopologicalTorsionFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_morgan(
    const MoleculeBatch& batch, const fingerprints::MorganFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_morgan_with_generator(
    const MoleculeBatch& batch, const BatchMorganGeneratorArguments& arguments,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_layered(
    const MoleculeBatch& batch, const fingerprints::LayeredFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::LayeredFingerprintResult> batch_fingerprint_layered_with_output(
    const MoleculeBatch& batch, const fingerprints::LayeredFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_pattern(
    const MoleculeBatch& batch, const fingerprints::PatternFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::Fingerprint> batch_fingerprint_atom_pair(
    const MoleculeBatch& batch, const fingerprints::AtomPairFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::SparseCountFingerprint32> batch_fingerprint_atom_pair_count(
    const MoleculeBatch& batch, const fingerprints::AtomPairFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::SparseBitFingerprint> batch_fingerprint_atom_pair_sparse_bits(
    const MoleculeBatch& batch, const fingerprints::AtomPairFingerprintParams& params,
    const BatchQueryParams& call);
BatchFingerprints<fingerprints::SparseCountFingerprint> batch_fingerprint_atom_pair_sparse_count(
    const MoleculeBatch& batch, const fingerprints::AtomPairFingerprintParams& params,
    const BatchQueryParams& call);

BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_morgan_with_output(
    const MoleculeBatch& batch, const fingerprints::MorganFingerprintParams& params,
    bool collect_additional_output, const BatchQueryParams& call);
BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_morgan_with_output_with_generator(
    const MoleculeBatch& batch, const BatchMorganGeneratorArguments& arguments,
    bool collect_additional_output, const BatchQueryParams& call);
BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_atom_pair_with_output(
    const MoleculeBatch& batch, const fingerprints::AtomPairFingerprintParams& params,
    bool collect_additional_output, const BatchQueryParams& call);

// The atom-pair settings check, as a call failure under `label`.
std::expected<void, BatchFailure> check_atom_pair_batch_settings(
    const fingerprints::AtomPairFingerprintParams& params, std::string_view label);

}  // namespace tarvex::batch

/*
 * Runs each fingerprint engine over a batch by handing `map_batch_values` a label, a progress text
 * and a lambda that turns one molecule into one value or one error. The Morgan options forms are
 * first converted to generator arguments and then call the generator forms, so both end in
 * `morgan_with_record_generator`. The atom-pair members pass `check_atom_pair_batch_settings`
 * before the map starts, and the with-output members share `with_output_batch`, which adds a
 * metadata sink per record. The lambdas borrow the caller's arguments by reference and only read
 * them; generators and sinks are local to one record.
 */
#include "batch/batch_fingerprints.hpp"

#include <string>
#include <utility>

#include "ops/contract.hpp"

namespace tarvex::batch {

namespace {

namespace fp = tarvex::fingerprints;

// Each text serves a plain member and its with-output counterpart, so both show the same progress
// line.
constexpr std::string_view kMorganText = "Computing Morgan fingerprints";
constexpr std::string_view kAtomPairText = "Computing AtomPair fingerprints";
constexpr std::string_view kLayeredText = "Computing Layered fingerprints";

// The molecule's ring information when it carries initialised rings.
const core::RingInfo* cached_ring_info(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  // The validity bit, the pointer and the initialised flag must all hold: a set bit alone does not
  // prove that there is an object to read, and the pointer is tested before it is followed.
  if ((derived.validity & ops::derived::ring_info) != 0 && derived.ring_info &&
      derived.ring_info->initialized) {
    // Borrowed, not owned: the pointer is good only while the molecule's cache keeps the object.
    return derived.ring_info.get();
  }
  // Null is no failure here; the layered and pattern members pass it straight to their engines.
  return nullptr;
}

// A sink with the four parts the with-output members collect.
fp::FingerprintAdditionalOutput metadata_sink() {
  // Engaging a part with an empty value is how it is requested. A further kind of metadata would
  // need its own `emplace` here.
  fp::FingerprintAdditionalOutput sink;
  sink.atom_counts.emplace();
  sink.atom_to_bits.emplace();
  sink.bit_info_map.emplace();
  sink.atoms_per_bit.emplace();
  return sink;
}

// One record's Morgan fingerprint through a generator built for it alone.
std::expected<fp::Fingerprint, fp::FingerprintCallError> morgan_with_record_generator(
    const ops::Molecule& molecule, const BatchMorganGeneratorArguments& arguments,
    fp::FingerprintAdditionalOutput* sink) {
  using fp::FingerprintCallError;
  // Tested per record, not per call: size 0 over three valid molecules gives three failures,
  // whereas the atom-pair members report one for the whole call.
  if (arguments.params.fp_size == 0) {
    return std::unexpected(FingerprintCallError::MorganGeneration{
        fp::MorganError::Fingerprint{fp::FingerprintValueError::EmptyFingerprint{}}});
  }
  // The generator is built with one bit per feature and the requested count reaches it only
  // through the setter below. For a request of 2 it is built with 1 and then set to 2; a count the
  // setter refuses becomes this record's error. Working on a copy leaves the arguments shared by
  // all records untouched.
  fp::MorganParams one_bit = arguments.params;
  one_bit.bits_per_feature = 1;
  // The setter changes the generator, so it has to stay local to this record; absent invariants
  // are passed on as empty optionals.
  auto generator = fp::new_morgan_generator(one_bit, arguments.atom_invariants, arguments.bond_invariants);
  if (!generator) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(generator.error())});
  auto set = fp::morgan_generator_set_bits_per_feature(*generator, arguments.params.bits_per_feature);
  if (!set) return std::unexpected(FingerprintCallError::MorganGeneration{std::move(set.error())});
  return fp::fingerprint_morgan_with_generator(molecule, *generator, arguments.call, sink);
}

// The options form as the generator form: the options' own generator
// settings; their atom invariants (connectivity with the settings'
// include_ring_membership, features with copies of their patterns or the
// built-in ones); no bond-invariants generator, so that each record's
// generator takes its bond invariants from use_bond_types and
// include_chirality; and their per-call selections, copied once for the
// call.
BatchMorganGeneratorArguments split_morgan_fingerprint_params(const fp::MorganFingerprintParams& params) {
  BatchMorganGeneratorArguments arguments;
  // The cast copies only the `MorganParams` base part; the options that exist only in the derived
  // type are carried over separately below.
  arguments.params = static_cast<const fp::MorganParams&>(params);
  arguments.atom_invariants = params.invariants;
  // For connectivity invariants the outer `include_ring_membership` wins: false in the options and
  // true in the invariants ends as false. Other kinds keep their invariants as given.
  if (arguments.atom_invariants->kind == fp::MorganAtomInvariantKind::Connectivity) {
    arguments.atom_invariants->include_ring_membership = params.include_ring_membership;
  }
  arguments.call = params.call;
  return arguments;
}

// A with-output member over `fingerprint(molecule, sink)`.
template <class Fingerprint>
BatchFingerprints<BatchFingerprintOutput> with_output_batch(const MoleculeBatch& batch,
                                                            std::string_view label,
                                                            std::string_view progress_text,
                                                            std::string_view kind, bool collect,
                                                            const BatchQueryParams& call,
                                                            Fingerprint&& fingerprint) {
  return map_batch_values<BatchFingerprintOutput>(
      batch, label, progress_text, call,
      [&](const ops::Molecule& molecule) -> std::expected<BatchFingerprintOutput, fp::FingerprintCallError> {
        // A fresh sink per record keeps one molecule's metadata out of another's. With `collect`
        // off the optional stays empty, the engine gets a null pointer and the output carries no
        // metadata.
        std::optional<fp::FingerprintAdditionalOutput> sink;
        if (collect) sink = metadata_sink();
        auto made = fingerprint(molecule, sink ? &*sink : nullptr);
        if (!made) return std::unexpected(std::move(made.error()));
        // The sink is moved out only after the engine has finished writing through its pointer.
        // `kind` is stored as a view, so callers must pass text that outlives the results, as the
        // string literals used here do.
        return BatchFingerprintOutput{std::move(*made), std::move(sink), kind};
      });
}

}  // namespace

// The tests form one chain and the first match wins, so size 0 together with a minimum distance of
// 5 and a maximum of 3 reports only the empty fingerprint. Missing count bounds matter only while
// count simulation is on.
std::expected<void, BatchFailure> check_atom_pair_batch_settings(
    const fingerprints::AtomPairFingerprintParams& params, std::string_view label) {
  const fp::AtomPairParams& settings = params.settings;
  std::optional<fp::FingerprintValueError> refused;
  if (settings.fp_size == 0) {
    refused = fp::FingerprintValueError::EmptyFingerprint{};
  } else if (settings.count_simulation && settings.count_bounds.empty()) {
    refused = fp::FingerprintValueError::PreconditionViolation{"bad count bounds provided"};
  } else if (settings.min_distance > settings.max_distance) {
    // Equal distances pass: 3 and 3 is accepted, 4 and 3 is refused.
    refused = fp::FingerprintValueError::PreconditionViolation{"bad distances provided"};
  } else if (settings.bits_per_feature == 0) {
    refused = fp::FingerprintValueError::InvalidArguments{"num_bits_per_feature must be greater than zero"};
  }
  if (!refused) return {};
  std::vector<BatchRecordFailure> one;
  // The message must be read before the error is moved into `AnyError`. Braced initialisers are
  // evaluated left to right, which guarantees that order; swapping the two parts would read a
  // moved-from error.
  one.push_back(BatchRecordFailure{errors::BatchRecordError(errors::BatchRecordError::Record{
                                       label, 0, "invalid configuration: " + refused->message()}),
                                   errors::AnyError(std::move(*refused))});
  return std::unexpected(batch_validation_error_from_errors(std::move(one)));
}

BatchFingerprints<fp::Fingerprint> batch_fingerprint_topological_torsion(
    const MoleculeBatch& batch, const fp::TopologicalTorsionFingerprintParams& params,
    const BatchQueryParams& call) {
  // No settings check runs up front here, so whatever the engine refuses comes back as a failure
  // of the individual record.
  return map_batch_values<fp::Fingerprint>(
      batch, "batch.fingerprint_topological_torsion", "Computing Topological Torsion fingerprints", call,
      [&](const ops::Molecule& molecule) { return fp::compute_topological_torsion_fingerprint(molecule, params); });
}

BatchFingerprints<fp::Fingerprint> batch_fingerprint_morgan(const MoleculeBatch& batch,
                                                            const fp::MorganFingerprintParams& params,
                                                            const BatchQueryParams& call) {
  // The conversion happens once per call. The temporary lives until the full expression ends, so
  // the reference taken by the generator form stays valid for the whole run.
  return batch_fingerprint_morgan_with_generator(batch, split_morgan_fingerprint_params(params), call);
}

BatchFingerprints<fp::Fingerprint> batch_fingerprint_morgan_with_generator(
    const MoleculeBatch& batch, const BatchMorganGeneratorArguments& arguments,
    const BatchQueryParams& call) {
  return map_batch_values<fp::Fingerprint>(
      batch, "batch.fingerprint_morgan", kMorganText, call, [&](const ops::Molecule& molecule) {
        return morgan_with_record_generator(molecule, arguments, nullptr);
      });
}

BatchFingerprints<fp::Fingerprint> batch_fingerprint_layered(const MoleculeBatch& batch,
                                                             const fp::LayeredFingerprintParams& params,
                                                             const BatchQueryParams& call) {
  // The return type is spelled out because the two returns differ in type and could not be
  // deduced.
  return map_batch_values<fp::Fingerprint>(
      batch, "batch.fingerprint_layered", kLayeredText, call,
      [&](const ops::Molecule& molecule) -> std::expected<fp::Fingerprint, fp::PathFingerprintError> {
        auto made = fp::layered_fingerprint(&molecule.topology(), cached_ring_info(molecule), params);
        if (!made) return std::unexpected(std::move(made.error()));
        // Only the bits are kept; the rest of the layered result is dropped with `made`.
        return std::move(made->fingerprint);
      });
}

BatchFingerprints<fp::LayeredFingerprintResult> batch_fingerprint_layered_with_output(
    const MoleculeBatch& batch, const fp::LayeredFingerprintParams& params, const BatchQueryParams& call) {
  // The engine's result is passed through whole, errors included, so nothing is unwrapped here.
  return map_batch_values<fp::LayeredFingerprintResult>(
      batch, "batch.fingerprint_layered_with_output", kLayeredText, call, [&](const ops::Molecule& molecule) {
        return fp::layered_fingerprint(&molecule.topology(), cached_ring_info(molecule), params);
      });
}

BatchFingerprints<fp::Fingerprint> batch_fingerprint_pattern(const MoleculeBatch& batch,
                                                             const fp::PatternFingerprintParams& params,
                                                             const BatchQueryParams& call) {
  return map_batch_values<fp::Fingerprint>(
      batch, "batch.fingerprint_pattern", "Computing Pattern fingerprints", call,
      [&](const ops::Molecule& molecule) {
        // Ring information is looked up for each molecule, so one batch may mix molecules with and
        // without cached rings.
        return fp::pattern_fingerprint(&molecule.topology(), cached_ring_info(molecule), params);
      });
}

// Defines one member that checks the settings and then maps `engine` over the batch. `label` goes
// to both steps, so a refused setting and a failed record are reported under the same name.
#define TARVEX_BATCH_ATOM_PAIR(name, label, type, engine)                                          \
  BatchFingerprints<type> name(const MoleculeBatch& batch,                                         \
                               const fp::AtomPairFingerprintParams& params,                        \
                               const BatchQueryParams& call) {                                     \
    if (auto checked = check_atom_pair_batch_settings(params, label); !checked) {                  \
      return std::unexpected(std::move(checked.error()));                                          \
    }                                                                                              \
    return map_batch_values<type>(batch, label, kAtomPairText, call,                              \
                                   [&](const ops::Molecule& molecule) { return engine(molecule, params); }); \
  }

// Labels are written out rather than built from the function name, since the sparse-bits label
// does not follow that name.
TARVEX_BATCH_ATOM_PAIR(batch_fingerprint_atom_pair, "batch.fingerprint_atom_pair", fp::Fingerprint,
                       fp::compute_atom_pair_fingerprint)
TARVEX_BATCH_ATOM_PAIR(batch_fingerprint_atom_pair_count, "batch.fingerprint_atom_pair_count",
                       fp::SparseCountFingerprint32, fp::compute_atom_pair_counts)
TARVEX_BATCH_ATOM_PAIR(batch_fingerprint_atom_pair_sparse_bits, "batch.atom_pair_sparse_bit_fingerprint",
                       fp::SparseBitFingerprint, fp::compute_atom_pair_sparse_fingerprint)
TARVEX_BATCH_ATOM_PAIR(batch_fingerprint_atom_pair_sparse_count, "batch.fingerprint_atom_pair_sparse_count",
                       fp::SparseCountFingerprint, fp::compute_atom_pair_sparse_counts)
#undef TARVEX_BATCH_ATOM_PAIR

BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_morgan_with_output(
    const MoleculeBatch& batch, const fp::MorganFingerprintParams& params, bool collect_additional_output,
    const BatchQueryParams& call) {
  // Both with-output Morgan forms meet in the generator form and therefore report under one label.
  return batch_fingerprint_morgan_with_output_with_generator(
      batch, split_morgan_fingerprint_params(params), collect_additional_output, call);
}

BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_morgan_with_output_with_generator(
    const MoleculeBatch& batch, const BatchMorganGeneratorArguments& arguments,
    bool collect_additional_output, const BatchQueryParams& call) {
  return with_output_batch(batch, "batch.fingerprint_morgan_with_output", kMorganText, "Morgan",
                           collect_additional_output, call,
                           [&](const ops::Molecule& molecule, fp::FingerprintAdditionalOutput* sink) {
                             // Same path as the plain Morgan member; only the sink differs, so the
                             // settings give the same errors in both.
                             return morgan_with_record_generator(molecule, arguments, sink);
                           });
}

BatchFingerprints<BatchFingerprintOutput> batch_fingerprint_atom_pair_with_output(
    const MoleculeBatch& batch, const fp::AtomPairFingerprintParams& params, bool collect_additional_output,
    const BatchQueryParams& call) {
  // Named once because the settings check and the map must report the same label.
  static constexpr std::string_view kLabel = "batch.fingerprint_atom_pair_with_output";
  // Returning here means that refused settings never reach the map, so no record is processed.
  if (auto checked = check_atom_pair_batch_settings(params, kLabel); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return with_output_batch(batch, kLabel, kAtomPairText, "AtomPair", collect_additional_output, call,
                           [&](const ops::Molecule& molecule, fp::FingerprintAdditionalOutput* sink) {
                             return fp::compute_atom_pair_fingerprint(molecule, params, sink);
                           });
}

}  // namespace tarvex::batch

/*
 * Checks the batch fingerprint calls against the single-molecule functions, slot by slot and at
 * several worker counts. The batches are taken from a shared drug set or parsed from short SMILES
 * lists under Keep, so some records are stored failures. Two kinds of failure are kept apart: one
 * already in the input gives an empty slot, while one arising in the fingerprint step fails the
 * whole call with a list of record errors. Other tests cover settings refused even for an empty
 * batch, and outputs that pair a fingerprint with optional metadata.
 */
#include "batch/batch_fingerprints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.hpp"

namespace tarvex::batch {
namespace {

namespace fp = tarvex::fingerprints;

// Every `stride`-th drug (failure records included), as a batch of its own.
MoleculeBatch drug_sample(std::size_t stride) {
  // The sample copies records alone, so its mode and worker count stay at their defaults. A stride
  // of 12 takes indices 0, 12, 24 and so on; a stride of zero would never get past the first
  // record.
  MoleculeBatch sample;
  const MoleculeBatch& drugs = batch_test::drug_batch();
  for (std::size_t i = 0; i < drugs.records.size(); i += stride) sample.records.push_back(drugs.records[i]);
  return sample;
}

// The rings a molecule's own path fingerprints use: its cached ones.
const core::RingInfo* own_rings(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  // The pointer is tested before it is dereferenced, and all three conditions must hold or the
  // caller gets null. The result is a bare pointer that keeps nothing alive, so use it only while
  // the molecule exists.
  if ((derived.validity & 0x01) != 0 && derived.ring_info && derived.ring_info->initialized) {
    return derived.ring_info.get();
  }
  return nullptr;
}

// Sets the worker count and nothing else: no progress callback, and the last field stays empty.
BatchQueryParams on_jobs(std::size_t n_jobs) { return BatchQueryParams{n_jobs, nullptr, std::nullopt}; }

// Each slot against the molecule's own call: the same value, or empty for
// an input failure record.
template <class T, class Alone>
void expect_slots_match_alone(const MoleculeBatch& batch, const BatchFingerprints<T>& slots, Alone&& alone,
                              const char* what) {
  // A failed ASSERT returns from this helper, not from the test that called it, so the remaining
  // fingerprint kinds are still compared.
  ASSERT_TRUE(slots.has_value()) << what << ": " << slots.error().error.message();
  ASSERT_EQ(slots->size(), batch.records.size()) << what;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < slots->size(); ++i) {
    // This check must come before the dereference of the record below, since a failure record
    // holds no molecule.
    if (!batch.records[i]) {
      EXPECT_FALSE((*slots)[i].has_value()) << what << " " << i;
      continue;
    }
    auto expected = alone(*batch.records[i]);
    ASSERT_TRUE(expected.has_value()) << what << " " << i;
    ASSERT_TRUE((*slots)[i].has_value()) << what << " " << i;
    // Three layers are opened here: the call's result, the slot, then the value. A mismatch
    // reports the kind and index, not the two values.
    EXPECT_TRUE(*(*slots)[i] == *expected) << what << " " << i;
    ++compared;
  }
  // Guards against a pass in which nearly every record was skipped. With 603 records, 603 * 9 / 10
  // is 542 in integer arithmetic, so at least 543 must have been compared. An empty batch fails
  // too, as 0 is not above 0.
  EXPECT_GT(compared, batch.records.size() * 9 / 10) << what;
}

TEST(BatchFingerprints, EveryKindGivesWhatEachMoleculeGivesOnAnyThreadCount) {
  ASSERT_FALSE(batch_test::drug_batch().records.empty()) << "drugbank_7236.smi not found";
  // Six kinds at two worker counts make twelve comparisons over this sample, and each one computes
  // the single-molecule values afresh.
  const MoleculeBatch sample = drug_sample(12);
  for (std::size_t n_jobs : {1u, 8u}) {
    const BatchQueryParams call = on_jobs(n_jobs);
    expect_slots_match_alone(sample, batch_fingerprint_morgan(sample, {}, call),
                             [](const ops::Molecule& m) { return fp::compute_morgan_fingerprint(m); }, "morgan");
    expect_slots_match_alone(sample, batch_fingerprint_atom_pair(sample, {}, call),
                             [](const ops::Molecule& m) { return fp::compute_atom_pair_fingerprint(m); },
                             "atom pair");
    expect_slots_match_alone(sample, batch_fingerprint_atom_pair_sparse_count(sample, {}, call),
                             [](const ops::Molecule& m) { return fp::compute_atom_pair_sparse_counts(m); },
                             "atom pair sparse counts");
    expect_slots_match_alone(sample, batch_fingerprint_topological_torsion(sample, {}, call),
                             [](const ops::Molecule& m) { return fp::compute_topological_torsion_fingerprint(m); },
                             "torsion");
    // The single-molecule pattern function takes a topology and rings instead of a molecule, so
    // own_rings hands it the cached rings, or null if there are none.
    expect_slots_match_alone(sample, batch_fingerprint_pattern(sample, {}, call),
                             [](const ops::Molecule& m) { return fp::pattern_fingerprint(&m.topology(), own_rings(m)); },
                             "pattern");
    expect_slots_match_alone(sample, batch_fingerprint_layered(sample, {}, call),
                             [](const ops::Molecule& m) -> std::expected<fp::Fingerprint, fp::PathFingerprintError> {
                               // The single call returns more than the fingerprint, while a batch
                               // slot holds just that, so the lambda unwraps it. Its return type
                               // is spelled out because the two return statements have different
                               // types.
                               auto made = fp::layered_fingerprint(&m.topology(), own_rings(m));
                               if (!made) return std::unexpected(made.error());
                               return made->fingerprint;
                             },
                             "layered");
  }
  // The generator form with default settings is the options form.
  BatchMorganGeneratorArguments generator;
  generator.atom_invariants = fp::MorganAtomInvariants{};
  auto by_generator = batch_fingerprint_morgan_with_generator(sample, generator, on_jobs(4));
  auto by_options = batch_fingerprint_morgan(sample, {}, on_jobs(4));
  // Both results are checked before they are dereferenced, since comparing the contents of a
  // failed call would be undefined behaviour.
  ASSERT_TRUE(by_generator && by_options);
  EXPECT_TRUE(*by_generator == *by_options);
  // Whole drug set, Morgan, 1 and 15 threads: identical lists.
  const MoleculeBatch& drugs = batch_test::drug_batch();
  auto one = batch_fingerprint_morgan(drugs, {}, on_jobs(1));
  auto fifteen = batch_fingerprint_morgan(drugs, {}, on_jobs(15));
  ASSERT_TRUE(one && fifteen);
  // Comparing the lists compares length, which slots are empty, and each value, so a record that
  // failed on one thread count alone would show up here.
  EXPECT_TRUE(*one == *fifteen);
}

TEST(BatchFingerprints, OldFailuresGiveEmptySlotsAndNewOnesFailTheCall) {
  // C1CC opens a ring and never closes it, so slots 1 and 3 become failure records. Keep lets the
  // parse itself succeed with those failures stored.
  const std::vector<std::string_view> texts{"CCO", "C1CC", "c1ccccc1", "C1CC", "CC(=O)O"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  auto slots = batch_fingerprint_morgan(*made, {}, {});
  ASSERT_TRUE(slots.has_value());
  EXPECT_EQ(slots->size(), 5u);
  // Slots keep the input's positions; failures are not squeezed out.
  EXPECT_TRUE((*slots)[0] && !(*slots)[1] && (*slots)[2] && !(*slots)[3] && (*slots)[4]);

  BatchMorganGeneratorArguments zero;
  // A zero size makes every molecule that is tried fail. The count is 3 and not 5, because the two
  // old failures are not counted again.
  zero.params.fp_size = 0;
  auto failed = batch_fingerprint_morgan_with_generator(*made, zero, on_jobs(3));
  ASSERT_FALSE(failed.has_value());
  // The generator form reports under the same label as the options form, batch.fingerprint_morgan.
  EXPECT_EQ(failed.error().error.message(),
            "batch validation failed with 3 errors; first error at batch.fingerprint_morgan: Morgan "
            "generation failed: Morgan fingerprint error: fingerprint requires n_bits > 0");
  const auto& listed = failed.error().error.record().record_errors;
  ASSERT_EQ(listed.size(), 3u);
  // The indices are positions in the input batch, not a running count of the molecules tried: 0, 2
  // and 4 instead of 0, 1 and 2.
  EXPECT_EQ(listed[0].record().index, 0u);
  EXPECT_EQ(listed[1].record().index, 2u);
  EXPECT_EQ(listed[2].record().index, 4u);

  // The options forms build a generator per record too: a zero size fails
  // each record the same way, with and without metadata.
  fp::MorganFingerprintParams zero_options;
  zero_options.fp_size = 0;
  const std::string zero_text =
      "batch validation failed with 3 errors; first error at batch.fingerprint_morgan: Morgan "
      "generation failed: Morgan fingerprint error: fingerprint requires n_bits > 0";
  auto options_failed = batch_fingerprint_morgan(*made, zero_options, on_jobs(2));
  ASSERT_FALSE(options_failed.has_value());
  EXPECT_EQ(options_failed.error().error.message(), zero_text);
  // The form with metadata has its own label in the message; the rest of the text is the same as
  // for the plain form.
  auto output_failed = batch_fingerprint_morgan_with_output(*made, zero_options, true, on_jobs(2));
  ASSERT_FALSE(output_failed.has_value());
  EXPECT_EQ(output_failed.error().error.message(),
            "batch validation failed with 3 errors; first error at "
            "batch.fingerprint_morgan_with_output: Morgan generation failed: Morgan fingerprint "
            "error: fingerprint requires n_bits > 0");

  // Only failure records: empty slots, no error, the callback still called.
  MoleculeBatch only_failures;
  only_failures.records = {made->records[1], made->records[3]};
  // The counter is atomic because the callback may run on worker threads. The callback captures it
  // by reference, so the counter has to outlive the call.
  std::atomic<int> calls{0};
  auto callback = std::make_shared<const ProgressCallback>([&] { ++calls; });
  // The generator still has a zero size, yet the call succeeds: with no molecule to work on,
  // nothing meets the bad setting.
  auto empty = batch_fingerprint_morgan_with_generator(only_failures, zero, BatchQueryParams{2, callback, {}});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 2u);
  EXPECT_FALSE((*empty)[0] || (*empty)[1]);
  EXPECT_EQ(calls.load(), 2);
}

TEST(BatchFingerprints, AtomPairSettingsAreCheckedBeforeAnythingElse) {
  // One row of the table: an edit that spoils a single setting, and the exact message it must
  // give. The lambdas capture nothing, so they convert to a plain function pointer.
  struct Case {
    void (*edit)(fp::AtomPairParams&);
    const char* message;
  };
  const Case cases[] = {
      {[](fp::AtomPairParams& p) { p.fp_size = 0; }, "invalid configuration: fingerprint requires n_bits > 0"},
      {[](fp::AtomPairParams& p) { p.count_bounds.clear(); },
       "invalid configuration: pre-condition violation: bad count bounds provided"},
      {[](fp::AtomPairParams& p) {
         p.min_distance = 5;
         p.max_distance = 4;
       },
       "invalid configuration: pre-condition violation: bad distances provided"},
      {[](fp::AtomPairParams& p) { p.bits_per_feature = 0; },
       "invalid configuration: invalid fingerprint arguments: num_bits_per_feature must be greater than zero"},
  };
  MoleculeBatch empty;
  for (const Case& c : cases) {
    // Fresh default parameters for each case, so that one edit cannot mask or add to another.
    fp::AtomPairFingerprintParams params;
    c.edit(params.settings);
    // An empty batch and a zero worker count change nothing.
    auto refused = batch_fingerprint_atom_pair_sparse_bits(empty, params, on_jobs(0));
    ASSERT_FALSE(refused.has_value()) << c.message;
    const auto& listed = refused.error().error.record().record_errors;
    // A refused setting is reported as one record error at index 0, even though the batch has no
    // record 0.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].record().index, 0u);
    EXPECT_EQ(listed[0].record().operation, "batch.atom_pair_sparse_bit_fingerprint");
    EXPECT_EQ(listed[0].record().message, c.message);
    auto with_output = batch_fingerprint_atom_pair_with_output(empty, params, true, {});
    ASSERT_FALSE(with_output.has_value());
    EXPECT_EQ(with_output.error().error.record().record_errors[0].record().operation,
              "batch.fingerprint_atom_pair_with_output");
  }
  // Equal distances are the accepted edge: 3 and 3 pass, where a minimum of 5 with a maximum of 4
  // was refused above.
  fp::AtomPairFingerprintParams equal_distances;
  equal_distances.settings.min_distance = equal_distances.settings.max_distance = 3;
  EXPECT_TRUE(batch_fingerprint_atom_pair(empty, equal_distances, {}).has_value());
  // With valid settings the zero worker count is what gets reported, under the operation n_jobs.
  // In the loop above it was passed along with bad settings and the settings error came out
  // instead, which fixes the order of the two checks.
  auto zero_workers = batch_fingerprint_atom_pair(empty, {}, on_jobs(0));
  ASSERT_FALSE(zero_workers.has_value());
  EXPECT_EQ(zero_workers.error().error.record().record_errors[0].record().operation, "n_jobs");
}

TEST(BatchFingerprints, OutputsCarryTheFingerprintAndTheMetadataAskedFor) {
  const std::vector<std::string_view> texts{"c1ccccc1CC(=O)O", "C1CC", "CCN(CC)CC"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  const MoleculeBatch& batch = *made;
  // These plain results are the reference for both values of collect, so asking for metadata must
  // not alter a fingerprint.
  auto plain_morgan = batch_fingerprint_morgan(batch, {}, {});
  auto plain_pair = batch_fingerprint_atom_pair(batch, {}, {});
  ASSERT_TRUE(plain_morgan && plain_pair);
  for (bool collect : {true, false}) {
    auto morgan = batch_fingerprint_morgan_with_output(batch, {}, collect, on_jobs(2));
    auto pair = batch_fingerprint_atom_pair_with_output(batch, {}, collect, on_jobs(2));
    ASSERT_TRUE(morgan && pair);
    // Both results have the same type, so one loop serves them, and comparing the pointer with
    // &*morgan tells which kind is being looked at.
    for (auto* outputs : {&*morgan, &*pair}) {
      ASSERT_EQ(outputs->size(), 3u);
      EXPECT_FALSE((*outputs)[1].has_value());  // an earlier failure: no output at all
      for (std::size_t i : {0u, 2u}) {
        const BatchFingerprintOutput& output = *(*outputs)[i];
        EXPECT_EQ(output.kind, outputs == &*morgan ? "Morgan" : "AtomPair");
        EXPECT_EQ(output.fingerprint, outputs == &*morgan ? *(*plain_morgan)[i] : *(*plain_pair)[i]);
        // Metadata is present exactly when it was asked for; without it there is nothing further
        // to check in this slot.
        ASSERT_EQ(output.additional_output.has_value(), collect);
        if (!collect) continue;
        const auto& metadata = *output.additional_output;
        EXPECT_FALSE(metadata.bit_paths.has_value());
        ASSERT_TRUE(metadata.atom_counts && metadata.atom_to_bits && metadata.bit_info_map && metadata.atoms_per_bit);
        // There is one count per atom of the molecule's topology.
        EXPECT_EQ(metadata.atom_counts->size(), batch.records[i]->topology().atoms.size());
        EXPECT_FALSE(metadata.atom_to_bits->empty());
      }
    }
  }
  auto layered = batch_fingerprint_layered(batch, {}, {});
  // The layered form takes no collect flag, so just its fingerprints are compared with the plain
  // call, here on three workers.
  auto layered_output = batch_fingerprint_layered_with_output(batch, {}, on_jobs(3));
  ASSERT_TRUE(layered && layered_output);
  for (std::size_t i : {0u, 2u}) EXPECT_EQ((*layered_output)[i]->fingerprint, *(*layered)[i]);
}

}  // namespace
}  // namespace tarvex::batch

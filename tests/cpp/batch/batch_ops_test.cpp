/*
 * Checks the operations that turn one batch into another, and the SMILES parser that makes the
 * first batch. Results must not depend on the number of threads and must equal the operation run
 * record by record. The error mode decides whether failure records stay in their slots or fail the
 * call, and a mode given in the call goes before the one stored in the batch. Worker count and
 * progress setting travel from input to result. One test follows molecule lifetimes through
 * copying, assignment and release.
 */
#include "batch/batch_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "batch_support.hpp"

namespace tarvex::batch {
namespace {

using batch_test::drug_batch;
using batch_test::first_difference;

// An omitted mode stays empty, which is not the same as Keep: batch_from_smiles_list then raises
// on a failure, while the other operations use the mode stored in their input batch.
BatchParams ops_call(std::optional<std::size_t> n_jobs, std::optional<BatchErrorMode> mode = {}) {
  return BatchParams{n_jobs, mode, std::nullopt};
}

TEST(BatchOps, DrugSetGivesTheSameRecordsForEveryThreadCount) {
  const MoleculeBatch& drugs = drug_batch();
  ASSERT_FALSE(drugs.records.empty()) << "drugbank_7236.smi not found";
  ASSERT_EQ(drugs.records.size(), batch_test::drug_smiles().size());
  // Each record against the molecule operation run alone.
  std::vector<BatchRecord> expected;
  for (std::size_t i = 0; i < drugs.records.size(); ++i) {
    // The expected records are built on this thread with the same index and operation label that
    // the batch call uses, so failure records can match as well as molecules.
    expected.push_back(map_batch_record(drugs.records[i], i, "batch.with_hydrogens",
                                        [](const ops::Molecule& m) { return ops::with_hydrogens_op(m, {}); }));
  }
  for (std::size_t n_jobs : {1u, 2u, 4u, 8u, 15u}) {
    auto added = batch_with_hydrogens(drugs, {}, ops_call(n_jobs, BatchErrorMode::Keep));
    ASSERT_TRUE(added.has_value()) << n_jobs;
    // first_difference must return the list length, meaning that no slot differs; any smaller
    // number is the slot to look at.
    EXPECT_EQ(batch_test::first_difference(added->records, expected), expected.size()) << n_jobs;
  }
  // Parsing on the pool gives what parsing alone gives, slot by slot.
  const std::vector<std::string_view> texts = batch_test::views_of(batch_test::drug_smiles());
  auto parsed_one = batch_from_smiles_list(texts, {}, ops_call(1, BatchErrorMode::Keep));
  auto parsed_many = batch_from_smiles_list(texts, {}, ops_call(15, BatchErrorMode::Keep));
  ASSERT_TRUE(parsed_one && parsed_many);
  EXPECT_EQ(batch_test::first_difference(parsed_one->records, parsed_many->records), texts.size());
  // The shared drug batch must also equal a fresh parse, which ties the input of the loop above to
  // the same texts.
  EXPECT_EQ(batch_test::first_difference(parsed_one->records, drugs.records), texts.size());
}

TEST(BatchOps, SmilesListKeepsOrRaisesItsFailures) {
  const std::vector<std::string_view> texts{"CCO", "C1CC"};
  auto kept = batch_from_smiles_list(texts, {}, ops_call(2, BatchErrorMode::Keep));
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->records.size(), 2u);
  EXPECT_TRUE(kept->records[0].has_value());
  ASSERT_FALSE(kept->records[1].has_value());
  // A failure is held in two forms: a record with index, operation and message, and the source
  // error it came from. Both must give the same message.
  const auto& failure = kept->records[1].error();
  EXPECT_EQ(failure.error.record().index, 1u);
  EXPECT_EQ(failure.error.record().operation, "batch.from_smiles_list");
  EXPECT_TRUE(failure.error.record().message.starts_with("SMILES parsing failed: "))
      << failure.error.record().message;
  ASSERT_TRUE(failure.source.has_value());
  EXPECT_EQ((*failure.source)->message(), failure.error.record().message);
  // The error mode is stored in the new batch, but the worker count of 2 given to the parse is
  // not.
  EXPECT_EQ(kept->error_mode, BatchErrorMode::Keep);
  EXPECT_FALSE(kept->n_jobs.has_value());

  // Without a mode, one bad text out of two fails the whole call, and the good molecule is not
  // returned.
  auto raised = batch_from_smiles_list(texts, {}, ops_call(std::nullopt));
  ASSERT_FALSE(raised.has_value());
  EXPECT_EQ(raised.error().error.record().errors, 1u);
  EXPECT_TRUE(raised.error().error.message().starts_with(
      "batch validation failed with 1 errors; first error at batch.from_smiles_list: SMILES parsing "
      "failed: "));

  auto empty = batch_from_smiles_list({}, {}, ops_call(std::nullopt));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->records.empty());
}

// A result made on several threads knows each record's maker, and lets go
// of its molecules (and only its own hold on them) when it is assigned over
// or dropped; a copy keeps them alive until it goes too.
TEST(BatchOps, ResultsMadeOnThePoolAreReleasedWhenTheBatchGoes) {
  // The views point at string literals, which last as long as the program, so nothing here can
  // dangle. One text in 600 is bad, which puts a failure record among the molecules.
  std::vector<std::string_view> texts(600, "c1ccccc1CC(=O)O");
  texts[7] = "C1CC";
  auto input = batch_from_smiles_list(texts, {}, ops_call(4, BatchErrorMode::Keep));
  ASSERT_TRUE(input.has_value());
  const auto watch = [](const MoleculeBatch& batch) {
    // Weak pointers watch the molecules without holding them; shared ones would keep every count
    // below from reaching zero. Failure records have nothing to watch and are skipped.
    std::vector<std::weak_ptr<const ops::MoleculeBlocks>> held;
    for (const BatchRecord& record : batch.records) {
      if (record) held.push_back(record->blocks());
    }
    return held;
  };
  const auto alive = [](const std::vector<std::weak_ptr<const ops::MoleculeBlocks>>& held) {
    return std::ranges::count_if(held, [](const auto& w) { return !w.expired(); });
  };

  auto one = batch_with_hydrogens(*input, {}, ops_call(1, BatchErrorMode::Keep));
  ASSERT_TRUE(one.has_value());
  // With one worker no maker is recorded per record, so the tag list stays empty.
  EXPECT_TRUE(one->makers.tags.empty());

  auto added = batch_with_hydrogens(*input, {}, ops_call(4, BatchErrorMode::Keep));
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(first_difference(added->records, one->records), texts.size());
  ASSERT_EQ(added->makers.tags.size(), texts.size());
  EXPECT_EQ(added->makers.n_jobs, 4u);
  // Every slot has a nonzero tag, including slot 7, which holds a failure and no molecule.
  EXPECT_EQ(std::ranges::count(added->makers.tags, 0u), 0);
  const auto held = watch(*added);
  // 600 records less the one failure leave 599 watched molecules.
  ASSERT_EQ(held.size(), texts.size() - 1);

  // The copy shares the molecules with the original. Assigning over the original drops one hold,
  // and all 599 must survive through the copy until release_records lets go of the last one.
  MoleculeBatch copy = *added;
  *added = MoleculeBatch{};
  EXPECT_TRUE(added->records.empty());
  EXPECT_EQ(alive(held), static_cast<std::ptrdiff_t>(held.size()));
  ASSERT_FALSE(copy.records[7].has_value());
  EXPECT_EQ(copy.records[7].error().error.record().index, 7u);
  copy.release_records();
  EXPECT_TRUE(copy.records.empty());
  EXPECT_EQ(alive(held), 0);

  std::vector<std::weak_ptr<const ops::MoleculeBlocks>> dropped;
  {
    // The same check for a batch that is simply destroyed at the end of its scope. The input is
    // still alive afterwards, so a count of zero also shows that the result shares no
    // MoleculeBlocks with it.
    auto again = batch_with_hydrogens(*input, {}, ops_call(8, BatchErrorMode::Keep));
    ASSERT_TRUE(again.has_value());
    dropped = watch(*again);
    EXPECT_EQ(alive(dropped), static_cast<std::ptrdiff_t>(dropped.size()));
  }
  EXPECT_EQ(alive(dropped), 0);
}

// A batch of three molecules with a failure record from an earlier call in
// slot 2, under the given mode.
MoleculeBatch batch_with_failure_in_slot_two(BatchErrorMode mode) {
  const std::vector<std::string_view> texts{"c1ccccc1O", "CC(=O)N", "C1CC", "OCC[NH3+]"};
  // The parse runs under Keep whatever mode was asked for, since otherwise the bad text would fail
  // the call and leave no failure record. The requested mode is set afterwards.
  auto made = batch_from_smiles_list(texts, {}, ops_call(2, BatchErrorMode::Keep));
  // If the parse fails, an empty batch comes back, which the size check in the Keep test catches.
  MoleculeBatch out = made ? std::move(*made) : MoleculeBatch{};
  out.error_mode = mode;
  out.n_jobs = 3;
  out.progress_bar = false;
  return out;
}

TEST(BatchOps, EveryOperationPassesInputFailuresThroughUnderKeep) {
  const MoleculeBatch input = batch_with_failure_in_slot_two(BatchErrorMode::Keep);
  ASSERT_EQ(input.records.size(), 4u);
  const std::string stored = input.records[2].error().error.message();
  using Entry = std::expected<MoleculeBatch, BatchFailure> (*)(const MoleculeBatch&);
  // Each entry passes empty call settings, so mode, worker count and progress setting can come
  // from nowhere but the input batch.
  const Entry entries[] = {
      [](const MoleculeBatch& b) { return batch_with_hydrogens(b, {}, {}); },
      [](const MoleculeBatch& b) { return batch_without_hydrogens(b, {}, {}); },
      [](const MoleculeBatch& b) { return batch_with_2d_coordinates(b, {}, {}); },
      [](const MoleculeBatch& b) { return batch_sanitize(b, {}, {}); },
      [](const MoleculeBatch& b) { return batch_with_kekulized_bonds(b, {}, {}); },
  };
  for (Entry entry : entries) {
    auto result = entry(input);
    ASSERT_TRUE(result.has_value()) << result.error().error.message();
    ASSERT_EQ(result->records.size(), 4u);
    ASSERT_FALSE(result->records[2].has_value());
    // The old failure must come through unchanged, in its record and in its source, and not be
    // wrapped again by the operation it passes.
    EXPECT_EQ(result->records[2].error().error.message(), stored);
    EXPECT_EQ(result->records[2].error().source->get().message(),
              input.records[2].error().source->get().message());
    for (std::size_t i : {0u, 1u, 3u}) EXPECT_TRUE(result->records[i].has_value()) << i;
    EXPECT_EQ(result->n_jobs, std::optional<std::size_t>(3));
    EXPECT_EQ(result->progress_bar, std::optional<bool>(false));
    EXPECT_EQ(result->error_mode, BatchErrorMode::Keep);
  }
  auto added = batch_with_hydrogens(input, {}, {});
  ASSERT_TRUE(added.has_value());
  // Phenol has 7 heavy atoms; 5 hydrogens on the ring and 1 on the oxygen make 13.
  EXPECT_EQ(added->records[0]->topology().atoms.size(), 13u);  // phenol with its hydrogens
  EXPECT_EQ(input.records[0]->topology().atoms.size(), 7u);    // the input is unchanged
}

TEST(BatchOps, RaiseFailsOnAPassedThroughFailureAndTheCallModeWins) {
  const MoleculeBatch input = batch_with_failure_in_slot_two(BatchErrorMode::Raise);
  auto raised = batch_with_hydrogens(input, {}, {});
  ASSERT_FALSE(raised.has_value());
  const auto& listed = raised.error().error.record().record_errors;
  // The operation itself had no failure here. The stored one is enough to fail the call under
  // Raise, and it keeps its own message and index 2.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].message(), input.records[2].error().error.message());
  EXPECT_EQ(listed[0].record().index, 2u);

  auto kept = batch_with_hydrogens(input, {}, ops_call(std::nullopt, BatchErrorMode::Keep));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->error_mode, BatchErrorMode::Keep);
  // Chained calls keep the first batch's own settings, whatever they ask.
  auto chained = batch_without_hydrogens(*kept, {}, BatchParams{1, std::nullopt, true});
  // No mode is given, yet slot 2 does not fail this call, because the previous result stored Keep.
  // Had it kept the input's Raise, the old failure would be raised here.
  ASSERT_TRUE(chained.has_value());
  EXPECT_EQ(chained->n_jobs, std::optional<std::size_t>(3));
  EXPECT_EQ(chained->progress_bar, std::optional<bool>(false));
  // Removing the hydrogens takes phenol from 13 atoms back to 7.
  EXPECT_EQ(chained->records[0]->topology().atoms.size(), 7u);

  MoleculeBatch empty;
  // Settings are carried over even when there are no records to work on.
  empty.n_jobs = 5;
  auto none = batch_sanitize(empty, {}, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->records.empty());
  EXPECT_EQ(none->n_jobs, std::optional<std::size_t>(5));
}

}  // namespace
}  // namespace tarvex::batch

/*
 * Checks the batch calls that return plain values instead of molecules: SMILES texts, SVG drawings
 * and distance bounds matrices. Each result list has one slot per input record and is compared
 * with the single-molecule function. A failure record in the input leaves its slot empty even when
 * the batch is set to Raise, while a failure in the call itself fails the whole call under that
 * call's label.
 */
#include "batch/batch_outputs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "conformers/bounds/bounds_entry.hpp"
#include "ops/draw_op.hpp"

namespace tarvex::batch {
namespace {

// Molecules at 0 and 2, a failure record at 1, under Raise.
MoleculeBatch molecule_failure_molecule() {
  const std::vector<std::string_view> texts{"OC(=O)c1ccccc1", "C1CC", "C[C@H](N)C(=O)O"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  MoleculeBatch batch = made ? std::move(*made) : MoleculeBatch{};
  // Parsing under Keep stores the failure; switching to Raise afterwards lets the tests show that
  // these calls do not raise on old failures.
  batch.error_mode = BatchErrorMode::Raise;
  return batch;
}

TEST(BatchOutputs, SmilesAndSvgPerRecordWithEmptySlotsForOldFailures) {
  const MoleculeBatch batch = molecule_failure_molecule();
  ASSERT_EQ(batch.records.size(), 3u);
  std::atomic<int> calls{0};
  auto counting = std::make_shared<const ProgressCallback>([&] { ++calls; });
  auto texts = batch_to_smiles(batch, {}, BatchQueryParams{2, counting, std::nullopt});
  ASSERT_TRUE(texts.has_value());
  // The callback runs once per record, the failure record included.
  EXPECT_EQ(calls.load(), 3);
  ASSERT_EQ(texts->size(), 3u);
  EXPECT_FALSE((*texts)[1].has_value());
  for (std::size_t i : {0u, 2u}) EXPECT_EQ((*texts)[i], *to_smiles_op(*batch.records[i], {}));
  // Fixes the text itself, stereo mark included. The comparison above would still pass if the
  // batch and single calls changed together.
  EXPECT_EQ(*(*texts)[2], "C[C@H](N)C(=O)O");

  auto drawings = batch_to_svg(batch, 240, 180, {});
  ASSERT_TRUE(drawings.has_value());
  EXPECT_FALSE((*drawings)[1].has_value());
  for (std::size_t i : {0u, 2u}) {
    EXPECT_EQ((*drawings)[i], *ops::molecule_svg_text(*batch.records[i], 240, 180));
    EXPECT_NE((*drawings)[i]->find("<svg"), std::string::npos);
  }

  MoleculeBatch only_failures;
  only_failures.records = {batch.records[1], batch.records[1]};
  for (auto listed : {batch_to_smiles(only_failures, {}, {}), batch_to_svg(only_failures, 1, 1, {})}) {
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 2u);
    EXPECT_FALSE((*listed)[0] || (*listed)[1]);
  }
  // An empty batch makes no callback calls, so the counter must still be at 3 from the first call.
  auto empty = batch_to_smiles(MoleculeBatch{}, {}, BatchQueryParams{1, counting, std::nullopt});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(calls.load(), 3);
}

TEST(BatchOutputs, BoundsMatricesEqualTheSingleMoleculeComputation) {
  // Drug molecules, hydrogens included, at several worker counts.
  const auto& drugs = batch_test::drug_smiles();
  ASSERT_FALSE(drugs.empty()) << "drug set not available";
  std::vector<std::string_view> texts;
  // Takes every 97th drug up to 40 of them, so the last possible index is 39 * 97 = 3783; a
  // smaller set gives fewer texts. The views refer to the strings in drugs.
  for (std::size_t i = 0; i < drugs.size() && texts.size() < 40; i += 97) texts.push_back(drugs[i]);
  auto parsed = batch_from_smiles_list(texts, {}, BatchParams{2, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(parsed.has_value());
  // The empty settings leave Keep from the parsed batch in force, so a drug that fails to parse
  // becomes an empty slot further down and does not end the test.
  auto with_hs = batch_with_hydrogens(*parsed, {}, {});
  ASSERT_TRUE(with_hs.has_value());
  std::optional<std::vector<std::optional<BoundsMatrix>>> first;
  for (std::optional<std::size_t> jobs : {std::optional<std::size_t>(1), std::optional<std::size_t>(3)}) {
    auto matrices = batch_dg_bounds_matrix(*with_hs, BatchQueryParams{jobs, nullptr, std::nullopt});
    ASSERT_TRUE(matrices.has_value()) << matrices.error().error.message();
    ASSERT_EQ(matrices->size(), with_hs->records.size());
    // The run with one worker is checked against the single-molecule function and then stored. The
    // run with three workers need only equal it, empty slots included.
    if (first) {
      EXPECT_EQ(*matrices, *first);
      continue;
    }
    for (std::size_t i = 0; i < matrices->size(); ++i) {
      const BatchRecord& record = with_hs->records[i];
      // Record and slot must agree on being present, which allows both to be dereferenced after
      // the check below.
      ASSERT_EQ(record.has_value(), (*matrices)[i].has_value()) << i;
      if (!record) continue;
      auto single = conformers::compute_dg_bounds_matrix(record->topology());
      ASSERT_TRUE(single.has_value()) << texts[i];
      EXPECT_EQ(*(*matrices)[i], *single) << texts[i];
      const std::size_t n = record->topology().atoms.size();
      // The matrix must be square, with one row and one column per atom, before its entries are
      // read. For atoms 0 and 1 the lower bound is at [1][0] and the upper at [0][1].
      ASSERT_EQ(single->size(), n);
      for (std::size_t a = 0; a < n; ++a) {
        ASSERT_EQ((*single)[a].size(), n);
        EXPECT_EQ((*single)[a][a], 0.0);
        // Upper bounds above the diagonal, lower bounds below it.
        for (std::size_t b = a + 1; b < n; ++b) EXPECT_LE((*single)[b][a], (*single)[a][b]) << texts[i];
      }
    }
    first = std::move(*matrices);
  }
}

TEST(BatchOutputs, NewFailuresFailTheCallUnderTheirLabel) {
  // A molecule without atoms has no bounds matrix; failure records of the
  // input only give empty slots.
  const std::vector<std::string_view> texts{"", "C1CC", "", "CCO"};
  auto made = batch_from_smiles_list(texts, {}, BatchParams{1, BatchErrorMode::Keep, std::nullopt});
  ASSERT_TRUE(made.has_value());
  // Slot 0 must hold a molecule, so that its failure below comes from the bounds step and is not
  // an old one.
  ASSERT_TRUE(made->records[0].has_value());
  auto bounds = batch_dg_bounds_matrix(*made, {});
  ASSERT_FALSE(bounds.has_value());
  const auto& listed = bounds.error().error.record().record_errors;
  // Three of the four slots have no matrix, but slot 1 failed in the parse and is not listed.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].record().index, 0u);
  EXPECT_EQ(listed[1].record().index, 2u);
  auto alone = conformers::compute_dg_bounds_matrix(made->records[0]->topology());
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(bounds.error().error.message(),
            "batch validation failed with 2 errors; first error at batch.dg_bounds_matrix: " +
                alone.error().message());
  // Besides the text, the failure keeps the source error, so its type can still be told.
  ASSERT_TRUE(bounds.error().sources[0].has_value());
  EXPECT_EQ((*bounds.error().sources[0])->type_name(), "DgBoundsError");

  const MoleculeBatch batch = molecule_failure_molecule();
  // A drawing no canvas can hold fails for every molecule.
  auto drawings = batch_to_svg(batch, 0, 0, BatchQueryParams{3, nullptr, std::nullopt});
  ASSERT_FALSE(drawings.has_value());
  EXPECT_EQ(drawings.error().error.record().record_errors[0].record().operation, "batch.to_svg");
  EXPECT_TRUE(drawings.error().error.message().starts_with(
      "batch validation failed with 2 errors; first error at batch.to_svg: "))
      << drawings.error().error.message();
}

}  // namespace
}  // namespace tarvex::batch

// The molblock writer against the reader: molecules written as V2000 and
// V3000 blocks and SD records read back to the same canonical SMILES.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "molfile/mol_write.hpp"
#include "molfile_test_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::molfile::testing {
namespace {

std::optional<ops::Molecule> from_smiles(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!molecule) return std::nullopt;
  return std::move(*molecule);
}

struct RoundTrip {
  std::string expected;
  std::string actual;
  std::string failure;
};

// Writes `molecule` with `params`, reads the text back and compares the
// canonical SMILES of both.
RoundTrip round_trip(const ops::Molecule& molecule, const MolBlockWriteParams& params) {
  RoundTrip result;
  result.expected = canonical_smiles(molecule).value_or("<unwritable>");
  auto text = ops::molecule_to_sdf_record(molecule, params);
  if (!text) {
    result.failure = "write: " + text.error().message();
    return result;
  }
  auto back = ops::molecule_from_sdf_text(*text, SdfParseOptions{});
  if (!back) {
    result.failure = "read: " + back.error().message() + "\n" + *text;
    return result;
  }
  result.actual = canonical_smiles(*back).value_or("<unwritable>");
  if (result.actual != result.expected) result.failure = *text;
  return result;
}

// Every `step`-th drug, V2000 and V3000, through generated 2D coordinates.
void check_drug_round_trips(std::size_t step) {
  const auto drugs = drug_smiles();
  if (drugs.empty()) GTEST_SKIP() << "drug set not found";
  std::size_t index = 0;
  std::size_t checked = 0;
  std::vector<std::string> failures;
  for (const auto& [id, smiles] : drugs) {
    if (index++ % step != 0) continue;
    auto molecule = from_smiles(smiles);
    if (!molecule) continue;
    for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
      MolBlockWriteParams params;
      params.format = format;
      const RoundTrip trip = round_trip(*molecule, params);
      if (!trip.failure.empty()) {
        failures.push_back(id + (format == SdfFormat::V2000 ? " V2000 " : " V3000 ") +
                           trip.expected + " -> " + trip.actual + "\n" + trip.failure);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, drugs.size() / step / 2);
  for (const auto& failure : failures) ADD_FAILURE() << failure.substr(0, failure.find("\n\n"));
}

TEST(MolWriteRoundTrip, DrugSample) { check_drug_round_trips(7); }

// The whole drug set (slow: every molecule gets a 2D layout).
TEST(MolWriteRoundTrip, DISABLED_WholeDrugSet) { check_drug_round_trips(1); }

}  // namespace
}  // namespace tarvex::molfile::testing

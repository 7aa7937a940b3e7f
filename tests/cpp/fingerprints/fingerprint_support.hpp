// Molecules for the fingerprint tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprints/values.hpp"
#include "ops/smiles_op.hpp"
#include "smarts/smarts_parse.hpp"
#include "test_paths.hpp"

namespace tarvex::fingerprints::testing {

// Parses SMILES and SMARTS text for the fingerprint tests and samples the drug file. A string that
// fails to parse in the single-item helpers is recorded as a test failure and yields an empty
// object, so the calling test runs on.
inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
}

// Every `stride`-th drug of the drug set that reads.
inline std::vector<ops::Molecule> drugs(std::size_t stride) {
  std::vector<ops::Molecule> out;
  const auto path = tarvex::testing::data_file("drugbank_7236.smi");
  // A file that cannot be opened gives no lines and so an empty vector; callers that need drugs
  // check for that.
  std::ifstream in(path);
  std::string line;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    // Rows count whether or not they parse: stride 3 tries rows 0, 3, 6, and a failing row is
    // dropped, not replaced.
    if (row++ % stride != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (molecule) out.push_back(std::move(*molecule));
  }
  return out;
}

// The sum of a sparse fingerprint's counts.
inline std::int64_t total(const SparseCountFingerprint& fp) {
  std::int64_t sum = 0;
  for (const auto& [id, count] : fp.elements) sum += count;
  return sum;
}

inline model::QueryGraph query(std::string_view smarts) {
  auto parsed = smarts::parse_smarts_query(smarts);
  EXPECT_TRUE(parsed) << smarts;
  return parsed ? std::move(*parsed) : model::QueryGraph{};
}

}  // namespace tarvex::fingerprints::testing

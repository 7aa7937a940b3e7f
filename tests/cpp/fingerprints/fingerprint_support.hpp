// Molecules for the fingerprint tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "fingerprints/values.hpp"
#include "ops/smiles_op.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::fingerprints::testing {

inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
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

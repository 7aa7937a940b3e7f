// Molecules for the fingerprint tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ops/smiles_op.hpp"
#include "test_paths.hpp"

namespace tarvex::fingerprints::testing {

inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
}

// Every `stride`-th drug of the shared set that reads; none when the set is
// not there.
inline std::vector<ops::Molecule> drugs(std::size_t stride) {
  std::vector<ops::Molecule> out;
  const auto path = tarvex::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) return out;
  std::ifstream in(path);
  std::string line;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (row++ % stride != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (molecule) out.push_back(std::move(*molecule));
  }
  return out;
}

}  // namespace tarvex::fingerprints::testing

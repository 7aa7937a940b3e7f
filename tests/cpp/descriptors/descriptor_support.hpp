// Molecules for the descriptor tests, read from SMILES.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::descriptors::testing {

// Reads SMILES into molecules and unwraps expected results for descriptor tests. A failure is
// recorded without stopping the test, and a default molecule or value is returned, so later
// failures in the same test may only follow from the first.
inline ops::Molecule mol(std::string_view smiles, bool remove_hs = true) {
  smiles::SmilesParseParams params;
  params.remove_hs = remove_hs;
  auto made = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(made.has_value()) << smiles << ": " << (made ? "" : made.error().message());
  return made ? std::move(*made) : ops::Molecule();
}

inline ops::Molecule unsanitized(std::string_view smiles) {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  auto made = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(made.has_value()) << smiles;
  return made ? std::move(*made) : ops::Molecule();
}

// T must be default constructible for the failure case, and copyable because the result stays with
// the caller.
template <class T, class E>
T value_of(const std::expected<T, E>& result) {
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return result ? *result : T{};
}

}  // namespace tarvex::descriptors::testing

// Molecules for the fingerprint tests.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "ops/smiles_op.hpp"

namespace tarvex::fingerprints::testing {

inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
}

}  // namespace tarvex::fingerprints::testing
